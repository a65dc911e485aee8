// The Pulse views in the application: the quick companion hands out the compact whisper and the
// work list, and opening a work item from elsewhere shows the bar on its Pulse view with the item.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseNativeWorkspace.h"
#include "pulse/views/PulseWhisper.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

TEST(PulseViewsWiring, TheBarShowsTheWorkListAndOpensAnItem) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    QuickCompanion& bar = app->quickCompanion();

    ASSERT_TRUE(bar.barHooks.pulseWorkspace && bar.barHooks.pulseWhisper);
    std::unique_ptr<QWidget> list(bar.barHooks.pulseWorkspace());
    EXPECT_TRUE(qobject_cast<PulseNativeWorkspace*>(list.get()));
    std::unique_ptr<QWidget> whisper(bar.barHooks.pulseWhisper({}));
    ASSERT_TRUE(qobject_cast<PulseWhisper*>(whisper.get()));
    EXPECT_TRUE(qobject_cast<PulseWhisper*>(whisper.get())->isCompact());

    app->routing().hooks.openPulseWork(QStringLiteral("work-email"));
    ASSERT_TRUE(test::waitUntil([&] {
        return app->pulse().selectedWork() && app->pulse().selectedWork()->id == QLatin1String("work-email");
    }));
    ASSERT_TRUE(bar.panel());
    EXPECT_TRUE(test::waitUntil([&] { return bar.panel()->findChild<PulseNativeWorkspace*>() != nullptr; }));
    bar.dismiss(false, false);
    list.reset();
    whisper.reset();
    app.reset();
}

} // namespace
} // namespace pemmo
