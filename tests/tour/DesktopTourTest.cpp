// The desktop tour: the signed-in application on the test display (Xvfb, openbox, the test sound
// server) against the development service, its native controls themed as the program themes them,
// each surface reached the way a person reaches it (the status item, the popover's tabs, the
// settings pages, the command bar with its companion panes and a question it answers, a
// recording with the meeting panel's tabs while the live session talks, the review after
// stopping, a "tel:" link for the phone window then a call that rings, is answered and wrapped
// up, Meet from home through the lobby into a call, the workspace window), and every window it
// shows read like a person reads it (ui/AppearanceAudit, and the texts inside shown web pages
// through their computed colours): started light, started dark, and switched light → dark →
// light with everything open (and on the People tab while recording). One application start per
// run. Each window's picture is saved under the build folder (tour/).
#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QPainter>
#include <QWindow>
#include <gtest/gtest.h>
#include <iostream>

#include "../app/SignedInApp.h"
#include "../app/TrayHost.h"
#include "KeyboardPass.h"
#include "LiveSwitchStep.h"
#include "PanelCoverStep.h"
#include "ReopenStep.h"
#include "ScreenShareStep.h"
#include "support/PrivateBus.h"
#include "../capture/audio/AudioTestSupport.h"
#include "../x11/X11TestSupport.h"
#include "SwayWindows.h"
#include "app/AppRouting.h"
#include "foundation/L10n.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"
#include "app/AppState.h"
#include "app/ApplicationEvents.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "assistant/OruThread.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickCompanionPanel.h"
#include "companion/WorkspaceCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "popover/MenuBarHeader.h"
#include "ui/AccentButton.h"
#include "popover/MenuBarState.h"
#include "popover/MenuBarTabBar.h"
#include "popover/MenuBarView.h"
#include "devservice/DevService.h"
#include "devservice/modules/LiveSession.h"
#include "meet/MeetController.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetCaptionsRail.h"
#include "meet/views/MeetHomeView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetPeopleRail.h"
#include "meet/views/MeetTeammatePicker.h"
#include "meet/views/MeetView.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "TourMeetingVideo.h"
#include "panel/HUDController.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDOpacityPopover.h"
#include "panel/HUDOptionsMenu.h"
#include "panel/HUDSectionTabs.h"
#include "panel/HUDView.h"
#include "panel/HUDViewModel.h"
#include "phone/PhoneController.h"
#include "phone/views/CallPanes.h"
#include "phone/views/PhoneView.h"
#include "glance/views/WorkQueueView.h"
#include "live/LiveSessionClient.h"
#include "phone/views/WrapUpView.h"
#include "settings/SettingsTab.h"
#include "ui/AbovePages.h"
#include "ui/ArmedButton.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/RoundControl.h"
#include "ui/Tokens.h"
#include "ui/AppearanceAudit.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ComposerField.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

// A session bus of the program's own, set up before anything connects to the session bus: the
// tray's watcher (org.kde.StatusNotifierWatcher) that this program registers would, on the
// run's bus, be taken by another test program beside it, whose items would then reach this one.
[[maybe_unused]] const ::testing::Environment* const tourBus =
    ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/true));

using namespace std::chrono_literals;

// The recording's microphone and meeting audio come from the test sound server.
const bool tourPulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

// Every visible text of a page whose colour stands out less than 4.5:1 (3:1 for large text) from
// what is painted behind it: the element's own and its ancestors' backgrounds over the view's
// canvas, given as %1. Answers a JSON array of {text, ratio, ink, background}.
const char* const kPageContrastScript = R"JS(
(function (canvas) {
  function parse(c) {
    var m = /rgba?\(([^)]+)\)/.exec(c || '');
    if (!m) return null;
    var p = m[1].split(',').map(parseFloat);
    return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
  }
  function over(top, bottom) {
    var a = top.a;
    return { r: top.r * a + bottom.r * (1 - a), g: top.g * a + bottom.g * (1 - a), b: top.b * a + bottom.b * (1 - a), a: 1 };
  }
  function lum(c) {
    function ch(v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); }
    return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
  }
  function hex(c) {
    return '#' + [c.r, c.g, c.b].map(function (v) { return ('0' + Math.round(v).toString(16)).slice(-2); }).join('');
  }
  function behind(el) {
    var layers = [];
    for (var e = el; e; e = e.parentElement) {
      var c = parse(getComputedStyle(e).backgroundColor);
      if (c && c.a > 0) { layers.push(c); if (c.a >= 1) break; }
    }
    var base = canvas;
    for (var i = layers.length - 1; i >= 0; --i) base = over(layers[i], base);
    return base;
  }
  var found = [], seen = 0;
  var walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node && seen < 2000; node = walker.nextNode()) {
    var text = node.textContent.trim();
    var el = node.parentElement;
    if (!text || !el || !/[A-Za-z0-9]/.test(text)) continue;
    var style = getComputedStyle(el);
    if (style.visibility !== 'visible' || parseFloat(style.opacity) === 0) continue;
    var box = el.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || box.bottom < 0 || box.top > innerHeight) continue;
    ++seen;
    var bg = behind(el);
    var ink = parse(style.color);
    if (!ink) continue;
    ink = over(ink, bg);
    var a = lum(ink), b = lum(bg);
    var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    var size = parseFloat(style.fontSize), weight = parseInt(style.fontWeight, 10) || 400;
    var needed = size >= 24 || (size >= 18.66 && weight >= 700) ? 3 : 4.5;
    if (ratio + 0.05 < needed)
      found.push({ text: text.slice(0, 80), ratio: ratio, needed: needed, ink: hex(ink), background: hex(bg),
                   element: el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') });
  }
  return JSON.stringify(found);
})(%1)
)JS";

// Findings that belong to work still open elsewhere, each with why it stands. Matched on the
// window and a part of the widget's path.
struct KnownFinding {
    const char* kind;
    const char* window;
    const char* widget;
    const char* why;
};
const KnownFinding kKnownFindings[] = {
    // None open. (An array needs one element: a null kind is skipped.)
    {nullptr, nullptr, nullptr, nullptr},
};

bool tourIsKnown(const AppearanceFinding& f) {
    for (const KnownFinding& k : kKnownFindings) {
        if (!k.kind) continue;
        if (f.kindName() == QLatin1String(k.kind) && f.window.endsWith(QLatin1String(k.window)) &&
            f.widget.contains(QLatin1String(k.widget)))
            return true;
    }
    return false;
}

QString tourOutDir() {
    const QString base = qEnvironmentVariable("PEMMO_BINARY_DIR", QDir::tempPath());
    const QString dir = QDir(base).filePath(QStringLiteral("tour"));
    QDir().mkpath(dir);
    return dir;
}

class DesktopTour : public ::testing::Test {
protected:
    void SetUp() override {
        // One binary, two sessions: the X11 passes on Xvfb with openbox, the Wayland pass on the
        // compositor scripts/wayland-session starts (its own ctest entry).
        const bool wantsWayland = ::testing::UnitTest::GetInstance()->current_test_info()->name() == std::string("OnWayland");
        if (wantsWayland != onWayland()) GTEST_SKIP() << "a pass of the other display session";
        if (!onWayland()) {
            ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
            wm = std::make_unique<test::WindowManager>();
            ASSERT_TRUE(wm->isRunning());
            // No compositor runs on the test display: a root that is not black shows any pixel a
            // translucent window leaves undrawn.
            root = std::make_unique<test::RootBackground>(0x6a8caf);
        }
        ASSERT_TRUE(tray.ok()) << "the stand-in tray could not take its name on the session bus";
    }
    static bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

    // The compositor holds `window` as a floating window of its own size, without a frame.
    static void expectFloats(QWidget* window, const char* what) {
        QString seen;
        EXPECT_TRUE(test::swayFloats(window, &seen)) << what << " " << window->width() << "x" << window->height()
                                                     << " does not float; sway holds: " << seen.toStdString();
    }

    void TearDown() override {
        host.reset();
        if (item && app) app->app->setStatusItem(nullptr);
        item.reset();
        app.reset();
        appearance.reset();
        ViewEnvironment::application().setDesktopAppearance(Appearance::Light);
        ViewEnvironment::application().setReduceMotion(false);
    }

    void start(bool dark) {
        // Every view's still form: what is read is what stays on the screen, not a frame of an
        // opening animation.
        ViewEnvironment::application().setReduceMotion(true);
        ViewEnvironment::application().setDesktopAppearance(dark ? Appearance::Dark : Appearance::Light);
        app = std::make_unique<test::SignedInApp>();
        appearance = std::make_unique<ApplicationAppearance>(ViewEnvironment::application(), &app->app->theme());
        item = std::make_unique<StatusItemController>(*app->app);
        app->app->setStatusItem(item.get());
        host = std::make_unique<test::TrayHostClient>(tray);
        ASSERT_TRUE(host->ok()) << "the status item never registered with the tray";
        // A new user signs in from the popover: it stays open and turns into the signed-in one.
        host->activate();
        ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown(); })) << "no popover before signing in";
        ASSERT_TRUE(app->signIn());
        // A moment after signing in the popover shows itself. The application's clock is the
        // test's: let that moment pass now, as it does for a person, and close the popover, or the
        // first later step of the clock opens it over whatever the pointer is on (the meeting
        // panel's "End now?", whose confirming click it would take).
        app->clock.advance(1s);
        ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown(); })) << "no popover after signing in";
        item->closePopover();
        ASSERT_TRUE(test::waitUntil([&] { return !item->isPopoverShown(); }));
    }

    void setDark(bool dark) {
        ViewEnvironment::application().setDesktopAppearance(dark ? Appearance::Dark : Appearance::Light);
        test::SignedInApp::settle();
    }

    // Whether a shown widget is fading in or out: a finite animation of its own (or of its effect)
    // running while it is drawn through an effect; or the meeting review's steps card opening, its
    // height growing from nothing (the whole review, when it first shows). What a person reads is
    // the end of the fade.
    static bool fading(QWidget* window) {
        for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
            if (animation->state() != QAbstractAnimation::Running || animation->loopCount() < 0) continue;
            QObject* parent = animation->parent();
            if (qobject_cast<QGraphicsEffect*>(parent)) parent = parent->parent();
            auto* owner = qobject_cast<QWidget*>(parent);
            if (!owner || !owner->isVisible()) continue;
            if (owner->graphicsEffect() || animation->objectName() == QLatin1String("reviewStepsAnimation")) return true;
        }
        return false;
    }

    // Waits until every shown window is on the screen and its fades have ended, then lets posted
    // layouts run.
    static void settle() {
        test::waitUntil([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && ((w->windowHandle() && !w->windowHandle()->isExposed()) || fading(w))) return false;
            return true;
        }, 20s);
        test::SignedInApp::settle();
    }

    // Audits every shown window, saves its picture, keeps what is not known.
    void look(const QString& stop) {
        settle();
        const bool dark = ViewEnvironment::application().isDark();
        const QString label = run + u'-' + stop + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        std::cout << "tour: reading " << label.toStdString() << std::endl;
        // Reading runs the event loop, in which a window may go (a rebuilt view's, a tool tip):
        // each is held weakly and skipped once gone.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows << w;
        for (const QPointer<QWidget>& w : windows) {
            if (!w || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
            AppearanceAuditResult result = auditWindow(w, dark);
            if (!result.findings.empty()) {
                // A switch restyles and lays out over several turns of the loop: what still stands
                // once they have run is a finding, not a frame in between.
                settle();
                if (!w || !w->isVisible()) continue;
                result = auditWindow(w, dark);
            }
            const QString name = w->objectName().isEmpty()
                                     ? QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1)
                                     : w->objectName();
            paintHostedPages(w, result.picture);
            result.picture.save(QDir(tourOutDir()).filePath(label + u'-' + name + QStringLiteral(".png")));
            if (w) for (AppearanceFinding& f : readPages(w, dark)) result.findings.push_back(f);
            for (AppearanceFinding& f : result.findings) {
                f.window = label + u' ' + f.window;
                if (tourIsKnown(f)) {
                    std::cout << "tour: known finding: " << f.describe().toStdString() << std::endl;
                    continue;
                }
                findings.push_back(f);
            }
        }
    }

    // The texts of every shown web page in `window`, read through their computed colours. The
    // pages are the web session's views, wherever the engine runs.
    std::vector<AppearanceFinding> readPages(const QPointer<QWidget>& window, bool dark) {
        std::vector<AppearanceFinding> found;
        WebSessionHost& web = app->app->webSession();
        WebEngineBackend* engine = web.engine();
        if (!engine) return found;
        QList<QPointer<QWidget>> views;
        for (QWidget* view : web.views())
            if (view->window() == window) views << view;
        for (const QPointer<QWidget>& view : views) {
            if (!view || !view->isVisible() || view->width() < 40 || view->height() < 40) continue;
            // The pages' own background is transparent: the window's canvas shows where they paint nothing.
            const QColor canvas = Color::canvas().resolve(dark ? Appearance::Dark : Appearance::Light);
            const QString arg = QStringLiteral("{r:%1,g:%2,b:%3,a:1}").arg(canvas.red()).arg(canvas.green()).arg(canvas.blue());
            auto answer = std::make_shared<std::optional<QVariant>>();
            engine->evaluate(view, QString::fromUtf8(kPageContrastScript).arg(arg), [answer](const QVariant& v) { *answer = v; });
            test::waitUntil([&] { return answer->has_value() || !view; });
            if (!view || !window || !answer->has_value()) continue;
            const QJsonArray list = QJsonDocument::fromJson(answer->value().toString().toUtf8()).array();
            for (const QJsonValue& v : list) {
                const QJsonObject o = v.toObject();
                found.push_back({AppearanceFinding::Kind::Contrast,
                                 QString::fromLatin1(window->metaObject()->className()).section(QStringLiteral("::"), -1),
                                 QStringLiteral("page %1 %2").arg(engine->urlOf(view).path(), o.value(QStringLiteral("element")).toString()),
                                 o.value(QStringLiteral("text")).toString(),
                                 QStringLiteral("%1:1 (needs %2:1), ink %3 on %4")
                                     .arg(o.value(QStringLiteral("ratio")).toDouble(), 0, 'f', 2)
                                     .arg(o.value(QStringLiteral("needed")).toDouble(), 0, 'f', 1)
                                     .arg(o.value(QStringLiteral("ink")).toString(), o.value(QStringLiteral("background")).toString())});
            }
        }
        return found;
    }

    // A picture drawn from the widgets lacks what windows of another process show inside ours
    // (the web host's pages): the host draws those.
    void paintHostedPages(QWidget* window, QImage& picture) {
        auto* remote = dynamic_cast<RemoteWebEngine*>(app->app->webSession().engine());
        if (!remote) return;
        for (QWidget* view : app->app->webSession().views()) {
            if (view->window() != window || !view->isVisible()) continue;
            auto page = std::make_shared<std::optional<QImage>>();
            remote->picture(view, [page](const QImage& image) { *page = image; });
            if (!test::waitUntil([&] { return page->has_value(); }) || (*page)->isNull()) continue;
            QPainter painter(&picture);
            // Not where a widget of ours is lifted over the page: it shows there (AbovePages.h).
            QRegion shown(QRect(view->mapTo(window, QPoint()), view->size()));
            for (QWidget* over : window->findChildren<QWidget*>())
                if (over->isVisible() && over->testAttribute(Qt::WA_NativeWindow) && isMarkedAbovePages(over))
                    shown -= abovePagesShape(over).translated(over->mapTo(window, QPoint()));
            painter.setClipRegion(shown);
            painter.drawImage(QRect(view->mapTo(window, QPoint()), view->size()), **page);
        }
    }

    // The surfaces, in the order a person meets them.
    void popover() {
        host->activate();
        ASSERT_TRUE(test::waitUntil([&] { return item->popover() && item->popover()->isVisible(); }));
        MenuBarView* view = item->menuBarView();
        ASSERT_NE(view, nullptr);
        for (const QString& tab : view->tabBar()->ids()) {
            view->selectTab(tab);
            look(QStringLiteral("popover-") + tab);
        }
        view->state().setInboxMode(QStringLiteral("work"));
        // The work list as it reads once loaded (with its count on the picker), not its skeletons.
        ASSERT_TRUE(test::waitUntil([&] {
            auto* queue = view->findChild<WorkQueueView*>();
            return queue && queue->content() != WorkQueueView::Content::Loading;
        })) << "the Inbox's work list never loaded";
        look(QStringLiteral("popover-Inbox-work"));
        view->state().setInboxMode(QStringLiteral("updates"));
    }
    void settings() {
        // The first page from the status item's menu, the others as the window's sidebar opens them.
        ASSERT_TRUE(host->clickMenu(L10n::string(QStringLiteral("Settings…")))) << "no \"Settings…\" in the status item's menu";
        for (SettingsTab tab : SettingsTabs::all()) {
            if (tab != SettingsTabs::all().front()) app->app->routing().openSettings(SettingsTabs::rawValue(tab));
            ASSERT_TRUE(test::waitUntil([&] { return app->app->routing().settingsWindow() &&
                                                     app->app->routing().settingsWindow()->isVisible(); }));
            look(QStringLiteral("settings-") + SettingsTabs::rawValue(tab));
        }
    }
    void commandBar() {
        app->app->quickCompanion().show(false, false);
        look(QStringLiteral("commandbar"));
    }
    // A question typed into the bar and Return pressed, as a person asks; read once the development
    // service's streamed answer (a tool step, the text, a proposed task) has ended and shows whole.
    // The bar stays open (asked once per run; later calls show the answer again).
    void commandBarQuestion() {
        QuickCompanion& bar = app->app->quickCompanion();
        bar.show(false, false);
        ASSERT_TRUE(test::waitUntil([&] { return bar.bar() && bar.bar()->isVisible(); }));
        OruThread& thread = app->app->workspaceCompanion().activeThread();
        const QString question = QStringLiteral("What did Acme say about pricing?");
        const auto answered = [&] {
            if (thread.busy()) return false;
            for (const OruMessage& m : thread.messages())
                if (m.role == QLatin1String("assistant") && m.text.contains(question)) return true;
            return false;
        };
        if (!answered()) {
            QPlainTextEdit* editor = bar.bar()->composer()->editor();
            QTest::keyClicks(editor, question);
            ASSERT_EQ(app->app->workspaceCompanion().question(), question);
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(test::waitUntil(answered)) << "no whole answer to the question in the bar";
        }
        look(QStringLiteral("commandbar-answer"));
    }
    // The companion's panes the bar shows: search, the notifications inbox and the promises.
    void companionPanes() {
        WorkspaceCompanion& companion = app->app->workspaceCompanion();
        app->app->quickCompanion().show(false, false);
        // Search from the popover's "Search Pemmo", as a person goes: the bar's search field takes
        // what is typed.
        app->app->quickCompanion().dismiss(false, false);
        host->activate();
        ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown() && item->menuBarView(); }));
        auto* search = item->menuBarView()->findChild<PemmoButton*>(QStringLiteral("search"));
        ASSERT_NE(search, nullptr);
        QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
        QuickCompanion& bar = app->app->quickCompanion();
        ASSERT_TRUE(test::waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return bar.panel() && bar.panel()->isVisible() && focus && focus->window() == bar.panel();
        })) << "the search pane's field never took the keyboard";
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("acme"));
        EXPECT_EQ(companion.query(), QStringLiteral("acme")) << "what was typed after Search Pemmo went elsewhere";
        companion.setQuery(QString());
        for (const QString& pane : {QStringLiteral("search"), QStringLiteral("inbox"), QStringLiteral("promises")}) {
            companion.setPane(pane);
            look(QStringLiteral("commandbar-") + pane);
        }
        companion.setPane(std::nullopt);
        // Escape, as a person leaves the bar; the meeting panel waits while the bar holds its dock.
        app->app->quickCompanion().dismiss(false, false);
    }

    // A recording of the microphone and the meeting audio; the live session talks (its scripted
    // lines, suggestions and cues, quickened) and the host's prompt of the README arrives. The
    // panel is opened and each of its tabs read; "End & review" is clicked with the pointer, as
    // a person does, then the review's tabs and pages are read.
    void meetingPanel(bool fromPopover = false) {
        item->closePopover();
        auto* live = dev::LiveSessionModule::of(app->dev.service());
        ASSERT_NE(live, nullptr);
        live->scriptedTalk = true;
        live->scriptPace = 40ms;
        RecordingCoordinator& recorder = app->app->recording();
        using Kind = RecordingCoordinator::Phase::Kind;
        // The meeting is filmed: the meeting window on X11, what the person shared on Wayland.
        test::TourMeetingVideo video;
        if (const auto why = video.prepare(app->dev.service(), *app->app)) FAIL() << why->toStdString();
        if (fromPopover) {
            // As a person starts one: "Listen" in the popover's header.
            host->activate();
            ASSERT_TRUE(test::waitUntil([&] { return item->popover() && item->popover()->isVisible() && item->menuBarView(); }));
            auto* header = item->menuBarView()->findChild<MenuBarHeader*>();
            ASSERT_NE(header, nullptr);
            ASSERT_TRUE(test::waitUntil([&] { return header->listenButton()->isVisible() && header->listenButton()->isEnabled(); }));
            header->listenButton()->click();
        } else {
            recorder.startRecording(std::nullopt, std::nullopt);
        }
        ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == Kind::live; }))
            << recorder.phase().message().toStdString();
        const QJsonObject prompt{{QStringLiteral("type"), QStringLiteral("host_prompt")},
                                 {QStringLiteral("id"), QStringLiteral("p1")},
                                 {QStringLiteral("text"), QStringLiteral("Hi")}};
        ASSERT_TRUE(test::waitUntil([&] { return live->push(prompt) > 0; }));
        HUDController& hud = app->app->meetingPanelController();
        const auto hasCue = [&](const QString& part) {
            for (const HUDInbox::Item& item : hud.viewModel().inbox().items)
                if (item.id.contains(part)) return true;
            return false;
        };
        ASSERT_TRUE(test::waitUntil([&] { return hasCue(QStringLiteral("flare")) && hasCue(QStringLiteral("p1")); }));
        ASSERT_TRUE(test::waitUntil([&] { return hud.isVisible(); }));
        // On Wayland the expanded panel folds whenever the application loses the keyboard (the
        // stand-in for clicks elsewhere, which the compositor does not report), and the headless
        // compositor moves the keyboard as our windows open and close: the pass keeps it expanded,
        // as "Keep the panel expanded" does.
        if (onWayland()) hud.prefs().setPinned(true);
        hud.setExpanded(true);
        ASSERT_TRUE(test::waitUntil([&] { return hud.view() && hud.view()->isOpen(); }));
        look(QStringLiteral("panel"));
        if (onWayland()) expectFloats(hud.view()->window(), "the meeting panel");
        for (HUDView::Section section : HUDView::liveTabs()) {
            HUDSectionTab* tab = hud.view()->sectionTabs()->tab(section);
            if (!tab || !tab->isVisible()) continue;
            hud.view()->selectSection(section);
            look(QStringLiteral("panel-") + HUDViewModel::rawValue(section));
            if (switchOnPeople && section == HUDView::Section::people) {
                // The People tab is there only while recording: switched there, to dark and back.
                setDark(true);
                look(QStringLiteral("panel-people-switched"));
                setDark(false);
                look(QStringLiteral("panel-people-switched"));
            }
        }
        test::openHeadsUpFromItsBanner(hud, [this](const QString& stop) { look(stop); });
        // The opacity popover, from the panel's options menu; Esc closes it.
        std::unique_ptr<HUDOptionsMenu> options(hud.view()->makeOptionsMenu());
        options->find(L10n::string(QStringLiteral("Adjust opacity")))->trigger();
        ASSERT_TRUE(test::waitUntil([&] { return hud.view()->opacityPopover() && hud.view()->opacityPopover()->isVisible(); }));
        look(QStringLiteral("panel-opacity"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(hud.view()->opacityPopover(), &escape);
        ASSERT_TRUE(test::waitUntil([&] { return !hud.view()->showingOpacity(); }));

        endAndReview();
        ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == Kind::done; }))
            << recorder.phase().message().toStdString();
        if (const auto why = video.awaitAttached(*app->app, recorder.phase().summary()->id)) FAIL() << why->toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return hud.view() && hud.view()->isOpen(); }));
        // The review's overview is built once the saved recording's summary has come through (a
        // frame or so after the recording is done).
        ASSERT_TRUE(test::waitUntil([&] {
            for (QLabel* label : hud.view()->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == L10n::string(QStringLiteral("Meeting saved"))) return true;
            return false;
        }));
        for (HUDView::Section section : HUDView::reviewTabs()) {
            hud.view()->selectSection(section);
            look(QStringLiteral("review-") + HUDViewModel::rawValue(section));
        }
        hud.view()->selectSection(HUDView::Section::summary);
        for (HUDViewModel::ReviewPage page : {HUDViewModel::ReviewPage::notes, HUDViewModel::ReviewPage::nextSteps,
                                              HUDViewModel::ReviewPage::followup, HUDViewModel::ReviewPage::conversation}) {
            hud.viewModel().setReviewPage(page);
            look(QStringLiteral("review-") + HUDViewModel::rawValue(page));
        }
        hud.viewModel().setReviewPage(std::nullopt);
    }

    // "End & review" with the pointer: the first click shows "End now?" at once, in the armed
    // colours, and it stays through the meeting's per-second updates until its three seconds are
    // up on the panel's clock; the second click ends the recording.
    void endAndReview() {
        HUDController& hud = app->app->meetingPanelController();
        RecordingCoordinator& recorder = app->app->recording();
        HUDHeaderControls* controls = hud.view()->headerControls();
        ASSERT_NE(controls, nullptr);
        ArmedButton* end = controls->endButton();
        ASSERT_TRUE(end->isVisible());
        settle();
        // Its motion as a person without reduced motion sees it.
        ViewEnvironment::application().setReduceMotion(false);
        const auto clickEnd = [&] {
            // A headless compositor has no pointer: there the button is pressed as the keyboard
            // or an assistive tool presses it.
            if (onWayland()) {
                end->click();
                return true;
            }
            const QPoint at = end->mapToGlobal(end->rect().center());
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                      QStringLiteral("click"), QStringLiteral("1")});
            return test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }) && xdotool.exitCode() == 0;
        };
        ASSERT_TRUE(clickEnd());
        ASSERT_TRUE(test::waitUntil([&] { return end->isArmed(); })) << "one click on \"End & review\" did not arm it";
        EXPECT_EQ(end->text(), L10n::string(QStringLiteral("End now?")));
        // Armed means the destructive fill behind a white title: read on the painted pixels.
        const auto showsArmed = [&] {
            const QImage picture = end->grab().toImage();
            // Left of the symbol, where the fill shows however long the title is.
            const QColor fill = picture.pixelColor(picture.height() / 4, picture.height() / 2);
            return contrastRatio(fill, Qt::white) >= 3.0;
        };
        EXPECT_TRUE(test::waitUntil(showsArmed)) << "the armed state was not painted";
        // Two of the meeting's ticks later it is still armed, on the screen (and read then, its
        // motion over).
        const qint64 before = recorder.elapsed();
        ASSERT_TRUE(test::waitUntil([&] { return recorder.elapsed() >= before + 2; }));
        settle();
        look(QStringLiteral("panel-end-armed"));
        EXPECT_TRUE(end->isArmed() && end->isVisible() && showsArmed()) << "\"End now?\" went away with the meeting's updates";
        app->clock.advance(2900ms);
        settle();
        EXPECT_TRUE(end->isArmed()) << "\"End now?\" gone before its three seconds";
        app->clock.advance(200ms);
        ASSERT_TRUE(test::waitUntil([&] { return !end->isArmed(); }));
        // Back to the tour's still forms; then two clicks end the recording, the panel staying open
        // and its button where it was between them.
        ViewEnvironment::application().setReduceMotion(true);
        settle();
        ASSERT_TRUE(hud.expanded()) << "the meeting panel folded while \"End now?\" showed";
        ASSERT_EQ(hud.view()->headerControls()->endButton(), end) << "the panel built its controls again";
        ASSERT_TRUE(clickEnd());
        ASSERT_TRUE(test::waitUntil([&] { return end->isArmed(); })) << "a click on \"End & review\" did not arm it";
        settle();
        ASSERT_TRUE(clickEnd());
    }

    QWidget* topLevel(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) return w;
        return nullptr;
    }

    // The phone from a "tel:" link: the dial pad, a call that rings and is answered, the call
    // with its Oru tab, and the wrap-up after hanging up (left open).
    void phone() {
        app->app->events().openURLText(QStringLiteral("tel:+1-555-0100"));
        ASSERT_TRUE(test::waitUntil([&] { return topLevel("PemmoPhoneNative") && topLevel("PemmoPhoneNative")->isVisible(); }));
        PhoneController& dialer = app->app->dialer();
        ASSERT_TRUE(test::waitUntil([&] { return dialer.engine().ready() && dialer.engine().snapshot().statusLoaded; }));
        auto* view = topLevel("PemmoPhoneNative")->findChild<PhoneView*>();
        ASSERT_NE(view, nullptr);
        look(QStringLiteral("phone"));

        ASSERT_TRUE(test::waitUntil([&] {
            const auto pages = app->dev->connections(QStringLiteral("/dev/phone-page"));
            for (dev::ChannelConnection* page : pages)
                page->sendJson(QJsonObject{{QStringLiteral("simulate"), QStringLiteral("incoming")},
                                           {QStringLiteral("from"), QStringLiteral("+14155550100")},
                                           {QStringLiteral("name"), QStringLiteral("Dana Reyes")}});
            return !pages.isEmpty();
        }));
        ASSERT_TRUE(test::waitUntil([&] { return view->pane() == PhoneView::Pane::incoming && view->incomingView(); }));
        look(QStringLiteral("phone-incoming"));
        auto* answer = view->incomingView()->findChild<PemmoButton*>(QStringLiteral("answer"));
        ASSERT_NE(answer, nullptr);
        answer->click();
        ASSERT_TRUE(test::waitUntil([&] { return view->pane() == PhoneView::Pane::call &&
                                                 dialer.engine().snapshot().state == QLatin1String("in_call"); }));
        look(QStringLiteral("phone-call"));
        // The answered call is followed by its live session; the hang-up stays under the Oru tab.
        view->showTab(PhoneView::Tab::oru);
        ASSERT_TRUE(test::waitUntil([&] {
            return dialer.callLive() && dialer.callLive()->status().kind() == LiveSessionStatus::Kind::live;
        })) << "no live session follows the answered call";
        look(QStringLiteral("phone-oru"));
        ASSERT_TRUE(view->control(QStringLiteral("hangup"))->isVisibleTo(view)) << "no hang-up on the Oru tab";
        view->control(QStringLiteral("hangup"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return view->pane() == PhoneView::Pane::wrapUp && view->wrapUpView(); }));
        look(QStringLiteral("phone-wrapup"));
    }

    // Meet: home, "Meet now" into the lobby with the stage, "Join now" into the call.
    void meet() {
        app->app->routing().openMeet();
        ASSERT_TRUE(test::waitUntil([&] { return topLevel("PemmoMeet") && topLevel("PemmoMeet")->isVisible(); }));
        auto* root = topLevel("PemmoMeet")->findChild<MeetView*>();
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return root->home() != nullptr; }));
        look(QStringLiteral("meet"));
        // The teammate picker, as the home's teammates button opens it; it closes again.
        root->home()->setShowInvite(true);
        ASSERT_TRUE(test::waitUntil([&] { return root->home()->picker() && root->home()->picker()->isVisible(); }));
        // Pictured with its list, once the teammates have come.
        ASSERT_TRUE(test::waitUntil([&] {
            for (QLabel* label : root->home()->picker()->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == L10n::string(QStringLiteral("Loading teammates…"))) return false;
            return true;
        }));
        look(QStringLiteral("meet-invite"));
        root->home()->setShowInvite(false);
        ASSERT_TRUE(test::waitUntil([&] { return !root->home()->showInvite(); }));
        root->home()->titleField()->setText(QStringLiteral("Tour review"));
        root->home()->startButton()->click();
        MeetController& meet = app->app->meet();
        ASSERT_TRUE(test::waitUntil([&] { return root->lobby() && meet.engine().ready(); }));
        look(QStringLiteral("meet-lobby"));
        root->lobby()->joinButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return meet.phase().kind == MeetPhase::Kind::inCall && root->call(); }));
        look(QStringLiteral("meet-call"));
        // The call's rails, opened from their controls: the people from the people chip, the
        // captions from the toolbar, which swaps one rail for the other and closes its own.
        MeetCallView* call = root->call();
        auto* people = call->findChild<PemmoButton*>(QStringLiteral("peopleChip"));
        auto* captions = call->toolbar()->findChild<PemmoButton*>(QStringLiteral("captions"));
        ASSERT_NE(people, nullptr);
        ASSERT_NE(captions, nullptr);
        const auto railShown = [&](MeetCallView::Rail rail, QWidget* view) {
            return call->rail() == rail && view && view->isVisible();
        };
        people->click();
        ASSERT_TRUE(test::waitUntil([&] { return railShown(MeetCallView::Rail::people, call->peopleRail()); }));
        look(QStringLiteral("meet-people"));
        captions->click();
        ASSERT_TRUE(test::waitUntil([&] { return railShown(MeetCallView::Rail::captions, call->captionsRail()); }));
        look(QStringLiteral("meet-captions"));
        captions->click();
        ASSERT_TRUE(test::waitUntil([&] { return !call->rail(); }));
        // The leave confirmation over the stage, from the toolbar's Leave; Cancel keeps the Meet.
        call->toolbar()->findChild<PemmoButton*>(QStringLiteral("leave"))->click();
        auto* confirm = topLevel("PemmoMeet")->findChild<PemmoConfirmOverlay*>();
        ASSERT_TRUE(test::waitUntil([&] { return confirm && confirm->request() && confirm->card()->isVisible(); }));
        look(QStringLiteral("meet-leave"));
        confirm->cancelButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return !confirm->request() && !confirm->isVisible(); }));
    }
    void workspace() {
        ASSERT_TRUE(host->clickMenu(L10n::string(QStringLiteral("Open Pemmo Window")))) << "no \"Open Pemmo Window\" in the menu";
        ASSERT_TRUE(test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return true;
            return false;
        }));
        // Read once its page has loaded and shows its text.
        WebSessionHost& web = app->app->webSession();
        EXPECT_TRUE(test::waitUntil([&] {
            for (QWidget* view : web.views()) {
                if (!qobject_cast<QMainWindow*>(view->window()) || !view->isVisible()) continue;
                auto answer = std::make_shared<std::optional<QVariant>>();
                web.engine()->evaluate(view, QStringLiteral("document.readyState === 'complete' && !!document.body && document.body.innerText.trim().length > 0"),
                                       [answer](const QVariant& v) { *answer = v; });
                if (test::waitUntil([&] { return answer->has_value(); }, 2s) && answer->value().toBool()) return true;
            }
            return false;
        })) << "the workspace window's page did not load";
        look(QStringLiteral("workspace"));
    }
    void everything() {
        popover();
        settings();
        commandBar();
        companionPanes();
        commandBarQuestion();
        // The meeting panel waits while the bar holds its dock.
        app->app->quickCompanion().dismiss(false, false);
        meetingPanel();
        test::askOruInThePanel(*app, [this](const QString& stop) { look(stop); });
        workspace();
        meet();
        phone();
    }

    void expectNoFindings() {
        QStringList lines;
        for (const AppearanceFinding& f : findings) lines << f.describe();
        QFile report(QDir(tourOutDir()).filePath(run + QStringLiteral(".json")));
        if (report.open(QIODevice::WriteOnly)) report.write(QJsonDocument(findingsJson(findings)).toJson());
        EXPECT_TRUE(lines.isEmpty()) << lines.size() << " findings:\n" << lines.join(u'\n').toStdString();
    }

    std::unique_ptr<test::WindowManager> wm;
    std::unique_ptr<test::RootBackground> root;
    test::TrayWatcherThread tray;
    std::unique_ptr<test::TrayHostClient> host;
    std::unique_ptr<test::SignedInApp> app;
    std::unique_ptr<ApplicationAppearance> appearance;
    std::unique_ptr<StatusItemController> item;
    std::vector<AppearanceFinding> findings;
    QString run;
    bool switchOnPeople = false; // the live switch also while the meeting panel's People tab shows
};

TEST_F(DesktopTour, StartedLight) {
    // Run again under a German desktop (tests_desktop_tour_de), the longest of the languages, and
    // a French one (tests_desktop_tour_fr): their pictures and findings carry the language's code.
    const QString language = L10n::supportedLanguage(QLocale::system().uiLanguages());
    run = QStringLiteral("started-light") + (language == L10n::fallbackLanguage ? QString() : u'-' + language);
    start(false);
    test::KeyboardPassRig keys{*app, *item, *host, [this](const QString& stop) { look(stop); }};
    const QStringList keyProblems = test::keyboardPass(keys);
    EXPECT_TRUE(keyProblems.isEmpty()) << keyProblems.join(u'\n').toStdString();
    everything();
    test::reopenMinimizedWindows(*app, *item, *host);
    expectNoFindings();
}

TEST_F(DesktopTour, StartedDark) {
    run = QStringLiteral("started-dark");
    start(true);
    everything();
    expectNoFindings();
}

// The application on a Wayland compositor (headless sway): the popover, the command bar and the
// meeting panel float at their own sizes; a meeting started from the popover's "Listen" is
// recorded and saved. The web pages' windows are the X11 passes' (the web host's windows are
// embedded on X11 only).
TEST_F(DesktopTour, OnWayland) {
    run = QStringLiteral("wayland");
    test::TourScreenShare share;
    start(false);
    popover();
    expectFloats(item->popover(), "the popover");
    item->closePopover();
    settings();
    commandBar();
    expectFloats(app->app->quickCompanion().panel(), "the command bar");
    companionPanes();
    if (const auto why = share.grant(*app->app, [this](const QString& stop) { look(stop); })) FAIL() << why->toStdString();
    meetingPanel(true);
    expectNoFindings();
}

TEST_F(DesktopTour, SwitchedWithEverythingOpen) {
    run = QStringLiteral("switched");
    switchOnPeople = true;
    start(false);
    everything();
    test::switchLiveWithTheDayOpen(*app, *item, {[this](const QString& stop) { look(stop); }, [this](bool dark) { setDark(dark); }});
    // The windows still open are read as they are; the popover and the command bar, built and
    // hidden meanwhile, are opened again.
    setDark(true);
    look(QStringLiteral("all"));
    popover();
    commandBar();
    commandBarQuestion();
    setDark(false);
    look(QStringLiteral("all"));
    popover();
    commandBarQuestion();
    expectNoFindings();
}

} // namespace
} // namespace pemmo
