// The settings for texting with the assistant against the development service: what publishes
// when loads, edits, text requests and rebindings overlap, the text request's idempotency key, and
// the values derived from the settings object.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

#include "voice/OruTextSettings.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/OruPhone.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

const char* const kSettings = "/oru/phone/settings";
const char* const kTextMe = "/oru/phone/text-me";
const QString kQueued = QStringLiteral("Your text is queued. Oru will message your verified mobile.");
const QString kNotDelivered = QStringLiteral("The text was not delivered. Check recent texts for details.");

JSONObject patch(const char* key, const JSONValue& value) {
    JSONObject object;
    object.insert(QString::fromUtf8(key), value);
    return object;
}

class OruTextSettingsTest : public ::testing::Test {
protected:
    OruTextSettingsTest() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            [this]() -> QCoro::Task<bool> {
                token = dev::AuthModule::of(dev.service())->issueAccessToken();
                co_return true;
            });
        settings = std::make_unique<OruTextSettings>(*api);
        settings->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }

    ~OruTextSettingsTest() override {
        settings.reset();
        test::roundTrip(*api);
    }

    dev::OruPhoneModule& module() { return *dev::OruPhoneModule::of(dev.service()); }
    int count(const char* method, const char* path) { return dev->requestCount(method, path); }

    // From now on, `method` requests to `path` wait for release() and answer what it is given.
    void hold(const char* method, const char* path) {
        dev->routeDeferred(method, path, [this](const dev::Request& request, dev::Responder responder) {
            held.append({request, std::move(responder)});
        });
    }
    bool waitHeld(int n) { return test::waitUntil([this, n] { return held.size() >= n; }); }
    void release(int index, dev::Reply reply) { held[index].responder.reply(std::move(reply)); }
    dev::Reply numberReply(const char* number) {
        QJsonObject object = module().settings;
        object.insert(QStringLiteral("oru_number"), QString::fromUtf8(number));
        return dev::Reply::json(object);
    }

    // Runs `task` without waiting for it, marking `done` at its end.
    template <typename T>
    void start(QCoro::Task<T> task, bool* done = nullptr) {
        spawn(settings.get(), [](QCoro::Task<T> t, bool* d) -> QCoro::Task<void> {
            co_await std::move(t);
            if (d) *d = true;
        }(std::move(task), done));
    }

    struct Held {
        dev::Request request;
        dev::Responder responder;
    };

    dev::DevServiceTestHarness dev;
    QString token;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<OruTextSettings> settings;
    QList<Held> held;
};

TEST_F(OruTextSettingsTest, LoadsAndBindsPerAccount) {
    test::runTask(settings->load());
    EXPECT_EQ(settings->config()["oru_number"].stringValue(), "+15551230000");
    EXPECT_EQ(settings->verifiedNumbers(), QStringList{"+15550001111"});
    EXPECT_FALSE(settings->canTextMe()); // no mobile chosen yet

    int changes = 0;
    QObject::connect(settings.get(), &OruTextSettings::changed, [&] { ++changes; });
    settings->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(settings->config().isObject());

    settings->bind(std::nullopt, std::nullopt);
    EXPECT_EQ(settings->identity(), ":");
    EXPECT_TRUE(settings->config().isNull());
    EXPECT_EQ(changes, 1);
}

TEST_F(OruTextSettingsTest, OnlyTheNewestLoadPublishes) {
    hold("GET", kSettings);
    start(settings->load());
    start(settings->load());
    ASSERT_TRUE(waitHeld(2));
    // The later load answers first; the earlier one's answer and failure are dropped.
    release(1, numberReply("+15550000002"));
    ASSERT_TRUE(test::waitUntil([&] { return settings->config().isObject(); }));
    release(0, dev::Reply::error(500, QStringLiteral("boom")));
    test::roundTrip(*api);
    EXPECT_EQ(settings->config()["oru_number"].stringValue(), "+15550000002");
    EXPECT_FALSE(settings->error());

    // A failure of the newest load is shown, and keeps the settings.
    start(settings->load());
    ASSERT_TRUE(waitHeld(3));
    release(2, dev::Reply::error(503, QStringLiteral("down")));
    ASSERT_TRUE(test::waitUntil([&] { return settings->error().has_value(); }));
    EXPECT_EQ(settings->config()["oru_number"].stringValue(), "+15550000002");
}

TEST_F(OruTextSettingsTest, ALoadOfAnEarlierBindingIsDropped) {
    hold("GET", kSettings);
    start(settings->load());
    ASSERT_TRUE(waitHeld(1));
    settings->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-2"));
    release(0, numberReply("+15550000002"));
    test::roundTrip(*api);
    EXPECT_TRUE(settings->config().isNull());
    EXPECT_FALSE(settings->error());
}

TEST_F(OruTextSettingsTest, AnEditSupersedesALoadAndRefusesASecondEdit) {
    hold("GET", kSettings);
    start(settings->load());
    ASSERT_TRUE(waitHeld(1));
    EXPECT_TRUE(test::runTask(settings->save(patch("oru_may_text", true))));
    EXPECT_TRUE(settings->flag("oru_may_text"));
    release(0, numberReply("+15550000002"));
    test::roundTrip(*api);
    EXPECT_EQ(settings->config()["oru_number"].stringValue(), "+15551230000");

    // While one edit is in flight another is not sent.
    hold("PUT", kSettings);
    bool firstDone = false;
    start(settings->save(patch("oru_may_text", false)), &firstDone);
    ASSERT_TRUE(waitHeld(2));
    EXPECT_TRUE(settings->busy());
    EXPECT_FALSE(test::runTask(settings->save(patch("add_number", JSONValue("+15550009999")))));
    release(1, dev::Reply::json(module().settings));
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_EQ(count("PUT", kSettings), 2);
    EXPECT_FALSE(settings->busy());
}

TEST_F(OruTextSettingsTest, SaveSaysWhetherTheEditWasApplied) {
    // A rejected edit keeps the settings and shows the failure.
    test::runTask(settings->load());
    EXPECT_FALSE(test::runTask(settings->save(patch("sms_number", JSONValue("+15550007777")))));
    EXPECT_TRUE(settings->error());
    EXPECT_TRUE(settings->smsNumber().isEmpty());
    EXPECT_TRUE(test::runTask(settings->save(patch("sms_number", JSONValue("+15550001111")))));
    EXPECT_FALSE(settings->error());
    EXPECT_EQ(settings->smsNumber(), "+15550001111");

    // An edit overtaken by a rebinding is not applied, and its reply publishes nothing.
    hold("PUT", kSettings);
    bool done = false;
    std::optional<bool> applied;
    spawn(settings.get(), [](OruTextSettings& s, std::optional<bool>* out, bool* d) -> QCoro::Task<void> {
        *out = co_await s.save(patch("add_number", JSONValue(" +1 555 ")));
        *d = true;
    }(*settings, &applied, &done));
    ASSERT_TRUE(waitHeld(1));
    EXPECT_EQ(QJsonDocument::fromJson(held[0].request.body).object().value("add_number").toString(), " +1 555 ");
    settings->bind(QStringLiteral("dev-user-2"), QStringLiteral("dev-workspace-1"));
    EXPECT_FALSE(settings->busy());
    release(0, dev::Reply::json(module().settings));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(applied, false);
    EXPECT_TRUE(settings->config().isNull());
    EXPECT_FALSE(settings->error());
}

TEST_F(OruTextSettingsTest, TextMeKeepsItsRequestIdUntilAcknowledged) {
    module().settings.insert(QStringLiteral("sms_number"), QStringLiteral("+15550001111"));
    test::runTask(settings->load());
    ASSERT_TRUE(settings->canTextMe());
    const auto requestIds = [&] {
        QStringList ids;
        for (const dev::Request& r : dev->requests("POST", kTextMe))
            ids << QJsonDocument::fromJson(r.body).object().value("request_id").toString();
        return ids;
    };

    dev->injectFault("POST", kTextMe, dev::Fault::status(500));
    test::runTask(settings->textMe());
    EXPECT_TRUE(settings->error());
    EXPECT_FALSE(settings->notice());
    EXPECT_FALSE(settings->busy());
    test::runTask(settings->textMe());
    EXPECT_FALSE(settings->error());
    EXPECT_EQ(settings->notice(), kQueued);
    test::runTask(settings->textMe());
    const QStringList ids = requestIds();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ids[0].size(), 36);
    EXPECT_EQ(ids[0], ids[0].toUpper());
    EXPECT_EQ(module().texts.size(), 2);

}

TEST_F(OruTextSettingsTest, TextMeNoticeByStatusAndReloadBeforeBusyClears) {
    module().settings.insert(QStringLiteral("sms_number"), QStringLiteral("+15550001111"));
    test::runTask(settings->load());
    struct Case {
        const char* reply;
        QString notice;
    };
    for (const Case& c : {Case{R"({"status":"skipped"})", kNotDelivered}, Case{R"({"status":"delivery_unknown"})", kNotDelivered},
                          Case{R"({"status":"Failed"})", kQueued}, Case{R"({})", kQueued}, Case{R"([1])", kQueued}}) {
        SCOPED_TRACE(c.reply);
        dev->script("POST", kTextMe, dev::Reply::json(QJsonDocument::fromJson(c.reply).isArray()
                                                          ? QJsonValue(QJsonDocument::fromJson(c.reply).array())
                                                          : QJsonValue(QJsonDocument::fromJson(c.reply).object())));
        test::runTask(settings->textMe());
        EXPECT_EQ(settings->notice(), c.notice);
    }

    const int loads = count("GET", kSettings);
    hold("GET", kSettings);
    bool done = false;
    start(settings->textMe(), &done);
    ASSERT_TRUE(waitHeld(1));
    EXPECT_EQ(settings->notice(), kQueued);
    EXPECT_TRUE(settings->busy());
    EXPECT_FALSE(settings->canTextMe());
    release(0, dev::Reply::json(module().settings));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(settings->busy());
    EXPECT_EQ(count("GET", kSettings), loads + 1);
}

TEST_F(OruTextSettingsTest, DerivedValues) {
    struct TextMe {
        const char* config;
        bool can;
    };
    for (const TextMe& c : {TextMe{R"({"sms_available":"YES","sms_number":"+1555"})", true},
                            TextMe{R"({"sms_number":"+1555"})", false},
                            TextMe{R"({"sms_available":true,"sms_number":"+1555","sms_opted_out":true})", false},
                            TextMe{R"({"sms_available":1,"sms_number":""})", false},
                            TextMe{R"({"sms_available":true,"sms_number":7})", false}}) {
        SCOPED_TRACE(c.config);
        dev->script("GET", kSettings, dev::Reply::json(QJsonDocument::fromJson(c.config).object()));
        test::runTask(settings->load());
        EXPECT_EQ(settings->canTextMe(), c.can);
    }

    dev->script("GET", kSettings, dev::Reply::json(QJsonDocument::fromJson(R"({"numbers":[
        {"e164":"+1","verified":"Yes"}, {"e164":"+2","verified":0}, {"e164":"+3"}, {"verified":true},
        {"e164":4,"verified":true}, "+5", {"e164":"+6","verified":true}]})").object()));
    test::runTask(settings->load());
    EXPECT_EQ(settings->verifiedNumbers(), (QStringList{"+1", "+6"}));

    struct Sms {
        std::optional<QString> number;
        bool url;
    };
    for (const Sms& c : {Sms{QStringLiteral("+15551234"), true}, Sms{QStringLiteral("+123456789012345"), true},
                         Sms{QStringLiteral("15551234"), false}, Sms{QStringLiteral("+05551234"), false},
                         Sms{QStringLiteral("+155512"), false}, Sms{QStringLiteral("+1234567890123456"), false},
                         Sms{QStringLiteral("+1555 1234"), false}, Sms{QStringLiteral("+15551234\n"), false},
                         Sms{std::nullopt, false}}) {
        SCOPED_TRACE(c.number.value_or("none").toStdString());
        const auto url = OruTextSettings::smsURL(c.number);
        EXPECT_EQ(url.has_value(), c.url);
        if (url) { EXPECT_EQ(url->toString(), "sms:" + *c.number); }
    }
}

} // namespace
} // namespace pemmo
