// The status item on a real panel: xfce4-panel's status area (a status-notifier host that reads
// symbolic icons through GTK), its theme switched live through an XSETTINGS manager (xsettingsd),
// restarted, and moved from the screen's bottom to its top. The mark is read from the screen's
// pixels against the panel around it; the popover opens at the icon the pointer clicked.
// Its own program with a session bus of its own (the panel's status-notifier watcher would take
// every other test's tray icon) on the test display, which it takes alone (label x11).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include "../x11/X11TestSupport.h"
#include "PanelReading.h"
#include "StatusItemRig.h"
#include "app/AppState.h"
#include "app/DesktopIdentity.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/AppearanceAudit.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::PanelReading;
using test::isDarkColour;
using test::keepPanelPicture;
using test::readPanelPicture;

constexpr auto kBottom = "p=10;x=0;y=0";
constexpr auto kTop = "p=6;x=0;y=0";
constexpr int kPanelHeight = 30;

// An XSETTINGS manager publishing one theme name, switched live as a desktop's settings do.
class XSettings {
public:
    explicit XSettings(const QString& theme) {
        setTheme(theme, false);
        process_.start(QStringLiteral("xsettingsd"), {QStringLiteral("-c"), file()});
    }
    ~XSettings() {
        process_.terminate();
        process_.waitForFinished();
    }
    bool started() { return process_.waitForStarted(); }
    void setTheme(const QString& theme, bool announce = true) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("Net/ThemeName \"%1\"\n").arg(theme).toUtf8());
        f.close();
        if (announce) ::kill(pid_t(process_.processId()), SIGHUP); // xsettingsd reads its file again
    }

private:
    QString file() const { return dir_.filePath(QStringLiteral("xsettingsd.conf")); }
    QTemporaryDir dir_;
    QProcess process_;
};

// xfce4-panel with one panel across the screen holding only its status area, its settings in a
// folder of its own (read by a settings daemon of its own), at `position`.
class XfcePanel {
public:
    explicit XfcePanel(const QString& dataHome) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env_.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        const QString folder = dir_.filePath(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml"));
        QDir().mkpath(folder);
        QFile config(folder + QStringLiteral("/xfce4-panel.xml"));
        if (config.open(QIODevice::WriteOnly))
            config.write(QStringLiteral(
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
                             " <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
                             " <property name=\"panels\" type=\"array\">\n"
                             "  <value type=\"int\" value=\"1\"/>\n"
                             "  <property name=\"panel-1\" type=\"empty\">\n"
                             "   <property name=\"position\" type=\"string\" value=\"%1\"/>\n"
                             "   <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
                             "   <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
                             "   <property name=\"size\" type=\"uint\" value=\"%2\"/>\n"
                             "   <property name=\"plugin-ids\" type=\"array\"><value type=\"int\" value=\"1\"/></property>\n"
                             "  </property>\n"
                             " </property>\n"
                             " <property name=\"plugins\" type=\"empty\">\n"
                             "  <property name=\"plugin-1\" type=\"string\" value=\"systray\"/>\n"
                             " </property>\n"
                             "</channel>\n")
                             .arg(QLatin1String(kBottom))
                             .arg(kPanelHeight)
                             .toUtf8());
        config.close();
        for (const QString& candidate : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString daemon = QStringLiteral("/usr/lib/%1/xfce4/xfconf/xfconfd").arg(candidate);
            if (QFile::exists(daemon)) daemon_.setProgram(daemon);
        }
        daemon_.setProcessEnvironment(env_);
        daemon_.start();
        panel_.setProcessEnvironment(env_);
        panel_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        panel_.start(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")});
    }
    ~XfcePanel() {
        run({QStringLiteral("--quit")});
        if (!panel_.waitForFinished(10000)) panel_.kill();
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    bool started() { return daemon_.waitForStarted() && panel_.waitForStarted(); }
    // `xfce4-panel -r`: the running panel restarts itself, its status area made anew.
    bool restart() { return run({QStringLiteral("--restart")}); }
    bool moveTo(const char* position) {
        QProcess query;
        query.setProcessEnvironment(env_);
        query.start(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-panel"), QStringLiteral("-p"),
                                                     QStringLiteral("/panels/panel-1/position"), QStringLiteral("-s"),
                                                     QString::fromLatin1(position)});
        return query.waitForFinished(30000) && query.exitCode() == 0;
    }

private:
    bool run(const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(env_);
        command.start(QStringLiteral("xfce4-panel"), arguments);
        return command.waitForFinished(30000) && command.exitCode() == 0;
    }
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QProcess daemon_;
    QProcess panel_;
};

// The panel across the screen's bottom or top edge.
QRect panelRect(bool top) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return top ? QRect(screen.left(), screen.top(), screen.width(), kPanelHeight + 1)
               : QRect(screen.left(), screen.bottom() - kPanelHeight, screen.width(), kPanelHeight + 1);
}

PanelReading readPanel(const QRect& area) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return readPanelPicture(image, area.topLeft());
}

// Waits until the panel at `area` has the darkness asked for and shows a readable mark other than
// `before` (the host has drawn what it was last given); what it last read.
PanelReading readableMark(const QRect& area, bool dark, const QImage& before) {
    PanelReading last;
    test::waitUntil([&] {
        last = readPanel(area);
        return isDarkColour(last.background) == dark && last.markContrast >= 3.0 && last.picture != before;
    }, 60s);
    return last;
}

TEST(XfcePanel, TheMarkStaysReadableAndThePopoverOpensAtTheIcon) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.isRunning());
    // The marks where a host looks them up by name, as the application's first start puts them.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_EQ(DesktopIdentity::installIconsIfNone().size(), 3);

    XSettings settings(QStringLiteral("Adwaita"));
    ASSERT_TRUE(settings.started()) << "xsettingsd is missing (scripts/setup installs it)";
    XfcePanel panel(data.path());
    ASSERT_TRUE(panel.started()) << "xfce4-panel is missing (scripts/setup installs it)";
    ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 60s)) << "no status area";

    test::StatusItemRig rig;
    StatusItemController& item = *rig.item;

    const QRect bottom = panelRect(false);
    QImage shown;
    const auto everyLook = [&](const char* when, bool dark) {
        test::readEveryLook(item, when, dark, shown, QStringLiteral("xfce-panel"),
                            [&](bool darkPanel, const QImage& before) { return readableMark(bottom, darkPanel, before); });
    };
    everyLook("light theme", false);
    settings.setTheme(QStringLiteral("HighContrastInverse")); // a dark theme GTK has built in
    everyLook("after a live switch to dark", true);
    settings.setTheme(QStringLiteral("Adwaita"));
    everyLook("after a live switch back to light", false);
    settings.setTheme(QStringLiteral("HighContrastInverse"));
    ASSERT_TRUE(panel.restart());
    everyLook("after a panel restart in dark", true);

    // A click on the icon in the bottom panel: the host says only that it was activated, so the
    // popover opens above the panel at the pointer.
    item.setSignedIn(true);
    item.setUnread(0);
    const auto clickIcon = [&](const QRect& area) {
        const PanelReading reading = readableMark(area, true, QImage());
        keepPanelPicture(reading, QStringLiteral("xfce-panel"), area.top() == 0 ? QStringLiteral("top") : QStringLiteral("bottom"));
        EXPECT_FALSE(reading.icon.isEmpty());
        const QPoint at = reading.icon.center();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                      QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(test::waitUntil([&] { return item.isPopoverShown(); }, 60s));
        return at;
    };
    const QPoint below = clickIcon(bottom);
    const QRect fromBottom = item.popover()->geometry();
    EXPECT_LT(fromBottom.bottom(), bottom.top()) << "popover at " << fromBottom.y() << ", panel at " << bottom.y();
    EXPECT_GT(fromBottom.bottom(), bottom.top() - 8);
    EXPECT_TRUE(fromBottom.left() <= below.x() && below.x() <= fromBottom.right()) << fromBottom.x() << " for " << below.x();
    item.closePopover();

    // The panel moved to the top: the popover opens below it.
    ASSERT_TRUE(panel.moveTo(kTop));
    const QRect top = panelRect(true);
    const QPoint above = clickIcon(top);
    const QRect fromTop = item.popover()->geometry();
    EXPECT_GT(fromTop.top(), top.bottom()) << "popover at " << fromTop.y();
    EXPECT_LT(fromTop.top(), top.bottom() + 8);
    EXPECT_TRUE(fromTop.left() <= above.x() && above.x() <= fromTop.right());
    item.closePopover();
}

} // namespace
} // namespace pemmo
