// The desktop tour: the signed-in application on the test display (Xvfb, openbox) against the
// development service, its native controls themed as the program themes them, each surface reached
// the way a person reaches it (the status item, the popover's tabs, the settings pages, the
// command bar, a "tel:" link for the phone window), and every window it shows read like a person
// reads it (ui/AppearanceAudit): started light, started dark, and switched light → dark → light
// with everything open. Each window's picture is saved under the build folder (tour/).
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "../app/SignedInApp.h"
#include "../x11/X11TestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/ApplicationEvents.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "commandbar/views/QuickCompanion.h"
#include "companion/popover/MenuBarState.h"
#include "companion/popover/MenuBarTabBar.h"
#include "companion/popover/MenuBarView.h"
#include "settings/SettingsTab.h"
#include "ui/AppearanceAudit.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// Findings that belong to work still open elsewhere, each with why it stands. Matched on the
// window and a part of the widget's path.
struct KnownFinding {
    const char* kind;
    const char* window;
    const char* widget;
    const char* why;
};
const KnownFinding kKnownFindings[] = {
    {nullptr, nullptr, nullptr, nullptr}, // none at present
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
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(wm.isRunning());
    }
    void TearDown() override {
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
        ASSERT_TRUE(app->signIn());
        item = std::make_unique<StatusItemController>(*app->app);
        app->app->setStatusItem(item.get());
    }

    void setDark(bool dark) {
        ViewEnvironment::application().setDesktopAppearance(dark ? Appearance::Dark : Appearance::Light);
        test::SignedInApp::settle();
    }

    // Waits until every shown window is on the screen, then lets posted layouts run.
    static void settle() {
        test::waitUntil([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowHandle() && !w->windowHandle()->isExposed()) return false;
            return true;
        }, 20s);
        test::SignedInApp::settle();
    }

    // Audits every shown window, saves its picture, keeps what is not known.
    void look(const QString& stop) {
        settle();
        const bool dark = ViewEnvironment::application().isDark();
        const QString label = run + u'-' + stop + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
            AppearanceAuditResult result = auditWindow(w, dark);
            if (!result.findings.empty()) {
                // A switch restyles and lays out over several turns of the loop: what still stands
                // once they have run is a finding, not a frame in between.
                settle();
                result = auditWindow(w, dark);
            }
            const QString name = QString::fromLatin1(w->metaObject()->className()).section(QStringLiteral("::"), -1);
            result.picture.save(QDir(tourOutDir()).filePath(label + u'-' + name + QStringLiteral(".png")));
            for (AppearanceFinding& f : result.findings) {
                if (tourIsKnown(f)) continue;
                f.window = label + u' ' + f.window;
                findings.push_back(f);
            }
        }
    }

    // The surfaces, in the order a person meets them.
    void popover() {
        item->click();
        ASSERT_TRUE(test::waitUntil([&] { return item->popover() && item->popover()->isVisible(); }));
        MenuBarView* view = item->menuBarView();
        ASSERT_NE(view, nullptr);
        for (const QString& tab : view->tabBar()->ids()) {
            view->selectTab(tab);
            look(QStringLiteral("popover-") + tab);
        }
        view->state().setInboxMode(QStringLiteral("work"));
        look(QStringLiteral("popover-Inbox-work"));
        view->state().setInboxMode(QStringLiteral("updates"));
    }
    void settings() {
        for (SettingsTab tab : SettingsTabs::all()) {
            app->app->routing().openSettings(SettingsTabs::rawValue(tab));
            ASSERT_TRUE(test::waitUntil([&] { return app->app->routing().settingsWindow() &&
                                                     app->app->routing().settingsWindow()->isVisible(); }));
            look(QStringLiteral("settings-") + SettingsTabs::rawValue(tab));
        }
    }
    void commandBar() {
        app->app->quickCompanion().show(false, false);
        look(QStringLiteral("commandbar"));
    }
    void phone() {
        app->app->events().openURLText(QStringLiteral("tel:+1-555-0100"));
        look(QStringLiteral("phone"));
    }
    void meet() {
        app->app->routing().openMeet();
        look(QStringLiteral("meet"));
    }
    void workspace() {
        app->app->routing().openMainWindow();
        look(QStringLiteral("workspace"));
    }
    void everything() {
        popover();
        settings();
        commandBar();
        phone();
        meet();
        workspace();
    }

    void expectNoFindings() {
        QStringList lines;
        for (const AppearanceFinding& f : findings) lines << f.describe();
        QFile report(QDir(tourOutDir()).filePath(run + QStringLiteral(".json")));
        if (report.open(QIODevice::WriteOnly)) report.write(QJsonDocument(findingsJson(findings)).toJson());
        EXPECT_TRUE(lines.isEmpty()) << lines.size() << " findings:\n" << lines.join(u'\n').toStdString();
    }

    test::WindowManager wm;
    std::unique_ptr<test::SignedInApp> app;
    std::unique_ptr<ApplicationAppearance> appearance;
    std::unique_ptr<StatusItemController> item;
    std::vector<AppearanceFinding> findings;
    QString run;
};

TEST_F(DesktopTour, StartedLight) {
    run = QStringLiteral("started-light");
    start(false);
    everything();
    expectNoFindings();
}

TEST_F(DesktopTour, StartedDark) {
    run = QStringLiteral("started-dark");
    start(true);
    everything();
    expectNoFindings();
}

TEST_F(DesktopTour, SwitchedWithEverythingOpen) {
    run = QStringLiteral("switched");
    start(false);
    everything();
    // The windows still open are read as they are; the popover and the command bar, built and
    // hidden meanwhile, are opened again.
    setDark(true);
    look(QStringLiteral("all"));
    popover();
    commandBar();
    setDark(false);
    look(QStringLiteral("all"));
    popover();
    expectNoFindings();
}

} // namespace
} // namespace pemmo
