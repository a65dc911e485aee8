// The phone in the running application, on the test display: a "tel:" link while signed in
// shows "Pemmo Phone" with the number in the dial pad, the hidden page loads and reports its
// line; signing out resets the phone. The engine's timers on a real view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QWidget>

#include "../app/AppTestSupport.h"
#include "../workspace/WorkspaceTestSupport.h"
#include "app/AppState.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/LiveSession.h"
#include "live/LiveSessionClient.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "phone/PhoneController.h"
#include "phone/views/CallActionSheet.h"
#include "phone/views/CallPanes.h"
#include "phone/views/DialPadView.h"
#include "phone/views/OruPane.h"
#include "phone/views/WrapUpView.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebSessionHost.h"
#include "phone/views/PhoneView.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"
#include "ui/RoundControl.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

QWidget* phoneWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("PemmoPhoneNative")) return w;
    }
    return nullptr;
}

// The last "logOutcome" the dialer page relayed, if any.
std::optional<QJsonObject> relayedLog(dev::DevServiceTestHarness& dev) {
    std::optional<QJsonObject> found;
    for (const dev::ReceivedFrame& frame : dev->frames(QStringLiteral("/dev/phone-page"))) {
        const QJsonObject delivery = QJsonDocument::fromJson(frame.data).object().value(QStringLiteral("delivery")).toObject();
        if (delivery.value(QStringLiteral("action")) == QStringLiteral("logOutcome"))
            found = delivery.value(QStringLiteral("value")).toObject();
    }
    return found;
}

} // namespace

TEST(PhoneInTheApplication, TelLinkShowsThePhoneAndItsPageLoads) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock;
    AppState app(environmentFor(dev), store, *defaults, clock);
    runTask(app.whenLaunched());
    ASSERT_TRUE(signInThroughBrowser(app.auth()));
    // The telephony status arrives for the signed-in user.
    ASSERT_TRUE(waitUntil([&] { return app.dialer().available(); }));
    EXPECT_EQ(app.dialer().engine().view(), nullptr) << "no web view before the phone is used";

    app.handleURL(QUrl(QStringLiteral("tel:+14155550100")));
    ASSERT_TRUE(waitUntil([] { return phoneWindow() && phoneWindow()->isVisible(); }));
    QWidget* window = phoneWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pemmo Phone"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* view = window->findChild<PhoneView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dialField()->text(), QStringLiteral("+1 (415) 555-0100"));
    EXPECT_EQ(app.dialer().draftContextNumber, QStringLiteral("+14155550100"));

    // The hidden page loads (its web view is never shown) and reports its line.
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().ready(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().snapshot().statusLoaded; }));
    EXPECT_FALSE(app.dialer().engine().view()->isVisible());
    EXPECT_EQ(view->pane(), PhoneView::Pane::dialPad);

    // Who it is and which line calls, after the lookup's wait on the app's clock.
    DialPadView* pad = view->dialPad();
    ASSERT_NE(pad, nullptr);
    clock.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(waitUntil([&] { return pad->contact().has_value() && pad->callerId().line.has_value(); }));
    EXPECT_EQ(pad->callButton()->title(), QStringLiteral("Call Dana Reyes"));
    EXPECT_EQ(pad->callerIdMenuTitle(), QStringLiteral("From +1 (415) 555-0123 · Local number"));

    // A dial from the field reaches the page, which connects the call; the pane shows the guide.
    pad->dialFromField();
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().snapshot().state == QLatin1String("in_call"); }));
    EXPECT_EQ(view->pane(), PhoneView::Pane::call);
    EXPECT_EQ(app.dialer().engine().snapshot().call->to, QStringLiteral("+14155550100"));
    // Notes typed in the pane reach the page 350 ms later, and it reports them back.
    view->callPane()->notesEditor()->editor()->setPlainText(QStringLiteral("Budget approved"));
    clock.advance(std::chrono::milliseconds(349));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.dialer().engine().snapshot().notes, QString());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().snapshot().notes == QStringLiteral("Budget approved"); }));
    // Transfer opens its sheet.
    view->control(QStringLiteral("transfer"))->click();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->kind(), PhoneView::CallSheet::transfer);
    view->dismissSheet();

    // The Oru tab shows what the live session that follows the call brings.
    view->showTab(PhoneView::Tab::oru);
    ASSERT_TRUE(waitUntil([&] {
        return app.dialer().callLive() && app.dialer().callLive()->status().kind() == LiveSessionStatus::Kind::live;
    }));
    const QJsonObject assist{{QStringLiteral("type"), QStringLiteral("live_assist_update")},
                             {QStringLiteral("summary"), QStringLiteral("They run two teams.")},
                             {QStringLiteral("suggestions"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")},
                                                                                    {QStringLiteral("kind"), QStringLiteral("ask")},
                                                                                    {QStringLiteral("text"), QStringLiteral("Ask about timing")}}}}};
    ASSERT_GT(dev::LiveSessionModule::of(dev.service())->push(assist), 0);
    ASSERT_TRUE(waitUntil([&] { return view->oruPane()->findChild<QWidget*>(QStringLiteral("suggestion:s1")) != nullptr; }));
    EXPECT_TRUE(view->oruPane()->isVisibleTo(window));
    // The call's hang-up stays at hand on the Oru tab.
    EXPECT_TRUE(view->control(QStringLiteral("hangup"))->isVisibleTo(window));

    // Hanging up leads to the wrap-up; a callback is logged with its follow-up and the dial pad
    // comes back.
    view->control(QStringLiteral("hangup"))->click();
    ASSERT_TRUE(waitUntil([&] { return view->pane() == PhoneView::Pane::wrapUp && view->wrapUpView(); }));
    WrapUpView* wrap = view->wrapUpView();
    EXPECT_EQ(wrap->findChild<QLabel*>(QStringLiteral("wrapHeading"))->text(), QStringLiteral("HOW DID IT GO?"));
    wrap->findChild<PemmoButton*>(QStringLiteral("outcome:callback"))->click();
    EXPECT_TRUE(wrap->findChild<QWidget*>(QStringLiteral("followUpCard"))->isVisibleTo(wrap));
    wrap->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return relayedLog(dev).has_value(); }));
    const QJsonObject log = *relayedLog(dev);
    EXPECT_EQ(log.value(QStringLiteral("outcome")), QStringLiteral("callback"));
    const QJsonObject followUp = log.value(QStringLiteral("followUp")).toObject();
    EXPECT_EQ(followUp.value(QStringLiteral("title")), QStringLiteral("Call back"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(followUp.value(QStringLiteral("due_at")).toString())
                    .hasMatch())
        << followUp.value(QStringLiteral("due_at")).toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return view->pane() == PhoneView::Pane::dialPad; }));
    EXPECT_EQ(view->wrapUpView(), nullptr);

    // A call that rings in and is answered is followed by a live session as a placed one is: the
    // Oru tab leaves its status line once the session is live.
    QNetworkAccessManager network;
    QNetworkRequest ring(dev.restBase().resolved(QUrl(QStringLiteral("/dev/phone/incoming"))));
    ring.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> rang(network.post(ring, QByteArray(R"({"from": "+14155550199", "name": "Sam Lee"})")));
    ASSERT_TRUE(waitUntil([&] { return view->pane() == PhoneView::Pane::incoming && view->incomingView(); }));
    auto* answer = view->incomingView()->findChild<PemmoButton*>(QStringLiteral("answer"));
    ASSERT_NE(answer, nullptr);
    answer->click();
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().snapshot().state == QLatin1String("in_call"); }));
    view->showTab(PhoneView::Tab::oru);
    ASSERT_TRUE(waitUntil([&] {
        return app.dialer().callLive() && app.dialer().callLive()->status().kind() == LiveSessionStatus::Kind::live;
    }));
    ASSERT_TRUE(waitUntil([&] { return !view->oruPane()->statusLine()->isVisibleTo(view->oruPane()); }));
    view->control(QStringLiteral("hangup"))->click();
    ASSERT_TRUE(waitUntil([&] { return view->pane() == PhoneView::Pane::wrapUp; }));

    // Signing out resets the phone: no page, no call, not available.
    app.auth().signOut(false);
    ASSERT_TRUE(waitUntil([&] { return !app.dialer().engine().loaded(); }));
    EXPECT_FALSE(app.dialer().available());
    EXPECT_EQ(app.dialer().engine().call().state, QStringLiteral("idle"));
}

// The engine's own timers with a page that has not answered yet: the ready watch and a dial that
// never reaches a ready page (the clock is the test's).
TEST(PhoneEngineTimers, ReadyWatchAndDialGiveUp) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WorkspaceFixture f;
    // The page never comes: only the engine's clock moves here.
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/mac/dialer"), dev::Fault::hold(), dev::Times::always());
    ManualClock clock;
    PhoneEngine engine(*f.host, clock);
    QList<QVariantMap> delivered;
    engine.deliver = [&](const QVariantMap& m) { delivered.append(m); };
    int abandoned = 0;
    engine.onDialAbandoned = [&] { ++abandoned; };

    engine.dial(QStringLiteral("(415) 555-0100"), QStringLiteral("Dana Reyes"),
                QVariantMap{{QStringLiteral("request_id"), QStringLiteral("r-1")}, {QStringLiteral("contact_id"), QStringLiteral("c1")}});
    ASSERT_TRUE(engine.loaded());
    ASSERT_NE(engine.view(), nullptr);
    ASSERT_TRUE(engine.pendingDial());
    EXPECT_EQ(engine.pendingDial()->value(QStringLiteral("request_id")).toString(), QStringLiteral("r-1"));
    EXPECT_EQ(engine.pendingDial()->value(QStringLiteral("contact_id")).toString(), QStringLiteral("c1"));
    EXPECT_TRUE(delivered.isEmpty()) << "nothing goes to a page that is not ready";

    clock.advance(std::chrono::seconds(15));
    ASSERT_TRUE(engine.engineError());
    EXPECT_EQ(abandoned, 0);
    clock.advance(std::chrono::seconds(15));
    EXPECT_EQ(abandoned, 1);
    EXPECT_FALSE(engine.pendingDial());
    // A page that turns up later gets no stale dial.
    engine.receive(JSONValue(QStringLiteral("ready")));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_FALSE(engine.engineError());

    // Once ready, a dial goes out at once with a fresh request identifier.
    engine.dial(QStringLiteral("4155550100"), std::nullopt, {});
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].value(QStringLiteral("to")).toString(), QStringLiteral("+14155550100"));
    EXPECT_FALSE(delivered[0].value(QStringLiteral("request_id")).toString().isEmpty());
    EXPECT_FALSE(delivered[0].contains(QStringLiteral("name")));
}

// A "tel:" link after the package was upgraded or reinstalled under the running application: the
// web host on disk is of another build. The phone says the engine cannot load, with its Try
// again, instead of waiting on a page that never comes; once the host is of our build again, Try
// again brings the page.
TEST(PhoneInTheApplication, TelLinkWithAWebHostOfAnotherBuildShowsTheEngineProblem) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock; // the ready watch never fires: what shows comes from the host
    AppState app(environmentFor(dev), store, *defaults, clock);
    runTask(app.whenLaunched());
    ASSERT_TRUE(signInThroughBrowser(app.auth()));
    ASSERT_TRUE(waitUntil([&] { return app.dialer().available(); }));
    qputenv("PEMMO_WEB_HOST_TEST_BUILD", "0.0.1-another-build");
    struct Restore {
        ~Restore() { qunsetenv("PEMMO_WEB_HOST_TEST_BUILD"); }
    } restore;
    // The host of our build that an earlier page started has ended (as after its idle grace): the
    // next page needs a new one, which is the one on disk.
    auto* engine = dynamic_cast<RemoteWebEngine*>(app.webSession().engine());
    ASSERT_NE(engine, nullptr) << "the engine runs in this process";
    ASSERT_TRUE(waitUntil([&] { return engine->hostProcessId() == 0; }));

    app.handleURL(QUrl(QStringLiteral("tel:+14155550100")));
    ASSERT_TRUE(waitUntil([] { return phoneWindow() && phoneWindow()->isVisible(); }));
    auto* view = phoneWindow()->findChild<PhoneView*>();
    ASSERT_NE(view, nullptr);
    const QString problem = L10n::string(QStringLiteral("The web engine could not be loaded."));
    const auto banner = [&] { return view->findChild<QLabel*>(QStringLiteral("engineErrorText")); };
    ASSERT_TRUE(waitUntil([&] { return banner() && banner()->isVisible() && banner()->text() == problem; }))
        << "the phone does not say its engine cannot load";
    EXPECT_EQ(app.dialer().engine().engineError(), problem);
    EXPECT_FALSE(app.dialer().engine().ready());

    qunsetenv("PEMMO_WEB_HOST_TEST_BUILD");
    auto* again = view->findChild<PemmoButton*>(QStringLiteral("tryAgain"));
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().ready(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(app.dialer().engine().engineError());
}
