// The window the user came from when the status popover opens, on the test display with openbox:
// another program's active window becomes the bar's window to give the focus back to; a window
// of ours leaves the one remembered before.
#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "app/RecordRoutes.h"
#include "commandbar/QuickCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/x11/FloatingWindows.h"
#include "support/TestSupport.h"
#include "x11/X11TestSupport.h"

namespace pemmo {
namespace {

using namespace test;

TEST(SourceWindowDesktop, AnotherProgramsWindowIsRememberedAndOursIsNot) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    WindowManager wm;
    ASSERT_TRUE(wm.isRunning());
    TestWindows other(QStringLiteral("notes-app"), {{QStringLiteral("Notes")}});
    ASSERT_TRUE(other.isReady());
    const quint32 otherId = other.windowIds().first();
    ASSERT_TRUE(windowIsManaged(otherId, std::chrono::seconds(5)));
    EXPECT_EQ(windowProcessId(otherId), std::optional<qint64>(other.pid()));

    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(environmentFor(dev), store, *defaults, Clock::system());
    QuickCompanion& bar = app->quickCompanion();

    activateWindowId(otherId);
    ASSERT_TRUE(focusSettlesOn(otherId));
    app->recordRoutes().rememberSourceApp();
    EXPECT_EQ(bar.sourceWindow(), std::optional<quint32>(otherId));

    QWidget ours;
    ours.setWindowTitle(QStringLiteral("ours"));
    ours.resize(200, 100);
    ours.show();
    const quint32 oursId = static_cast<quint32>(ours.winId());
    ASSERT_TRUE(windowIsManaged(oursId, std::chrono::seconds(5)));
    activateWindowId(oursId);
    ASSERT_TRUE(focusSettlesOn(oursId));
    app->recordRoutes().rememberSourceApp();
    EXPECT_EQ(bar.sourceWindow(), std::optional<quint32>(otherId));
    app.reset();
}

} // namespace
} // namespace pemmo
