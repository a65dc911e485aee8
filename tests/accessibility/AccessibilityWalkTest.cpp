// What a screen reader finds in the signed-in application: the accessible tree of the popover
// (each tab), Settings (each page), the command bar, the meeting panel while recording (each tab,
// the transcript's lines among them) and the phone (its keypad, a ringing call and the call),
// read over the real accessibility bus (at-spi2, with pyatspi as screen readers use it) in the
// private session bus that scripts/test starts. Every shown focusable control must have a name and
// a role, every shown window a name, and every button, switch, tab and key an action that does
// what a click does; a switch toggled through its action applies its setting. While nothing
// changes the application raises no events, and while a meeting records it raises no name
// changes that change nothing.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>

#include "../app/SignedInApp.h"
#include "../capture/audio/AudioTestSupport.h"
#include "../x11/X11TestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/views/CallPanes.h"
#include "phone/views/PhoneView.h"
#include "panel/HUDTranscriptRow.h"
#include "panel/HUDTranscriptView.h"
#include "platform/UserDefaults.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickResultList.h"
#include "ui/ComposerField.h"
#include "ui/RoundControl.h"
#include "palette/PaletteRow.h"
#include "devservice/modules/LiveSession.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDSectionTabs.h"
#include "panel/HUDView.h"
#include "panel/HUDViewModel.h"
#include "popover/MenuBarTabBar.h"
#include "popover/MenuBarView.h"
#include "settings/SettingsTab.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const bool walkPulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

// The accessibility bridge looks for the accessibility bus as the application starts: start it
// first, as a desktop session does (the bus is activated on its first call).
const bool walkBusStarted = [] {
    QProcess::execute(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                                QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"),
                                                QStringLiteral("/org/a11y/bus"), QStringLiteral("--method"),
                                                QStringLiteral("org.a11y.Bus.GetAddress")});
    return true;
}();

// A screen reader's ear for one kind of event: each heard as "EVENT role 'name' detail".
class Listener {
public:
    explicit Listener(const QString& event) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-c"), QStringLiteral(R"(
import sys, pyatspi
def heard(e):
    if not e.type.startswith(sys.argv[1]):
        return
    try:
        print('EVENT', e.source.getRoleName(), repr(e.source.name), e.detail1, e.type, flush=True)
    except Exception as error:
        print('ERROR', error, flush=True)
# Registered for the whole family: the bridge sends what a listener's family asks for.
pyatspi.Registry.registerEventListener(heard, ':'.join(sys.argv[1].split(':')[:2]))
print('ready', flush=True)
pyatspi.Registry.start()
)"), event});
        QObject::connect(&process_, &QProcess::readyRead, [this] { out_ += process_.readAll(); });
    }
    ~Listener() {
        process_.kill();
        process_.waitForFinished(-1);
    }
    bool ready() {
        return test::waitUntil([&] { return out_.contains("ready") || process_.state() == QProcess::NotRunning; }, 60s) && out_.contains("ready");
    }
    bool heardSelected(const QString& name) const {
        return out_.contains(QStringLiteral("EVENT list item %1 1").arg(QStringLiteral("'") + name + QStringLiteral("'")).toUtf8());
    }
    // Whether an event came from an object of `role` named `name`.
    bool heardFrom(const QString& role, const QString& name) const {
        return out_.contains(QStringLiteral("EVENT %1 %2 ").arg(role, QStringLiteral("'") + name + QStringLiteral("'")).toUtf8());
    }
    // The events heard after the last event from the marker named `after` (none: from the start)
    // up to the first one from the marker named `until`, each "role 'name' detail type".
    QStringList between(const QString& after, const QString& until) const {
        QStringList lines;
        for (const QByteArray& line : out_.split('\n')) {
            if (!line.startsWith("EVENT ")) continue;
            const QString event = QString::fromUtf8(line.mid(6));
            if (!after.isEmpty() && event.contains(QStringLiteral("'") + after + QStringLiteral("'"))) {
                lines.clear();
                continue;
            }
            if (event.contains(QStringLiteral("'") + until + QStringLiteral("'"))) return lines;
            lines << event;
        }
        return lines;
    }
    QString output() const { return QString::fromUtf8(out_); }

private:
    QProcess process_;
    QByteArray out_;
};

class AccessibilityWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(wm.isRunning());
        ViewEnvironment::application().setReduceMotion(true);
        app = std::make_unique<test::SignedInApp>();
        ASSERT_TRUE(app->signIn());
        item = std::make_unique<StatusItemController>(*app->app);
        app->app->setStatusItem(item.get());
        // The popover shows itself a moment after signing in: let that pass, as for a person.
        app->clock.advance(1s);
        test::waitUntil([&] { return item->isPopoverShown(); });
        item->closePopover();
        ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); }, 60s)) << "the accessibility bridge did not start";
    }
    void TearDown() override {
        if (item && app) app->app->setStatusItem(nullptr);
        item.reset();
        app.reset();
        ViewEnvironment::application().setReduceMotion(false);
    }

    // Reads the whole tree over the bus; what it finds is kept under `stop`.
    void walk(const QString& stop) {
        test::SignedInApp::settle();
        QProcess walker;
        walker.setProcessChannelMode(QProcess::SeparateChannels);
        const QString script = QDir(qEnvironmentVariable("PEMMO_SOURCE_DIR")).filePath(QStringLiteral("tests/accessibility/atspi_walk.py"));
        // Debian's own interpreter: the accessibility bindings are its packages.
        walker.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), script, QString::number(QCoreApplication::applicationPid())});
        // The bridge answers from this thread's event loop: keep it running while the walker reads.
        ASSERT_TRUE(test::waitUntil([&] { return walker.state() == QProcess::NotRunning; }, 120s)) << "the walk did not end";
        bool done = false;
        for (const QByteArray& line : walker.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty()) continue;
            if (o.contains(QStringLiteral("done"))) {
                done = o.value(QStringLiteral("found")).toBool() && o.value(QStringLiteral("done")).toInt() > 0;
                std::cout << "walk " << stop.toStdString() << ": " << o.value(QStringLiteral("done")).toInt() << " objects" << std::endl;
            } else if (o.contains(QStringLiteral("error"))) {
                std::cout << "walk " << stop.toStdString() << ": " << line.toStdString() << std::endl;
            } else {
                findings << stop + QStringLiteral(": ") + o.value(QStringLiteral("path")).toString();
            }
        }
        EXPECT_TRUE(done) << stop.toStdString() << ": the walker did not find the application\n"
                          << walker.readAllStandardError().toStdString();
    }

    // Runs a reader's action on the first shown object of `role` named `name` (an empty action
    // only looks for it): whether it was found and whether the action ran.
    std::pair<bool, bool> act(const QString& role, const QString& name, const QString& action) {
        QProcess walker;
        walker.setProcessChannelMode(QProcess::SeparateChannels);
        const QString script = QDir(qEnvironmentVariable("PEMMO_SOURCE_DIR")).filePath(QStringLiteral("tests/accessibility/atspi_walk.py"));
        walker.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), script, QString::number(QCoreApplication::applicationPid()),
                                                          QString(), QStringLiteral("--act"), role, name, action});
        if (!test::waitUntil([&] { return walker.state() == QProcess::NotRunning; }, 120s)) return {false, false};
        for (const QByteArray& line : walker.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QStringLiteral("acted")))
                return {o.value(QStringLiteral("found")).toBool(), o.value(QStringLiteral("acted")).toBool()};
        }
        return {false, false};
    }

    // What a reader hears while nothing changes but the clock: a second at a time, `seconds`
    // times, between two markers (a name set on a widget of the test's own), so that every event
    // of those seconds has arrived when the second marker has.
    QStringList heardOverSeconds(Listener& listener, int seconds, const std::function<void()>& alsoEachSecond = {}) {
        // What the last step started (a window's first refresh) settles first.
        for (int i = 0; i < 2; ++i) {
            app->clock.advance(1s);
            test::SignedInApp::settle();
        }
        QWidget marker;
        int round = 0;
        const auto mark = [&] { marker.setAccessibleName(QStringLiteral("walk marker %1").arg(++round)); };
        // The bridge learns of a new listener a little later: mark until one is heard.
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, mark);
        mark();
        again.start(250);
        EXPECT_TRUE(test::waitUntil([&] { return listener.output().contains(QStringLiteral("'walk marker %1'").arg(round).toUtf8()); }, 60s))
            << listener.output().toStdString();
        again.stop();
        const QString first = QStringLiteral("walk marker %1").arg(round);
        for (int i = 0; i < seconds; ++i) {
            app->clock.advance(1s);
            if (alsoEachSecond) alsoEachSecond();
            test::SignedInApp::settle();
        }
        mark();
        const QString last = QStringLiteral("walk marker %1").arg(round);
        EXPECT_TRUE(test::waitUntil([&] { return listener.output().contains((QStringLiteral("'") + last + QStringLiteral("'")).toUtf8()); }, 60s));
        return listener.between(first, last);
    }

    test::WindowManager wm;
    std::unique_ptr<test::SignedInApp> app;
    std::unique_ptr<StatusItemController> item;
    QStringList findings;
};

TEST_F(AccessibilityWalk, EveryReachableControlHasANameAndARole) {
    // The popover, tab by tab.
    item->showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown() && item->menuBarView(); }));
    MenuBarView* view = item->menuBarView();
    for (const QString& tab : view->tabBar()->ids()) {
        view->selectTab(tab);
        walk(QStringLiteral("popover ") + tab);
    }
    // At rest nothing is said: no event in three seconds of the open popover.
    {
        view->selectTab(view->tabBar()->ids().first());
        Listener listener(QStringLiteral("object"));
        ASSERT_TRUE(listener.ready()) << listener.output().toStdString();
        const QStringList heard = heardOverSeconds(listener, 3);
        EXPECT_TRUE(heard.isEmpty()) << "at rest: " << heard.join(u'\n').toStdString();
    }
    item->closePopover();

    // Settings, page by page.
    for (SettingsTab tab : SettingsTabs::all()) {
        app->app->routing().openSettings(SettingsTabs::rawValue(tab));
        ASSERT_TRUE(test::waitUntil([&] { return app->app->routing().settingsWindow() && app->app->routing().settingsWindow()->isVisible(); }));
        walk(QStringLiteral("settings ") + SettingsTabs::rawValue(tab));
        // A switch toggled by a reader (switch access, voice control) applies its setting.
        if (tab == SettingsTab::general) {
            const QString dockKey = QStringLiteral("pemmo.dock.whileWindowOpen");
            const bool before = app->defaults->boolean(dockKey).value_or(true);
            const QString name = L10n::string(QStringLiteral("Show Pemmo in the Dock while a window is open"));
            for (const bool expected : {!before, before}) {
                EXPECT_EQ(act(QString(), name, QStringLiteral("Toggle")), std::make_pair(true, true));
                EXPECT_TRUE(test::waitUntil([&] { return app->defaults->boolean(dockKey).value_or(true) == expected; }))
                    << "the toggle action did not apply the setting";
            }
        }
    }
    app->app->routing().settingsWindow()->close();

    // The command bar.
    QuickCompanion& bar = app->app->quickCompanion();
    bar.show(false, false);
    ASSERT_TRUE(test::waitUntil([&] { return bar.bar() && bar.bar()->isVisible(); }));
    walk(QStringLiteral("command bar"));
    // ↓ in the line moves through the results: the reader hears each newly selected row.
    {
        Listener listener(QStringLiteral("object:state-changed:selected"));
        ASSERT_TRUE(listener.ready()) << listener.output().toStdString();
        QuickResultList* results = bar.bar()->findChild<QuickResultList*>();
        ASSERT_NE(results, nullptr);
        QWidget* line = bar.bar()->composer()->editor();
        ASSERT_TRUE(test::waitUntil([&] { return results->findChildren<QuickResultRow*>().size() >= 2; })) << "no results to move through";
        const QList<QuickResultRow*> rows = results->findChildren<QuickResultRow*>();
        // The bridge learns of a new listener from the registry a little later: ↓ and ↑ by turns
        // until one move is heard, each naming the row it selected.
        QStringList selected; // every row the moves have selected
        bool down = true;
        const auto move = [&] {
            QTest::keyClick(line, down ? Qt::Key_Down : Qt::Key_Up);
            down = !down;
        };
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, move);
        const int first = results->highlighted();
        move();
        again.start(250);
        const auto heard = [&] {
            for (QuickResultRow* row : rows)
                if (row->emphasized() && results->highlighted() != first && !selected.contains(row->row().title))
                    selected << row->row().title;
            for (const QString& title : selected)
                if (listener.heardSelected(title)) return true;
            return false;
        };
        EXPECT_TRUE(test::waitUntil(heard, 60s)) << "no selection event for " << selected.join(u',').toStdString() << ":\n"
                                                 << listener.output().toStdString();
    }
    bar.dismiss(false, false);

    // The meeting panel while a meeting records, tab by tab.
    RecordingCoordinator& recorder = app->app->recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == Kind::live; })) << recorder.phase().message().toStdString();
    HUDController& hud = app->app->meetingPanelController();
    ASSERT_TRUE(test::waitUntil([&] { return hud.isVisible(); }));
    hud.setExpanded(true);
    ASSERT_TRUE(test::waitUntil([&] { return hud.view() && hud.view()->isOpen(); }));
    // A line said in the meeting, read out once it is final and read as a line of the list.
    hud.view()->selectSection(HUDViewModel::Section::transcript);
    ASSERT_TRUE(test::waitUntil([&] { return hud.view()->findChild<HUDTranscriptView*>() && hud.view()->findChild<HUDTranscriptView*>()->isVisible(); }));
    {
        Listener announcements(QStringLiteral("object:state-changed:showing"));
        ASSERT_TRUE(announcements.ready()) << announcements.output().toStdString();
        auto* live = dev::LiveSessionModule::of(app->dev.service());
        const auto line = [](int n) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("live_transcript")}, {QStringLiteral("result_id"), QStringLiteral("walk%1").arg(n)},
                               {QStringLiteral("speaker"), QStringLiteral("Guest")}, {QStringLiteral("source"), QStringLiteral("meeting")},
                               {QStringLiteral("text"), QStringLiteral("Line %1 of the walk: the budget is approved").arg(n)},
                               {QStringLiteral("start_ms"), 1000 * n}, {QStringLiteral("end_ms"), 1000 * n + 900}, {QStringLiteral("is_partial"), false}};
        };
        // The reader's bridge learns of the listener a little later: lines until one is heard.
        int n = 0;
        const auto said = [&] {
            HUDTranscriptView* transcript = hud.view()->findChild<HUDTranscriptView*>();
            TranscriptRow* row = transcript ? transcript->row(QStringLiteral("walk%1").arg(n)) : nullptr;
            return row && announcements.heardFrom(QStringLiteral("notification"), row->accessibleName());
        };
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] { live->push(line(++n)); });
        ASSERT_TRUE(test::waitUntil([&] { return live->push(line(++n)) > 0; }));
        again.start(500);
        EXPECT_TRUE(test::waitUntil(said, 60s)) << "no line read out:\n" << announcements.output().toStdString();
        again.stop();
        TranscriptRow* row = hud.view()->findChild<HUDTranscriptView*>()->row(QStringLiteral("walk%1").arg(n));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->accessibleName().contains(QStringLiteral("Guest")) && row->accessibleName().contains(QStringLiteral("the budget is approved")))
            << row->accessibleName().toStdString();
        test::SignedInApp::settle();
        EXPECT_EQ(act(QStringLiteral("list item"), row->accessibleName(), QString()).first, true) << "the line is not in the tree";
    }
    for (HUDView::Section section : HUDView::liveTabs()) {
        HUDSectionTab* tab = hud.view()->sectionTabs()->tab(section);
        if (!tab || !tab->isVisible()) continue;
        hud.view()->selectSection(section);
        walk(QStringLiteral("meeting panel ") + HUDViewModel::rawValue(section));
    }
    // While it records, the panel and the popover say only what changed: no name set again to
    // what it was.
    item->showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return item->isPopoverShown(); }));
    {
        Listener listener(QStringLiteral("object:property-change"));
        ASSERT_TRUE(listener.ready()) << listener.output().toStdString();
        // Each second the views that show the recording refresh, whether or not what they show
        // moved: here nothing but the clock does.
        const QStringList heard = heardOverSeconds(listener, 3, [&] { Q_EMIT recorder.changed(); });
        QStringList repeated;
        for (const QString& event : heard)
            if (heard.count(event) > 1 && !repeated.contains(event)) repeated << event;
        EXPECT_TRUE(repeated.isEmpty()) << "set again unchanged while recording:\n" << repeated.join(u'\n').toStdString()
                                        << "\nall:\n" << heard.join(u'\n').toStdString();
        std::cout << "properties changed while recording: " << heard.size() << " in 3 s" << std::endl;
    }
    item->closePopover();
    recorder.stop();
    test::waitUntil([&] { return recorder.phase().kind() == Kind::done; });

    // The phone: its keypad, a ringing call and the call.
    app->app->handleURL(QUrl(QStringLiteral("tel:+14155550100")));
    PhoneView* phone = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PemmoPhoneNative") && w->isVisible()) phone = w->findChild<PhoneView*>();
        return phone != nullptr;
    }));
    walk(QStringLiteral("phone dial pad"));
    // A key pressed by a reader types its digit, as a tap does.
    const QString before = phone->dialField()->text();
    EXPECT_EQ(act(QStringLiteral("push button"), L10n::format(L10n::string(QStringLiteral("Key %@")), {QStringLiteral("5")}), QStringLiteral("Press")),
              std::make_pair(true, true));
    EXPECT_TRUE(test::waitUntil([&] { return phone->dialField()->text() != before; })) << "the key's press typed nothing";
    ASSERT_TRUE(test::waitUntil([&] { return app->app->dialer().engine().ready(); }, 90s));
    QNetworkAccessManager network;
    QNetworkRequest ring(app->dev.restBase().resolved(QUrl(QStringLiteral("/dev/phone/incoming"))));
    ring.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> rang(network.post(ring, QByteArray(R"({"from": "+14155550199", "name": "Sam Lee"})")));
    ASSERT_TRUE(test::waitUntil([&] { return phone->pane() == PhoneView::Pane::incoming && phone->incomingView(); }, 60s));
    walk(QStringLiteral("phone ringing"));
    phone->incomingView()->answer();
    ASSERT_TRUE(test::waitUntil([&] { return phone->pane() == PhoneView::Pane::call && phone->callPane(); }, 60s));
    walk(QStringLiteral("phone call"));
    if (RoundControl* hangup = phone->control(QStringLiteral("hangup"))) hangup->click();

    findings.removeDuplicates();
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " unnamed:\n" << findings.join(u'\n').toStdString();
}

} // namespace
} // namespace pemmo
