// The Text Oru page on a real text-settings service talking to the development service: which
// cards and controls show and are enabled for a settings object, adding a mobile, and the links
// it opens.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "voice/OruTextSettings.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/OruPhone.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "settings/OruTextSettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "support/TestSupport.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

const char* const kSettingsPath = "/oru/phone/settings";

// Receives the URLs handed to the desktop for the "sms" scheme.
class SmsHandler final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class OruTextSettingsViewTest : public ::testing::Test {
protected:
    OruTextSettingsViewTest() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            [this]() -> QCoro::Task<bool> { co_return false; });
        service = std::make_unique<OruTextSettings>(*api);
        OruTextSettingsView::Hooks hooks;
        hooks.account = [this] { return account; };
        hooks.appURL = [this](const QString& link) -> std::optional<QUrl> {
            if (!resolves) return std::nullopt;
            return dev.webBase().resolved(QUrl(link));
        };
        hooks.openDeepLink = [this](const QUrl& url) { opened << url; };
        view = std::make_unique<OruTextSettingsView>(*service, std::move(hooks));
        view->resize(640, 900);
    }

    ~OruTextSettingsViewTest() override {
        view.reset();
        service.reset();
        test::roundTrip(*api);
    }

    dev::OruPhoneModule& module() { return *dev::OruPhoneModule::of(dev.service()); }

    // Shows the page and waits for its load.
    void showLoaded() {
        const int before = dev->requestCount("GET", kSettingsPath);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return dev->requestCount("GET", kSettingsPath) > before && service->config().isObject(); }));
        settle();
    }
    void reload() {
        test::runTask(service->load());
        settle();
    }
    // The page follows the service's changes as they are published; what they posted runs here.
    static void settle() { ASSERT_TRUE(test::flushPosted()); }

    void setSettings(const char* json) {
        module().settings = QJsonDocument::fromJson(QByteArray(json)).object();
        ASSERT_FALSE(module().settings.isEmpty()) << json;
    }

    dev::DevServiceTestHarness dev;
    QString token;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<OruTextSettings> service;
    std::pair<std::optional<QString>, std::optional<QString>> account{QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1")};
    bool resolves = true;
    QList<QUrl> opened;
    std::unique_ptr<OruTextSettingsView> view;
};

TEST_F(OruTextSettingsViewTest, CardsFollowTheSettings) {
    // Before the first load only the first card shows, with the note about the missing line.
    EXPECT_TRUE(view->updatesCard()->isHidden());
    EXPECT_TRUE(view->numbersCard()->isHidden());
    EXPECT_FALSE(view->noLineNote()->isHidden());
    EXPECT_TRUE(view->textMeButton()->parentWidget()->isHidden());

    showLoaded();
    EXPECT_EQ(service->identity(), "dev-user-1:dev-workspace-1");
    EXPECT_TRUE(view->updatesCard()->isVisible());
    EXPECT_TRUE(view->numbersCard()->isVisible());
    EXPECT_TRUE(view->noLineNote()->isHidden());
    EXPECT_EQ(view->oruNumberLabel()->text(), "+15551230000");
    EXPECT_TRUE(view->openMessagesButton()->isVisible());
    EXPECT_FALSE(view->textMeButton()->isEnabled());
    EXPECT_EQ(view->mobilePicker()->itemText(0), "Choose a verified mobile");
    EXPECT_EQ(view->mobilePicker()->count(), 2);
    EXPECT_EQ(view->numberRows(), (QList<std::pair<QString, QString>>{{"+15550001111", "Verified"}}));
    EXPECT_TRUE(view->noticeCard()->isHidden());
    EXPECT_TRUE(view->errorCard()->isHidden());
    EXPECT_TRUE(view->codeLabel()->isHidden());

    // A number that is not an object, a pending code that is not text, a number without "+".
    setSettings(R"({"sms_available":true,"oru_number":"15551230000","numbers":["x",{"e164":"+1555000222"}],
                    "pending_verification":{"code":123456}})");
    reload();
    EXPECT_EQ(view->oruNumberLabel()->text(), "15551230000");
    EXPECT_TRUE(view->openMessagesButton()->isHidden());
    EXPECT_EQ(view->numberRows(), (QList<std::pair<QString, QString>>{{"", "Waiting for verification"},
                                                                       {"+1555000222", "Waiting for verification"}}));
    EXPECT_TRUE(view->codeLabel()->isHidden());
    EXPECT_TRUE(view->mobileRow()->isHidden());

    setSettings(R"({"sms_available":true,"numbers":[],"pending_verification":{"code":"012345"}})");
    reload();
    EXPECT_TRUE(view->codeLabel()->isVisible());
    EXPECT_EQ(view->codeLabel()->text(), "012345");
    EXPECT_TRUE(view->oruNumberLabel()->isHidden());

    // A failure shows with its Reload button; a good load clears it.
    dev->injectFault("GET", kSettingsPath, dev::Fault::status(503));
    reload();
    EXPECT_TRUE(view->errorCard()->isVisible());
    EXPECT_FALSE(view->errorNote()->text().isEmpty());
    QTest::mouseClick(view->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !service->error(); }));
    settle();
    EXPECT_TRUE(view->errorCard()->isHidden());
}

TEST_F(OruTextSettingsViewTest, WhichControlIsEnabled) {
    showLoaded();
    struct Case {
        const char* settings;
        bool textMe;
        bool toggleEnabled;
        bool toggleOn;
        bool stoppedNote;
    };
    const char* verified = R"("numbers":[{"e164":"+15550001111","verified":true}])";
    const QList<Case> cases{
        {R"({"sms_available":true,"sms_number":"+15550001111",%1})", true, true, false, false},
        {R"({"sms_available":true,"sms_number":"",%1})", false, true, false, false},
        {R"({"sms_available":true,"sms_number":"+15550001111","numbers":[]})", true, false, false, false},
        {R"({"sms_available":true,"sms_number":"+15550001111","sms_opted_out":true,"oru_may_text":true,%1})", false, true, true, true},
        {R"({"sms_available":true,"sms_number":"+15550001111","sms_opted_out":true,"oru_may_text":false,%1})", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        setSettings(QString::fromUtf8(c.settings).arg(QString::fromUtf8(verified)).toUtf8().constData());
        reload();
        EXPECT_EQ(view->textMeButton()->isEnabled(), c.textMe);
        EXPECT_EQ(view->mayTextToggle()->isEnabled(), c.toggleEnabled);
        EXPECT_EQ(view->mayTextToggle()->isOn(), c.toggleOn);
        EXPECT_EQ(view->stoppedNote()->isVisible(), c.stoppedNote);
        EXPECT_TRUE(view->refreshButton()->isEnabled());
    }

    // While an edit is in flight everything that edits is disabled.
    setSettings(R"({"sms_available":true,"sms_number":"+15550001111","numbers":[{"e164":"+15550001111","verified":true}]})");
    reload();
    view->numberField()->setText(QStringLiteral("+15550002222"));
    EXPECT_TRUE(view->addButton()->isEnabled());
    const int held = dev->injectFault("PUT", kSettingsPath, dev::Fault::hold());
    QTest::mouseClick(view->mayTextToggle()->control(), Qt::LeftButton);
    ASSERT_TRUE(service->busy());
    EXPECT_FALSE(view->mayTextToggle()->isOn()); // moves with the reply, not the click
    for (QWidget* control : {static_cast<QWidget*>(view->textMeButton()), static_cast<QWidget*>(view->mayTextToggle()),
                             static_cast<QWidget*>(view->mobileRow()), static_cast<QWidget*>(view->addButton()),
                             static_cast<QWidget*>(view->refreshButton())})
        EXPECT_FALSE(control->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    dev->release(held);
    ASSERT_TRUE(test::waitUntil([&] { return !service->busy(); }));
    EXPECT_TRUE(view->mayTextToggle()->isOn());
    EXPECT_TRUE(view->addButton()->isEnabled());
}

TEST_F(OruTextSettingsViewTest, AddingAMobile) {
    showLoaded();
    for (const char* blank : {"", "   ", "\t "}) {
        view->numberField()->setText(QString::fromUtf8(blank));
        EXPECT_FALSE(view->addButton()->isEnabled()) << blank;
    }
    // Sent exactly as typed; the field empties once the edit went through.
    view->numberField()->setText(QStringLiteral(" +1 555 000 2222 "));
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->numberField()->text().isEmpty(); }));
    const auto puts = dev->requests("PUT", kSettingsPath);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(puts[0].body).object().value("add_number").toString(), " +1 555 000 2222 ");
    settle();
    EXPECT_EQ(view->numberRows().last(), (std::pair<QString, QString>{"+1 555 000 2222", "Waiting for verification"}));
    EXPECT_TRUE(view->codeLabel()->isVisible());
    EXPECT_EQ(view->codeLabel()->text().size(), 6);

    // A rejected number stays for another try.
    dev->injectFault("PUT", kSettingsPath, dev::Fault::status(400, QJsonObject{{"detail", "Invalid number"}}));
    view->numberField()->setText(QStringLiteral("+1"));
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service->error().has_value(); }));
    settle();
    EXPECT_EQ(view->numberField()->text(), "+1");

    // A slow reply overtaken by a workspace switch does not take the typed number with it; the
    // page rebinds and loads the other workspace's settings.
    const int slow = dev->injectFault("PUT", kSettingsPath, dev::Fault::hold());
    view->numberField()->setText(QStringLiteral("+15550003333"));
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    ASSERT_TRUE(service->busy());
    account.second = QStringLiteral("dev-workspace-2");
    view->refreshAccount();
    EXPECT_EQ(service->identity(), "dev-user-1:dev-workspace-2");
    EXPECT_TRUE(view->updatesCard()->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(slow) == 1 && service->config().isObject(); }));
    dev->release(slow);
    test::roundTrip(*api);
    EXPECT_EQ(view->numberField()->text(), "+15550003333");
}

TEST_F(OruTextSettingsViewTest, LinksAndMessages) {
    SmsHandler sms;
    QDesktopServices::setUrlHandler(QStringLiteral("sms"), &sms, "open");
    showLoaded();
    QTest::mouseClick(view->openMessagesButton(), Qt::LeftButton);
    EXPECT_EQ(sms.opened, QList<QUrl>{QUrl(QStringLiteral("sms:+15551230000"))});

    QTest::mouseClick(view->recentTextsButton(), Qt::LeftButton);
    QTest::mouseClick(view->routinesButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].path(), "/oru-text");
    EXPECT_EQ(opened[1].path(), "/oru-pulse");
    EXPECT_EQ(opened[1].query(), "view=routines");
    resolves = false;
    QTest::mouseClick(view->recentTextsButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("sms"));
}

TEST_F(OruTextSettingsViewTest, TextMeNowShowsTheNoticeAndButtonsWrapWhenNarrow) {
    module().settings.insert(QStringLiteral("sms_number"), QStringLiteral("+15550001111"));
    showLoaded();
    EXPECT_TRUE(view->buttonsInRow());
    QTest::mouseClick(view->textMeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service->notice().has_value() && !service->busy(); }));
    settle();
    EXPECT_TRUE(view->noticeCard()->isVisible());
    EXPECT_EQ(view->noticeLabel()->text(), "Your text is queued. Oru will message your verified mobile.");
    EXPECT_EQ(module().texts.size(), 1);

    view->resize(240, 900);
    settle();
    EXPECT_FALSE(view->buttonsInRow());
    // Hidden, the page's load is cancelled; shown again it loads.
    view->hide();
    const int loads = dev->requestCount("GET", kSettingsPath);
    showLoaded();
    EXPECT_EQ(dev->requestCount("GET", kSettingsPath), loads + 1);
}

} // namespace
} // namespace pemmo

#include "OruTextSettingsViewTest.moc"
