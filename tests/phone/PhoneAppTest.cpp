// The phone in the running application, on the test display: a "tel:" link while signed in
// shows "Pemmo Phone" with the number in the dial pad, the hidden page loads and reports its
// line; signing out resets the phone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

#include "../app/AppTestSupport.h"
#include "app/AppState.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "phone/PhoneController.h"
#include "phone/views/PhoneView.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

QWidget* phoneWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("PemmoPhoneNative")) return w;
    }
    return nullptr;
}

} // namespace

TEST(PhoneInTheApplication, TelLinkShowsThePhoneAndItsPageLoads) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock;
    AppState app(environmentFor(dev), store, *defaults, clock);
    runTask(app.whenLaunched());
    ASSERT_TRUE(signInThroughBrowser(app.auth()));
    // The telephony status arrives for the signed-in user.
    ASSERT_TRUE(waitUntil([&] { return app.dialer().available(); }));
    EXPECT_EQ(app.dialer().engine().view(), nullptr) << "no web view before the phone is used";

    app.handleURL(QUrl(QStringLiteral("tel:+14155550100")));
    ASSERT_TRUE(waitUntil([] { return phoneWindow() && phoneWindow()->isVisible(); }));
    QWidget* window = phoneWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pemmo Phone"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* view = window->findChild<PhoneView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dialField()->text(), QStringLiteral("+1 (415) 555-0100"));
    EXPECT_EQ(app.dialer().draftContextNumber, QStringLiteral("+14155550100"));

    // The hidden page loads (its web view is never shown) and reports its line.
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().ready(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return app.dialer().engine().snapshot().statusLoaded; }));
    EXPECT_FALSE(app.dialer().engine().view()->isVisible());
    EXPECT_EQ(view->pane(), PhoneView::Pane::dialPad);

    // Signing out resets the phone: no page, no call, not available.
    app.auth().signOut(false);
    ASSERT_TRUE(waitUntil([&] { return !app.dialer().engine().loaded(); }));
    EXPECT_FALSE(app.dialer().available());
    EXPECT_EQ(app.dialer().engine().call().state, QStringLiteral("idle"));
}
