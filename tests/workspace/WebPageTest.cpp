// Real pages in the engine against the development service: the factory's views open signed in,
// speak the bridge, follow appearance and reading, and lose their session at a wipe. Frames and
// pages of another origin reach nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <memory>

#include "PageScript.h"
#include "WorkspaceTestSupport.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/WebPages.h"
#include "shell/AppearancePreferences.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebSessionHost.h"

namespace pemmo::test {
namespace {

// A surface as the workspace window will be: it hears what acceptBridgeMessage lets through.
struct Surface : WebBridgeHandler {
    Surface(WorkspaceFixture& f, const QString& name) : appBase(f.environment.appBase), host(*f.host) {
        view.reset(CockpitWindowController::makeWebView(this, name, *f.host));
        EXPECT_TRUE(web());
        view->resize(800, 600);
    }
    QWebEngineView* web() const { return qobject_cast<QWebEngineView*>(view.get()); }
    void deliver(const QVariantMap& state) { CockpitWindowController::deliver(view.get(), state, host); }
    void didReceiveScriptMessage(const JSONValue& body, QWidget* from, const QUrl& viewURL) override {
        received.append(body);
        if (auto message = acceptBridgeMessage(body, from, view.get(), viewURL, appBase)) accepted.append(*message);
    }
    QStringList acceptedKinds() const {
        QStringList kinds;
        for (const auto& m : accepted) kinds.append(WebBridgeMessage::kindName(m.kind));
        return kinds;
    }
    bool hasAccepted(WebBridgeMessage::Kind kind, const QString& path = {}) const {
        return std::any_of(accepted.begin(), accepted.end(),
                           [&](const WebBridgeMessage& m) { return m.kind == kind && (path.isEmpty() || m.path == path); });
    }
    QVariant eval(const QString& script) {
        // A page that navigates meanwhile never answers: give up soon, evalUntil asks again.
        return evalInPage(web()->page(), script, [](const auto& answered) { waitUntil(answered, std::chrono::seconds(2)); });
    }
    bool evalUntil(const QString& condition) {
        return waitUntil([&] { return eval(condition).toBool(); });
    }

    QUrl appBase;
    WebSessionHost& host;
    std::unique_ptr<QWidget> view;
    QList<JSONValue> received;
    QList<WebBridgeMessage> accepted;
};

QList<QJsonObject> reportsOfType(dev::DevService& service, const QString& type) {
    QList<QJsonObject> found;
    for (const QJsonObject& report : dev::WebPagesModule::of(service)->reports()) {
        if (report.value(QStringLiteral("state")).toObject().value(QStringLiteral("type")).toString() == type) found.append(report);
    }
    return found;
}

QUrl openSignedIn(WorkspaceFixture& f, const QString& path) {
    const auto url = runTask(f.host->load(path, {{QStringLiteral("embedded"), QStringLiteral("mac")}}));
    return url.value_or(QUrl());
}

TEST(WorkspaceWebPage, OpensSignedInAndSpeaksTheBridge) {
    WorkspaceFixture f;
    EXPECT_FALSE(f.host->hasEngine());
    Surface page(f, QStringLiteral("pemmoMac"));
    page.web()->load(openSignedIn(f, QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitUntil([&] { return page.hasAccepted(WebBridgeMessage::Kind::navigate); }));
    // "ready" in the page's first script still arrives, before its first "navigate".
    ASSERT_GE(page.accepted.size(), 2);
    EXPECT_EQ(page.acceptedKinds().mid(0, 2), (QStringList{QStringLiteral("ready"), QStringLiteral("navigate")}));
    EXPECT_EQ(page.accepted[1].path, QStringLiteral("/dashboard?embedded=mac"));
    EXPECT_EQ(page.accepted[1].title, QStringLiteral("Dashboard | Pemmo"));
    EXPECT_EQ(page.eval(QStringLiteral("document.getElementById('cookie').textContent")).toString(), QStringLiteral("pemmo_web: yes"));
    EXPECT_EQ(page.eval(QStringLiteral("JSON.stringify([__PEMMO_MAC__.embedded, __PEMMO_MAC__.platform, __PEMMO_MAC__.surface, "
                                       "document.documentElement.getAttribute('data-pemmo-host'), typeof qt, typeof QWebChannel])"))
                  .toString(),
              QStringLiteral("[true,\"mac\",\"workspace\",\"mac\",\"undefined\",\"undefined\"]"));
    EXPECT_TRUE(page.eval(QStringLiteral("navigator.userAgent")).toString().endsWith(QStringLiteral("PemmoMac/") + appVersion()));

    // Deliveries reach onState; one without a JSON form arrives as {}; a "navigate" moves in place.
    page.deliver({{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false}});
    page.deliver({{QStringLiteral("type"), QStringLiteral("x")}, {QStringLiteral("v"), std::nan("")}});
    page.deliver({{QStringLiteral("type"), QStringLiteral("navigate")}, {QStringLiteral("path"), QStringLiteral("/tasks?embedded=mac")}});
    ASSERT_TRUE(waitUntil([&] { return page.hasAccepted(WebBridgeMessage::Kind::navigate, QStringLiteral("/tasks?embedded=mac")); }));
    ASSERT_TRUE(waitUntil([&] { return dev::WebPagesModule::of(*f.dev)->reports().size() >= 3; }));
    // Each report is a request of its own: they may arrive in any order.
    QList<QJsonObject> states;
    for (const QJsonObject& report : dev::WebPagesModule::of(*f.dev)->reports()) states.append(report.value(QStringLiteral("state")).toObject());
    EXPECT_TRUE(states.contains(QJsonObject{{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false}}));
    EXPECT_TRUE(states.contains(QJsonObject()));
    EXPECT_TRUE(page.accepted.last().canGoBack);
    EXPECT_EQ(page.accepted.last().title, QStringLiteral("Tasks | Pemmo"));

    // A page that never defined onState takes a delivery without an error.
    page.web()->load(f.dev.webUrl(QStringLiteral("/mac")));
    ASSERT_TRUE(page.evalUntil(QStringLiteral("document.readyState === 'complete' && location.pathname === '/mac'")));
    page.deliver({{QStringLiteral("type"), QStringLiteral("activity")}});
    EXPECT_EQ(page.eval(QStringLiteral("1 + 1")).toInt(), 2);
}

TEST(WorkspaceWebPage, FramesAndOtherOriginsReachNothing) {
    WorkspaceFixture f;
    Surface page(f, QStringLiteral("pemmoMac"));
    dev::WebPagesModule::of(*f.dev)->setPageScript(
        QStringLiteral("/dashboard"),
        QJsonArray{QJsonObject{{QStringLiteral("frame"), f.dev.webUrl(QStringLiteral("/dev/frame")).toString()}},
                   QJsonObject{{QStringLiteral("frame"), f.dev.restUrl(QStringLiteral("/dev/frame")).toString()}}});
    page.web()->load(openSignedIn(f, QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitUntil([&] { return reportsOfType(*f.dev, QStringLiteral("frame_report")).size() == 2; }));
    for (const QJsonObject& report : reportsOfType(*f.dev, QStringLiteral("frame_report"))) {
        const QJsonObject state = report.value(QStringLiteral("state")).toObject();
        EXPECT_TRUE(state.value(QStringLiteral("in_frame")).toBool());
        // Nothing of the bridge exists inside a frame.
        for (const QJsonValue& way : state.value(QStringLiteral("reached")).toArray())
            EXPECT_FALSE(way.toString().startsWith(QStringLiteral("own_"))) << qPrintable(way.toString());
    }
    // Whatever the frames sent would be in the channel before this post of the main page.
    page.eval(QStringLiteral("__PEMMO_MAC__.post({type: 'bookmark'})"));
    ASSERT_TRUE(waitUntil([&] { return page.hasAccepted(WebBridgeMessage::Kind::bookmark); }));
    EXPECT_FALSE(page.hasAccepted(WebBridgeMessage::Kind::stop));
    EXPECT_FALSE(page.hasAccepted(WebBridgeMessage::Kind::close));
    for (const JSONValue& body : page.received) EXPECT_NE(body, JSONValue(QStringLiteral("stop")));

    // The same page served from the REST port, as the main page: heard by the channel, dropped.
    page.web()->load(f.dev.restUrl(QStringLiteral("/dev/frame")));
    ASSERT_TRUE(waitUntil([&] { return page.received.contains(JSONValue(QStringLiteral("stop"))); }));
    EXPECT_FALSE(page.hasAccepted(WebBridgeMessage::Kind::stop));
    EXPECT_FALSE(page.hasAccepted(WebBridgeMessage::Kind::close));
}

TEST(WorkspaceWebPage, AppearanceAndReadingFollowInEveryView) {
    WorkspaceFixture f;
    Surface workspace(f, QStringLiteral("pemmoMac"));
    Surface dialer(f, QStringLiteral("pemmoDialer"));
    workspace.web()->load(openSignedIn(f, QStringLiteral("/dashboard")));
    dialer.web()->load(openSignedIn(f, QStringLiteral("/mac/dialer")));
    for (Surface* s : {&workspace, &dialer}) ASSERT_TRUE(waitUntil([&] { return s->hasAccepted(WebBridgeMessage::Kind::navigate); }));
    EXPECT_EQ(dialer.eval(QStringLiteral("__PEMMO_MAC__.surface")).toString(), QStringLiteral("dialer"));

    f.appearance->setMode(AppearancePreferences::Mode::dark);
    f.reading->setTextSize(ReadingPreferences::TextSize::Largest);
    f.reading->setDensity(ReadingPreferences::Density::Compact);
    for (Surface* s : {&workspace, &dialer}) {
        EXPECT_TRUE(s->evalUntil(QStringLiteral("__PEMMO_MAC__.appearance === 'dark' && document.documentElement.classList.contains('dark')")));
        EXPECT_TRUE(s->evalUntil(QStringLiteral("document.documentElement.style.getPropertyValue('--mac-text-scale') === '1.25' && "
                                                "document.documentElement.getAttribute('data-mac-density') === 'compact'")));
    }
    // The desktop turning light changes what "system" means, and the pages follow.
    f.appearance->setMode(AppearancePreferences::Mode::system);
    f.view.setDesktopAppearance(Appearance::Light);
    EXPECT_TRUE(workspace.evalUntil(QStringLiteral("__PEMMO_MAC__.appearance === 'light' && !document.documentElement.classList.contains('dark')")));

    // One script per marker, last, behind the bridge's scripts; a reload starts with the new values.
    auto scripts = workspace.web()->page()->scripts().toList();
    // The engine's own check that a new renderer ran the scripts is none of the page's.
    scripts.removeIf([](const QWebEngineScript& s) { return s.name() == QLatin1String("pemmo-scripts-ran"); });
    ASSERT_EQ(scripts.size(), 5);
    EXPECT_TRUE(scripts[2].sourceCode().contains(webBridgeScript(QStringLiteral("pemmoMac"))));
    EXPECT_EQ(scripts[3].name(), QLatin1String(WebSessionHost::kReadingMarker));
    EXPECT_TRUE(scripts[3].sourceCode().contains(f.host->readingScript()));
    EXPECT_EQ(scripts[4].name(), QLatin1String(WebSessionHost::kAppearanceMarker));
    EXPECT_TRUE(scripts[4].sourceCode().contains(f.host->appearanceScript()));
    f.host->applyGlass(0.85, false, workspace.view.get());
    EXPECT_TRUE(workspace.evalUntil(QStringLiteral("document.documentElement.style.getPropertyValue('--mac-canvas-alpha') === '0.85'")));
    EXPECT_FALSE(dialer.eval(QStringLiteral("document.documentElement.hasAttribute('data-mac-glass')")).toBool());
    workspace.web()->reload();
    EXPECT_TRUE(workspace.evalUntil(QStringLiteral("document.readyState === 'complete' && document.documentElement.hasAttribute('data-mac-glass') && "
                                                   "document.documentElement.getAttribute('data-mac-density') === 'compact'")));
}

TEST(WorkspaceWebPage, ResetSignsEveryPageOut) {
    WorkspaceFixture f;
    auto before = std::make_unique<Surface>(f, QStringLiteral("pemmoMac"));
    before->web()->load(openSignedIn(f, QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitUntil([&] { return before->hasAccepted(WebBridgeMessage::Kind::navigate); }));
    EXPECT_EQ(before->eval(QStringLiteral("document.getElementById('cookie').textContent")).toString(), QStringLiteral("pemmo_web: yes"));
    const QString oldFolder = f.host->storagePath(f.host->sessionGeneration());
    EXPECT_TRUE(QDir(oldFolder).exists());
    // The engine's cache lives apart from the session, under the cache folder.
    const QString oldCache = f.host->cachePath(f.host->sessionGeneration());
    EXPECT_TRUE(QDir(oldCache).exists());
    EXPECT_FALSE(oldCache.startsWith(oldFolder));
    EXPECT_FALSE(QDir(oldFolder + QStringLiteral("/cache")).exists());

    // The next code is asked for only once the wipe has finished.
    std::optional<bool> resettingWhenAsked;
    f.dev->route(QStringLiteral("POST"), QStringLiteral("/auth/native/webview-code"), [&](const dev::Request&) {
        resettingWhenAsked = f.host->isResetting();
        return dev::Reply::json(QJsonObject{{QStringLiteral("code"), dev::AuthModule::of(*f.dev)->issueWebviewCode()}});
    });
    f.host->resetSession();
    const QUrl next = openSignedIn(f, QStringLiteral("/dashboard"));
    EXPECT_EQ(resettingWhenAsked, false);
    EXPECT_EQ(next.path(), QStringLiteral("/sso/complete"));

    // The direct page, in a view made after the wipe and in the one made before: no cookie.
    Surface after(f, QStringLiteral("pemmoMac"));
    after.web()->load(f.dev.webUrl(QStringLiteral("/direct")));
    before->web()->load(f.dev.webUrl(QStringLiteral("/direct")));
    for (Surface* s : {&after, before.get()}) {
        EXPECT_TRUE(s->evalUntil(QStringLiteral("location.pathname === '/direct' && document.readyState === 'complete'")));
        EXPECT_EQ(s->eval(QStringLiteral("document.getElementById('cookie').textContent")).toString(), QStringLiteral("pemmo_web: no"))
            << (s == &after ? "view made after the wipe" : "view made before it");
    }
    EXPECT_NE(after.web()->page()->profile(), before->web()->page()->profile());

    // The old generation and its folder go with its last view.
    before.reset();
    EXPECT_TRUE(waitUntil([&] { return !QDir(oldFolder).exists() && !QDir(oldCache).exists(); }))
        << qPrintable(QDir(oldFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')) << " gen " << f.host->hasEngine();
}

TEST(WorkspaceWebPage, FreedMemoryGoesBackOnceTheLastPageIsGone) {
    WorkspaceFixture f;
    int handedBack = 0;
    f.host->handBackMemory = [&] { handedBack += 1; };
    f.host->idleMemoryDelay = std::chrono::milliseconds(0);
    auto first = std::make_unique<Surface>(f, QStringLiteral("pemmoMac"));
    auto second = std::make_unique<Surface>(f, QStringLiteral("pemmoDialer"));
    const auto turn = [] {
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        return waitUntil([&] { return turned; });
    };

    first.reset();
    ASSERT_TRUE(turn());
    EXPECT_EQ(handedBack, 0) << "a page is still open";
    second.reset();
    ASSERT_TRUE(waitUntil([&] { return handedBack == 1; }));

    // A page made again, and gone again, hands back again; once per last page.
    auto again = std::make_unique<Surface>(f, QStringLiteral("pemmoMeet"));
    ASSERT_TRUE(turn());
    EXPECT_EQ(handedBack, 1);
    again.reset();
    ASSERT_TRUE(waitUntil([&] { return handedBack == 2; }));
    ASSERT_TRUE(turn());
    EXPECT_EQ(handedBack, 2);
}

} // namespace
} // namespace pemmo::test
