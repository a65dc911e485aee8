// The page bridge's commands in the whole application, on the test display: a workspace page of
// the development service ("/_test/bridge") posts what the test tells it through the real bridge
// of a real web view, the application acts, and its answers reach the page's onState. The same
// page served from another origin reaches nothing. A "dial" opens the phone, whose hidden page
// places the call and answers it; the answer comes back to the workspace page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebEngineView>
#include <memory>

#include "../app/AppTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/PageCommands.h"
#include "app/RealtimeChannels.h"
#include "app/StatusIndicators.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "notify/AmbientNotifier.h"
#include "notify/NotificationPoster.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "workspace/CockpitDestination.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebBridgeMessage.h"

using namespace pemmo;
using namespace pemmo::test;

namespace bridgetest {

using Kind = RecordingCoordinator::Phase::Kind;

// A workspace window as the window controller will be: its view's posts go to the page commands
// with the address the view showed.
struct BridgeWindow : WebBridgeHandler {
    BridgeWindow(AppState& app, const QUrl& url) : app(app) {
        view.reset(CockpitWindowController::makeWebView(this, QStringLiteral("pemmoMac"), app.webSession()));
        view->resize(640, 480);
        qobject_cast<QWebEngineView*>(view.get())->load(url);
    }
    ~BridgeWindow() override { CockpitWindowController::removeHandler(view.get(), QStringLiteral("pemmoMac"), app.webSession()); }
    void didReceiveScriptMessage(const JSONValue& body, QWidget* from, const QUrl& viewURL) override {
        if (from != view.get()) return;
        ++received;
        if (auto message = WebBridgeMessage::parse(body)) app.pageCommands().handleWorkspaceMessage(*message, viewURL);
    }
    void deliver(const QVariantMap& state) { CockpitWindowController::deliver(view.get(), state, app.webSession()); }

    AppState& app;
    std::unique_ptr<QWidget> view;
    int received = 0;
};

// Notifications posted and withdrawn, in order.
struct RecordingPoster : NotificationPoster {
    void post(const QString& identifier, NotificationRequest) override { log << "post " + identifier; }
    void remove(const QStringList& identifiers) override { log << "remove " + identifiers.join(u','); }
    QStringList log;
};

struct BridgeBench {
    BridgeBench() {
        L10n::setLanguage(QStringLiteral("en"));
        app = std::make_unique<AppState>(environmentFor(dev), store, *defaults, clock);
        runTask(app->whenLaunched());
        signedIn = signInThroughBrowser(app->auth());
        AppRouting::Hooks& h = app->routing().hooks;
        h.showWorkspace = [this](const CockpitDestination& d) { log << "workspace " + d.components().toString(); };
        h.presentMeetingPanel = [this] { log << "panel"; };
        h.hasActivity = [] { return true; };
        h.showMeet = [this] { log << "meet"; };
        h.openInBrowser = [this](const QUrl& url) { log << "browser " + url.toString(); };
        h.callState = [this] { return callState; };
        // What the application tells every workspace window: the test page's view.
        app->indicators().postToWorkspaceWindows = [this](const JSONValue& message) {
            const QVariantMap map = message.anyValue().toObject().toVariantMap();
            if (map.value(QStringLiteral("type")) == QStringLiteral("command_result"))
                results << QStringLiteral("%1:%2").arg(map.value(QStringLiteral("request_id")).toString(),
                                                       map.value(QStringLiteral("ok")).toBool() ? "ok" : "refused");
            if (window) window->deliver(map);
        };
    }
    ~BridgeBench() {
        window.reset();
        other.reset();
        app.reset();
    }

    // Tells the pages of a surface to post `message` and waits until the application has heard as
    // many posts from the window as have been sent.
    // `repeat`: the page posts it that many times in a row; `heard`: how many of them the
    // application is to hear (the bridge drops some).
    void post(const QJsonObject& message, const QString& surface = QStringLiteral("web"), int repeat = 1, int pad = 0,
              int heard = -1) {
        QNetworkAccessManager network;
        QNetworkRequest request(dev.webUrl(QStringLiteral("/_test/bridge")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QJsonObject body{{QStringLiteral("post"), message}, {QStringLiteral("surface"), surface}};
        if (repeat > 1) body.insert(QStringLiteral("repeat"), repeat);
        if (pad > 0) body.insert(QStringLiteral("pad"), pad);
        QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
        BridgeWindow* target = surface == QLatin1String("web") ? window.get() : other.get();
        const int expected = sent[surface] += heard < 0 ? repeat : heard;
        EXPECT_TRUE(waitUntil([&] { return target->received >= expected; }));
    }
    QStringList take() {
        QStringList all = std::exchange(log, {});
        all += std::exchange(results, {});
        return all;
    }

    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock;
    std::unique_ptr<AppState> app;
    std::unique_ptr<BridgeWindow> window;
    std::unique_ptr<BridgeWindow> other;
    bool signedIn = false;
    QString callState = QStringLiteral("idle");
    QStringList log;
    QStringList results;
    QMap<QString, int> sent;
};

QJsonObject command(const char* type, const char* requestId = nullptr, QJsonObject more = {}) {
    more.insert(QStringLiteral("type"), QString::fromUtf8(type));
    if (requestId) more.insert(QStringLiteral("request_id"), QString::fromUtf8(requestId));
    return more;
}

// The page has connected to the service and loaded with the bridge.
bool pageConnected(BridgeBench& bench, int n) {
    return bench.dev.waitForConnection(QStringLiteral("/dev/test-bridge"), n, std::chrono::seconds(60)) != nullptr;
}

// Whether the page served on the REST port reported a bridge of its own when it connected.
bool otherPageHasBridge(BridgeBench& bench) {
    quint64 connection = 0;
    for (const dev::ChannelRecord& record : bench.dev->channelLog())
        if (record.query.queryItemValue(QStringLiteral("surface")) == QLatin1String("rest")) connection = record.connectionId;
    bool hasBridge = false;
    waitUntil([&] {
        for (const dev::ReceivedFrame& frame : bench.dev->frames(QStringLiteral("/dev/test-bridge"))) {
            if (frame.connectionId != connection || frame.json().value(QStringLiteral("type")) != QStringLiteral("ready")) continue;
            hasBridge = frame.json().value(QStringLiteral("has_bridge")).toBool();
            return true;
        }
        return false;
    });
    return hasBridge;
}

TEST(PageBridgeInTheApplication, CommandsAreAnsweredAndRefusedByWhatKeepsTheUserBusy) {
    BridgeBench bench;
    ASSERT_TRUE(bench.signedIn);
    bench.window = std::make_unique<BridgeWindow>(*bench.app, bench.dev.webUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 1));
    AppRouting& routing = bench.app->routing();
    RecordingCoordinator& recorder = bench.app->recording();
    const QString chatPage = "workspace " + CockpitDestination::page(QStringLiteral("/chat")).components().toString();

    struct Case {
        const char* name;
        Kind phase;
        const char* call;
        bool nativeMeet, cockpitMeet;
        QJsonObject message;
        QStringList expected;
        bool inMeetAfter;
    } cases[] = {
        {"media while a capture prepares", Kind::preparing, "idle", false, false, command("acquire_media", "m1"), {"m1:refused"}, false},
        {"media once idle again", Kind::idle, "idle", false, false, command("acquire_media", "m1"), {"m1:ok"}, true},
        {"a second media request during the huddle", Kind::idle, "idle", false, true, command("acquire_media", "m2"), {"m2:refused"}, true},
        {"media without a request id", Kind::idle, "idle", false, false, command("acquire_media"), {":ok"}, true},
        {"media while ringing", Kind::idle, "ringing", false, false, command("acquire_media", "m3"), {"m3:refused"}, false},
        // A refused dial answers every window and brings the Meet forward: the page's huddle, which
        // no window shows here, falls back to the chat page.
        {"dial during a huddle", Kind::idle, "idle", false, true,
         command("dial", "d1", {{QStringLiteral("to"), QStringLiteral("+14155550100")}}), {chatPage, "d1:refused"}, true},
        {"dial during a Meet in its window", Kind::idle, "idle", true, false,
         command("dial", "d2", {{QStringLiteral("to"), QStringLiteral("+14155550100")}}), {"meet", "d2:refused"}, true},
        {"dial while live", Kind::live, "idle", false, false,
         command("dial", "d3", {{QStringLiteral("to"), QStringLiteral("+14155550100")}}), {"panel", "d3:refused"}, false},
        {"dial without a number", Kind::idle, "idle", false, false, command("dial", "d4"), {}, false},
        {"an unknown command", Kind::idle, "idle", false, false, command("launch_rockets", "x1"), {}, false},
        {"the huddle ends but the Meet window stays", Kind::idle, "idle", true, true,
         QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_state")}, {QStringLiteral("state"), QStringLiteral("left")}}, {}, true},
        {"the page joins a huddle", Kind::idle, "idle", false, false,
         QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_state")}, {QStringLiteral("state"), QStringLiteral("joining")}}, {}, true},
        {"a web link opens in the browser", Kind::idle, "idle", false, false,
         QJsonObject{{QStringLiteral("type"), QStringLiteral("open_url")}, {QStringLiteral("url"), QStringLiteral("https://example.com/a")}},
         {"browser https://example.com/a"}, false},
        {"a file link does not", Kind::idle, "idle", false, false,
         QJsonObject{{QStringLiteral("type"), QStringLiteral("open_url")}, {QStringLiteral("url"), QStringLiteral("file:///etc/passwd")}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.setPhase(RecordingCoordinator::Phase::of(c.phase));
        bench.callState = QString::fromUtf8(c.call);
        routing.setNativeMeet(c.nativeMeet);
        routing.setCockpitMeet(c.cockpitMeet);
        routing.setPhonePending(false);
        bench.take();
        bench.post(c.message);
        EXPECT_EQ(bench.take(), c.expected);
        EXPECT_EQ(routing.inMeet(), c.inMeetAfter);
    }
    recorder.setPhase(RecordingCoordinator::Phase::idle());
    routing.setNativeMeet(false);
    routing.setCockpitMeet(false);

    // The answer reached the page itself.
    bench.post(command("acquire_media", "seen"));
    ASSERT_TRUE(waitUntil([&] {
        for (const dev::ReceivedFrame& frame : bench.dev->frames(QStringLiteral("/dev/test-bridge"))) {
            const QJsonObject delivery = frame.json().value(QStringLiteral("delivery")).toObject();
            if (delivery == QJsonObject{{QStringLiteral("type"), QStringLiteral("command_result")},
                                        {QStringLiteral("request_id"), QStringLiteral("seen")},
                                        {QStringLiteral("ok"), true}})
                return true;
        }
        return false;
    }));
    routing.setCockpitMeet(false);

    // A page of another origin (the REST port): whatever its view hands over is acted on by nothing.
    bench.other = std::make_unique<BridgeWindow>(*bench.app, bench.dev.restUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 2));
    bench.take();
    const QList<QJsonObject> foreign{
        command("acquire_media", "evil"), command("dial", "evil", {{QStringLiteral("to"), QStringLiteral("+14155550100")}}),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("open_url")}, {QStringLiteral("url"), QStringLiteral("https://example.com/b")}}};
    if (otherPageHasBridge(bench)) {
        for (const QJsonObject& message : foreign) bench.post(message, QStringLiteral("rest"));
    }
    // And the same messages handed over directly with that origin.
    for (const QJsonObject& message : foreign) {
        const auto parsed = WebBridgeMessage::parse(JSONValue::fromAny(message));
        ASSERT_TRUE(parsed.has_value());
        bench.app->pageCommands().handleWorkspaceMessage(*parsed, bench.dev.restUrl(QStringLiteral("/_test/bridge")));
    }
    EXPECT_EQ(bench.take(), QStringList{});
    EXPECT_FALSE(routing.inMeet());
    EXPECT_FALSE(routing.phonePending());
}

TEST(PageBridgeInTheApplication, DataChangesRefreshAndReloadTheDebrief) {
    BridgeBench bench;
    ASSERT_TRUE(bench.signedIn);
    int refreshes = 0;
    bench.app->pageCommands().refreshAfterPageChange = [&refreshes]() -> QCoro::Task<void> {
        ++refreshes;
        return []() -> QCoro::Task<void> { co_return; }();
    };
    bench.window = std::make_unique<BridgeWindow>(*bench.app, bench.dev.webUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 1));
    const QString debrief = QStringLiteral("/calendar/events/{id}/debrief");
    const int events = bench.dev->requestCount(QStringLiteral("GET"), QStringLiteral("/calendar/events"));

    bench.post(QJsonObject{{QStringLiteral("type"), QStringLiteral("data_changed")}});
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(bench.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/calendar/events"), events + 1));
    bench.post(QJsonObject{{QStringLiteral("type"), QStringLiteral("domain_event")}, {QStringLiteral("event_id"), QStringLiteral("ev-7")}});
    EXPECT_EQ(refreshes, 2);
    const auto reload = bench.dev.waitForRequest(QStringLiteral("GET"), debrief);
    ASSERT_TRUE(reload.has_value());
    EXPECT_EQ(reload->param(QStringLiteral("id")), QStringLiteral("ev-7"));
    // Only the debrief of a named event was asked for.
    EXPECT_EQ(bench.dev->requestCount(QStringLiteral("GET"), debrief), 1);
}

TEST(PageBridgeInTheApplication, AFloodOfDataChangesIsMergedIntoAFewRefreshes) {
    BridgeBench bench;
    ASSERT_TRUE(bench.signedIn);
    bench.window = std::make_unique<BridgeWindow>(*bench.app, bench.dev.webUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 1));
    const QString debrief = QStringLiteral("/calendar/events/{id}/debrief");
    const qsizetype before = bench.dev->requests().size();
    bench.post(QJsonObject{{QStringLiteral("type"), QStringLiteral("data_changed")}, {QStringLiteral("event_id"), QStringLiteral("ev-9")}},
               QStringLiteral("web"), 2000);
    // The passes after the first wait on the application's clock.
    ASSERT_TRUE(waitUntil([&] {
        PageCommands& commands = bench.app->pageCommands();
        if (commands.refreshing()) bench.clock.advance(PageCommands::kRefreshSpacing);
        return !commands.refreshing();
    }, std::chrono::seconds(60)));
    // One refresh in flight and one waiting, however many changes come: a handful of passes, not
    // one per post (each pass asks the service a few things).
    const qsizetype added = bench.dev->requests().size() - before;
    RecordProperty("service_requests", int(added));
    EXPECT_LE(added, 50) << added;
    EXPECT_GE(bench.dev->requestCount(QStringLiteral("GET"), debrief), 1);
    EXPECT_LE(bench.dev->requestCount(QStringLiteral("GET"), debrief), 5);
}

TEST(PageBridgeInTheApplication, AnOversizedPostNeverCrossesTheBridge) {
    BridgeBench bench;
    ASSERT_TRUE(bench.signedIn);
    bench.window = std::make_unique<BridgeWindow>(*bench.app, bench.dev.webUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 1));
    const QJsonObject pause{{QStringLiteral("type"), QStringLiteral("pause")}, {QStringLiteral("paused"), true}};
    // 10 MB, then just over the cap: neither is heard; one just under it is.
    bench.post(pause, QStringLiteral("web"), 1, 10 * 1024 * 1024, 0);
    bench.post(pause, QStringLiteral("web"), 1, kMaxBridgePostLength, 0);
    bench.post(QJsonObject{{QStringLiteral("type"), QStringLiteral("bookmark")}}, QStringLiteral("web"), 1, kMaxBridgePostLength - 100);
    EXPECT_EQ(bench.window->received, 1);
}

TEST(PageBridgeInTheApplication, DialOpensThePhoneAndTheAnswerComesBack) {
    BridgeBench bench;
    ASSERT_TRUE(bench.signedIn);
    RecordingPoster poster;
    AmbientNotifier notifier(poster, bench.app->realtime().alertPrefs());
    bench.app->pageCommands().notifier = &notifier;
    bench.app->pageCommands().poster = &poster;
    // The phone's real hooks stay: its window and its hidden page.
    bench.app->routing().hooks.callState = [&] { return bench.app->dialer().engine().call().state; };
    bench.window = std::make_unique<BridgeWindow>(*bench.app, bench.dev.webUrl(QStringLiteral("/_test/bridge")));
    ASSERT_TRUE(pageConnected(bench, 1));

    bench.post(command("dial", "d-real", {{QStringLiteral("to"), QStringLiteral("+14155550100")}, {QStringLiteral("name"), QStringLiteral("Dana")}}));
    EXPECT_TRUE(bench.app->routing().phonePending());
    // The phone page places the call and answers under the page's request id; the answer and the
    // call frames reach the workspace page, and the pending dial ends.
    ASSERT_TRUE(waitUntil([&] { return bench.results.contains(QStringLiteral("d-real:ok")); }, std::chrono::seconds(60)));
    EXPECT_FALSE(bench.app->routing().phonePending());
    ASSERT_TRUE(waitUntil([&] { return bench.app->dialer().engine().call().state == QLatin1String("in_call"); }));
    const auto dialed = bench.dev.waitForFrame(QStringLiteral("/dev/phone-page"));
    ASSERT_TRUE(dialed.has_value());
    bool sawIntent = false;
    for (const dev::ReceivedFrame& frame : bench.dev->frames(QStringLiteral("/dev/phone-page"))) {
        const QJsonObject delivery = frame.json().value(QStringLiteral("delivery")).toObject();
        if (delivery.value(QStringLiteral("type")) == QStringLiteral("dial")) {
            sawIntent = true;
            EXPECT_EQ(delivery.value(QStringLiteral("request_id")).toString(), QStringLiteral("d-real"));
            EXPECT_EQ(delivery.value(QStringLiteral("name")).toString(), QStringLiteral("Dana"));
        }
    }
    EXPECT_TRUE(sawIntent);

    // A phone command reaches the phone page unchanged; its answer comes back with the same id.
    bench.post(command("phone_command", "h1", {{QStringLiteral("action"), QStringLiteral("hangup")}}));
    ASSERT_TRUE(waitUntil([&] { return bench.results.contains(QStringLiteral("h1:ok")); }));
    // The page reports what it was handed on a request of its own, which may reach the service after
    // the answer: wait for it.
    const auto sawHangup = [&] {
        for (const dev::ReceivedFrame& frame : bench.dev->frames(QStringLiteral("/dev/phone-page"))) {
            const QJsonObject delivery = frame.json().value(QStringLiteral("delivery")).toObject();
            if (delivery.value(QStringLiteral("action")) == QStringLiteral("hangup"))
                return delivery == QJsonObject{{QStringLiteral("type"), QStringLiteral("phone_command")},
                                               {QStringLiteral("action"), QStringLiteral("hangup")},
                                               {QStringLiteral("request_id"), QStringLiteral("h1")}};
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(sawHangup));
    ASSERT_TRUE(waitUntil([&] { return bench.app->dialer().engine().call().state == QLatin1String("wrapping_up"); }));
    // The ended call's notification is withdrawn.
    EXPECT_TRUE(poster.log.contains(QStringLiteral("remove call-call-1")));

    // An incoming call posts its notification once.
    bench.post(command("phone_command", "w1", {{QStringLiteral("action"), QStringLiteral("dismissWrapUp")}}));
    ASSERT_TRUE(waitUntil([&] { return bench.app->dialer().engine().call().state == QLatin1String("idle"); }));
    poster.log.clear();
    QNetworkAccessManager network;
    QNetworkRequest ring(bench.dev.restUrl(QStringLiteral("/dev/phone/incoming")));
    ring.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(ring, QByteArrayLiteral("{\"name\": \"Dana\"}"));
    ASSERT_TRUE(waitUntil([&] { return bench.app->dialer().engine().call().state == QLatin1String("incoming"); }));
    reply->deleteLater();
    EXPECT_EQ(poster.log, QStringList{"post call-call-in-1"});
}

} // namespace bridgetest
