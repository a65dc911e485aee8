// The web engine in its host process, as the application runs it: pages made by the factory live
// in the host and speak the bridge across the channel, their windows inside ours; the host and
// its engine processes go once the last page has; a host that ends unasked is started again by
// the next load; the engine waits for our decisions while we go on speaking to it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <memory>
#include <optional>

#include "WorkspaceTestSupport.h"
#include "foundation/L10n.h"
#include "support/RealInput.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebSessionHost.h"

namespace pemmo::test {
namespace {

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> found;
    const QHash<qint64, qint64> parents = processParents();
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        if (it.value() == pid) found << it.key();
    return found;
}

// Running: a process that ended and was not waited for is gone for this purpose.
bool alive(qint64 pid) {
    return processParents().contains(pid);
}

bool engineMappedHere() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QUrl openSignedIn(WorkspaceFixture& f, const QString& path) {
    return runTask(f.host->load(path, {{QStringLiteral("embedded"), QStringLiteral("mac")}})).value_or(QUrl());
}

struct Page : WebBridgeHandler {
    explicit Page(WorkspaceFixture& f) : appBase(f.environment.appBase), host(*f.host) {
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = CockpitWindowController::makeWebView(this, QStringLiteral("pemmoMac"), host);
        EXPECT_NE(view, nullptr);
        if (view) layout->addWidget(view, 1);
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        window->show();
    }
    RemoteWebEngine* engine() const { return dynamic_cast<RemoteWebEngine*>(host.engine()); }
    // Whether the page's idea of where it is on the screen is where our window shows it.
    bool knowsWhereItIs() {
        const QPoint at = view->mapToGlobal(QPoint());
        return eval(QStringLiteral("window.screenX + ',' + window.screenY")).value_or(QVariant()).toString() ==
               QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    }
    // Loads the dashboard signed in; whether its bridge said it is ready.
    bool open(WorkspaceFixture& f) {
        host.engine()->load(view, openSignedIn(f, QStringLiteral("/dashboard")));
        return waitUntil([&] { return ready(); });
    }
    void didReceiveScriptMessage(const JSONValue& body, QWidget* from, const QUrl& viewURL) override {
        if (auto message = acceptBridgeMessage(body, from, view, viewURL, appBase)) accepted.append(*message);
    }
    bool ready() const {
        return std::any_of(accepted.begin(), accepted.end(), [](const WebBridgeMessage& m) { return m.kind == WebBridgeMessage::Kind::ready; });
    }
    std::optional<QVariant> eval(const QString& script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        host.engine()->evaluate(view, script, [answer](const QVariant& value) { *answer = value; });
        waitUntil([&] { return answer->has_value(); });
        return *answer;
    }

    QUrl appBase;
    WebSessionHost& host;
    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr; // the window's
    QLineEdit* field = nullptr; // below the page
    QList<WebBridgeMessage> accepted;
};

TEST(WebHost, PagesLiveInTheHostWhichGoesWithItsEngineAfterTheLastPage) {
    WorkspaceFixture f;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr) << "the engine runs in this process";
    engine->idleGrace = std::chrono::milliseconds(200);
    ASSERT_TRUE(page.open(f)) << "the page's bridge said nothing across the channel";
    const qint64 host = engine->hostProcessId();
    ASSERT_NE(host, 0);
    EXPECT_FALSE(engineMappedHere());
    EXPECT_TRUE(waitUntil([&] { return engine->urlOf(page.view).path() == QLatin1String("/dashboard"); }));
    EXPECT_EQ(page.eval(QStringLiteral("location.pathname + ' ' + (1 + 1)")).value_or(QVariant()).toString(), QStringLiteral("/dashboard 2"));
    // The page shows in our window, at the view's size: its text is on the screen.
    const auto shown = [&] {
        auto picture = std::make_shared<std::optional<QImage>>();
        engine->picture(page.view, [picture](const QImage& image) { *picture = image; });
        if (!waitUntil([&] { return picture->has_value(); }) || (*picture)->size() != page.view->size()) return false;
        const QImage& image = **picture;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (image.pixel(x, y) != image.pixel(0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(shown)) << "the page is not on the screen in our window";
    const QList<qint64> engineProcesses = childrenOf(host);
    EXPECT_FALSE(engineProcesses.isEmpty());

    bool ended = false;
    QObject listening; // the engine outlives the test
    QObject::connect(engine, &RemoteWebEngine::hostEnded, &listening, [&] { ended = true; });
    page.window.reset();
    ASSERT_TRUE(waitUntil([&] { return ended; })) << "the host stayed after the last page";
    EXPECT_EQ(engine->hostProcessId(), 0);
    EXPECT_TRUE(waitUntil([&] {
        if (alive(host)) return false;
        return std::none_of(engineProcesses.begin(), engineProcesses.end(), alive);
    })) << "the host or its engine processes outlived it";
}

TEST(WebHost, APageMadeWhileTheHostIsGoingGetsANewOne) {
    WorkspaceFixture f;
    auto first = std::make_unique<Page>(f);
    RemoteWebEngine* engine = first->engine();
    ASSERT_NE(engine, nullptr);
    engine->idleGrace = std::chrono::milliseconds(0);
    ASSERT_TRUE(first->open(f));
    const qint64 going = engine->hostProcessId();
    bool told = false;
    QObject listening; // the engine outlives the test
    QObject::connect(engine, &RemoteWebEngine::hostGoing, &listening, [&] { told = true; });
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return told; }));
    // Made before that host has ended: it must not be made there.
    Page second(f);
    ASSERT_TRUE(second.open(f));
    EXPECT_NE(engine->hostProcessId(), going);
    ASSERT_TRUE(waitUntil([&] { return !alive(going); }));
    EXPECT_EQ(second.eval(QStringLiteral("1 + 1")).value_or(QVariant()).toInt(), 2) << "the page went with the host that was going";
}

TEST(WebHost, AHostThatEndsUnaskedIsStartedAgainByTheNextLoad) {
    WorkspaceFixture f;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr);
    int ended = 0;
    WebEngineBackend::PageEvents events;
    events.rendererEnded = [&] { ++ended; };
    engine->setPageEvents(page.view, events);
    ASSERT_TRUE(page.open(f));
    const qint64 first = engine->hostProcessId();
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return ended == 1; })) << "the page's end was not reported";
    EXPECT_EQ(engine->hostProcessId(), 0);
    // What was set on the view stays with it: the page comes back in a new host, bridge and all.
    page.accepted.clear();
    ASSERT_TRUE(page.open(f));
    EXPECT_NE(engine->hostProcessId(), first);
    EXPECT_TRUE(waitUntil([&] { return page.eval(QStringLiteral("document.readyState")).value_or(QVariant()).toString() == QLatin1String("complete"); }));
}

// After an upgrade or a reinstall while the application runs, the host program on disk is of
// another build: it is ended before anything is sent to it, the page that was loading says the
// engine cannot load (never a black page, never the endless reload of an engine that "crashed"),
// and once the host on disk is of our build again the next load works.
TEST(WebHost, AHostOfAnotherBuildIsEndedUnspokenToAndThePageSaysTheEngineCannotLoad) {
    WorkspaceFixture f;
    qputenv("PEMMO_WEB_HOST_TEST_BUILD", "0.0.1-another-build");
    struct Restore {
        ~Restore() { qunsetenv("PEMMO_WEB_HOST_TEST_BUILD"); }
    } restore;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr);
    std::optional<QString> failed;
    int rendererEnded = 0;
    WebEngineBackend::PageEvents events;
    events.loadFailed = [&](const QUrl&, const QString& error) { failed = error; };
    events.rendererEnded = [&] { ++rendererEnded; };
    engine->setPageEvents(page.view, events);
    QList<qint64> hosts;
    if (const qint64 running = engine->hostProcessId()) hosts << running;
    const QUrl url = openSignedIn(f, QStringLiteral("/dashboard"));
    ASSERT_TRUE(url.isValid());
    engine->load(page.view, url);
    if (const qint64 running = engine->hostProcessId(); running && !hosts.contains(running)) hosts << running;
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); })) << "the page never heard that its engine cannot serve it";
    EXPECT_EQ(*failed, L10n::string(QStringLiteral("The web engine could not be loaded.")));
    EXPECT_EQ(engine->hostProcessId(), 0);
    EXPECT_FALSE(page.ready());
    ASSERT_FALSE(hosts.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return std::none_of(hosts.begin(), hosts.end(), alive); })) << "a host of another build lingers";
    // Its end was ours to make: no renderer ended, so nothing reloads on its own.
    EXPECT_EQ(rendererEnded, 0);

    qunsetenv("PEMMO_WEB_HOST_TEST_BUILD");
    ASSERT_TRUE(page.open(f)) << "the next load in a host of our build did not come back";
    EXPECT_EQ(page.eval(QStringLiteral("1 + 1")).value_or(QVariant()).toInt(), 2);
}

TEST(WebHost, TheEngineWaitsForOurDecisionsWhileWeGoOnSpeakingToIt) {
    WorkspaceFixture f;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(page.open(f));

    // A refused navigation does not happen; while the engine waits for the answer we ask it to
    // run a script, which runs once it is out of the wait.
    QList<QUrl> asked;
    engine->setNavigationDecider(page.view, [&](const QUrl& to) {
        asked << to;
        engine->runScript(page.view, QStringLiteral("window.ranMeanwhile = true"));
        return false;
    });
    engine->runScript(page.view, QStringLiteral("location.href = '/tasks?elsewhere=1'"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked.first().query(), QStringLiteral("elsewhere=1"));
    EXPECT_TRUE(page.eval(QStringLiteral("window.ranMeanwhile === true")).value_or(false).toBool());
    EXPECT_EQ(page.eval(QStringLiteral("location.pathname")).value_or(QVariant()).toString(), QStringLiteral("/dashboard"));

    // A script's confirm() waits for our panel's answer, an alert for ours to return.
    QStringList shown;
    WebEngineBackend::ScriptPanels panels;
    panels.confirm = [&](const QUrl&, const QString& message) { shown << message; return message == QLatin1String("yes?"); };
    panels.alert = [&](const QUrl&, const QString& message) { shown << message; };
    engine->setScriptPanels(page.view, panels);
    EXPECT_EQ(page.eval(QStringLiteral("alert('hi'); [confirm('yes?'), confirm('no?')].join()")).value_or(QVariant()).toString(),
              QStringLiteral("true,false"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("hi"), QStringLiteral("yes?"), QStringLiteral("no?")}));
}

TEST(WebHost, APageKnowsWhereOnTheScreenOurWindowHasPutIt) {
    // Its pop-ups (a list's choices) are placed by that position.
    WorkspaceFixture f;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(page.open(f));
    for (const QPoint& to : {QPoint(120, 90), QPoint(260, 170)}) {
        page.window->move(to);
        EXPECT_TRUE(waitUntil([&] { return page.knowsWhereItIs(); })) << "the page did not hear of the move to " << to.x() << "," << to.y();
    }
}

TEST(WebHost, TheKeyboardGoesWhereThePersonClicks) {
    WorkspaceFixture f;
    Page page(f);
    RemoteWebEngine* engine = page.engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(page.open(f));
    ASSERT_TRUE(waitUntil([&] { return page.window->windowHandle() && page.window->windowHandle()->isExposed(); }));
    page.window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page.window->isActiveWindow(); }));
    // A field with a word beside it, shown before the test clicks: the engine drops clicks and
    // keys until a page has shown something (text, not an empty field), as a person only clicks
    // what they see.
    ASSERT_EQ(page.eval(QStringLiteral("document.body.innerHTML = '<div style=\"position:fixed;left:0;top:0\">Name "
                                       "<input id=\"typed\" style=\"width:300px;height:60px\"></div>'; 1"))
                  .value_or(QVariant()).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return page.eval(QStringLiteral("performance.getEntriesByType('paint').some(p => p.name == 'first-contentful-paint')"))
            .value_or(false).toBool();
    }));
    const QString typed = QStringLiteral("document.getElementById('typed').value");
    const QString focused = QStringLiteral("document.activeElement && document.activeElement.id");
    // On the field's line of text, `right` pixels left of its right edge: past the text already
    // typed, so that more goes after it.
    const auto fieldAt = [&](int right) {
        const QVariantList at = page.eval(QStringLiteral("(r => [r.right, r.y + r.height / 2])(document.getElementById('typed').getBoundingClientRect())"))
                                    .value_or(QVariant()).toList();
        return page.view->mapToGlobal(at.size() == 2 ? QPoint(at[0].toInt() - right, at[1].toInt()) : QPoint());
    };

    // The keyboard is in another window when the person clicks into the page, which lives in
    // the host: its window takes the keyboard (once the window manager has placed our window and
    // the page has heard where). Our window does not show itself active meanwhile.
    QWidget elsewhere;
    elsewhere.setGeometry(900, 500, 200, 200);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return elsewhere.isActiveWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return page.knowsWhereItIs(); }));
    ASSERT_TRUE(clickAt(fieldAt(20)));
    ASSERT_TRUE(waitUntil([&] { return page.eval(focused).value_or(QVariant()).toString() == QLatin1String("typed"); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
    EXPECT_TRUE(waitUntil([&] { return page.eval(typed).value_or(QVariant()).toString() == QLatin1String("abc"); }))
        << "the page did not get the keys";
    EXPECT_TRUE(waitUntil([&] { return !page.window->isActiveWindow() && !elsewhere.isActiveWindow(); }));

    // Our window's shortcuts come first, as for a page in our process; the page never sees
    // their keys.
    int triggered = 0;
    auto* action = new QAction(page.window.get());
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    page.window->addAction(action);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+j"), QStringLiteral("d")}));
    EXPECT_TRUE(waitUntil([&] { return page.eval(typed).value_or(QVariant()).toString() == QLatin1String("abcd"); }));
    EXPECT_EQ(triggered, 1);
    // So do the items of its menu bar, which belong to the menus' maker, not to the window.
    QObject menuMaker;
    auto* item = new QAction(&menuMaker);
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    QObject::connect(item, &QAction::triggered, [&] { ++triggered; });
    auto* bar = new QMenuBar(page.window.get());
    bar->addMenu(QStringLiteral("Pemmo"))->addAction(item);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+h")}));
    EXPECT_TRUE(waitUntil([&] { return triggered == 2; })) << "the menu's shortcut did not reach the window";
    delete bar;

    // Back into our window's own field; the keys typed there are its own even while the pointer
    // rests over the page.
    ASSERT_TRUE(clickAt(page.field->mapToGlobal(page.field->rect().center())));
    ASSERT_TRUE(waitUntil([&] { return page.field->hasFocus() && page.window->isActiveWindow(); })) << "our window did not get the keyboard back";
    const QPoint overPage = page.view->mapToGlobal(page.view->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(overPage.x()), QString::number(overPage.y())}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("xyz")}));
    EXPECT_TRUE(waitUntil([&] { return page.field->text() == QLatin1String("xyz"); }));
    EXPECT_EQ(page.eval(typed).value_or(QVariant()).toString(), QStringLiteral("abcd"));

    // And into the page again, from our own window this time (elsewhere in the field: at the same
    // spot so soon after the first, the click would be a double click).
    ASSERT_TRUE(clickAt(fieldAt(60)));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("e")}));
    EXPECT_TRUE(waitUntil([&] { return page.eval(typed).value_or(QVariant()).toString() == QLatin1String("abcde"); }));
    EXPECT_EQ(page.field->text(), QStringLiteral("xyz"));
}

} // namespace
} // namespace pemmo::test
