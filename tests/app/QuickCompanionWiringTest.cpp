// The command bar in the application state: made on first use by the assistant shortcut, shown
// only while signed in, and toggled by the shortcut once it has wrapped its handler.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppState.h"
#include "app/ShellControls.h"
#include "commandbar/views/QuickCompanion.h"
#include "commandbar/views/QuickCompanionPanel.h"
#include "companion/views/CompanionPane.h"
#include "app/AppRouting.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/HotKeys.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

TEST(QuickCompanionWiring, TheShortcutMakesShowsAndTogglesTheBar) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    CompanionShortcut& shortcut = app->controls().companionShortcut();

    // Signed out: the bar is made but not shown.
    shortcut.onOpen();
    QuickCompanion& bar = app->quickCompanion();
    EXPECT_FALSE(bar.panel() && bar.panel()->isVisible());

    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    QCoreApplication::processEvents(); // the shortcut's handler is wrapped on the next turn
    shortcut.onOpen();
    ASSERT_TRUE(bar.panel());
    EXPECT_TRUE(bar.panel()->isVisible());
    EXPECT_TRUE(bar.occupiesDock());
    EXPECT_EQ(&app->quickCompanion(), &bar); // one for the run

    // Offscreen the shown bar is the active window: the shortcut closes it.
    if (bar.panel()->isActiveWindow()) {
        shortcut.onOpen();
        EXPECT_TRUE(bar.dismissing() || !bar.panel()->isVisible());
    }
    bar.dismiss(false, false);
    app.reset();
}

TEST(QuickCompanionWiring, ThePanesLinksLeaveOnlyAsWebOrMailAddresses) {
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    QStringList opened;
    app->routing().hooks.openInBrowser = [&](const QUrl& url) { opened << url.toString(); };
    app->controls().companionShortcut().onOpen();
    QuickCompanion& bar = app->quickCompanion();
    ASSERT_TRUE(bar.barHooks.companionPane);
    std::unique_ptr<QWidget> pane(bar.barHooks.companionPane(false));
    auto* companion = qobject_cast<CompanionPane*>(pane.get());
    ASSERT_TRUE(companion);
    for (const char* link : {"https://crm.example/deal/1", "mailto:a@example.com", "file:///etc/passwd",
                             "x-scheme://run?cmd=1", "javascript:alert(1)", "smb://host/share"})
        companion->callbacks().openURL(QUrl(QString::fromUtf8(link)));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://crm.example/deal/1"), QStringLiteral("mailto:a@example.com")}));
    pane.reset();
    app.reset();
}

} // namespace
} // namespace pemmo
