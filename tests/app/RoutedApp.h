#pragma once
// A signed-in application on the development service whose routing hooks are recorded instead of
// opening windows, browsers or engines: every place a route reached is one line in `went`, in
// order ("page /deals/42#notes {tab=b}", "meeting E review", "browser <url>", "dialer <n>", ...).
#include <QStringList>
#include <gtest/gtest.h>

#include "SignedInApp.h"
#include "app/AppState.h"

namespace pemmo::test {

class RoutedApp : public SignedInApp {
public:
    RoutedApp();

    // The lines recorded since the last call, and forgets them.
    QStringList takeWent();

    QStringList went;
};

// Signed in before each test, with nothing recorded yet.
class RoutedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(routed.signIn());
        routed.takeWent();
    }
    AppState& app() { return *routed.app; }
    RoutedApp routed;
};

} // namespace pemmo::test
