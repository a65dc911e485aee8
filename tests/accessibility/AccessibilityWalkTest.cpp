// What a screen reader finds in the signed-in application: the accessible tree of the popover
// (each tab), Settings (each page), the command bar and the meeting panel while recording (each
// tab), read over the real accessibility bus (at-spi2, with pyatspi as screen readers use it) in
// the private session bus that scripts/test starts. Every shown focusable control must have a
// name and a role, and every shown window a name.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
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
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickResultList.h"
#include "ui/ComposerField.h"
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
        print('EVENT', e.source.getRoleName(), repr(e.source.name), e.detail1, flush=True)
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
    item->closePopover();

    // Settings, page by page.
    for (SettingsTab tab : SettingsTabs::all()) {
        app->app->routing().openSettings(SettingsTabs::rawValue(tab));
        ASSERT_TRUE(test::waitUntil([&] { return app->app->routing().settingsWindow() && app->app->routing().settingsWindow()->isVisible(); }));
        walk(QStringLiteral("settings ") + SettingsTabs::rawValue(tab));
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
    for (HUDView::Section section : HUDView::liveTabs()) {
        HUDSectionTab* tab = hud.view()->sectionTabs()->tab(section);
        if (!tab || !tab->isVisible()) continue;
        hud.view()->selectSection(section);
        walk(QStringLiteral("meeting panel ") + HUDViewModel::rawValue(section));
    }
    recorder.stop();
    test::waitUntil([&] { return recorder.phase().kind() == Kind::done; });

    findings.removeDuplicates();
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " unnamed:\n" << findings.join(u'\n').toStdString();
}

} // namespace
} // namespace pemmo
