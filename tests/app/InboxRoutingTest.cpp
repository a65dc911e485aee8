// An inbox notification's answers reach their destinations: "mark_read" tells the service, a click
// opens the item's page of the web application (a link elsewhere opens the popover instead).
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "workspace/CockpitDestination.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

class InboxRoutingTest : public ::testing::Test {
protected:
    InboxRoutingTest() { app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system()); }
    ~InboxRoutingTest() override {
        app.reset();
        test::roundTripTo(dev);
    }

    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    std::unique_ptr<AppState> app;
};

TEST_F(InboxRoutingTest, MarkReadTellsTheServiceWithTheIdAsOneSegment) {
    test::runTask(app->whenLaunched());
    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    app->routing().markNotificationRead(QStringLiteral("n/1 é"));
    ASSERT_TRUE(test::waitUntil([&] { return dev->requestCount("PATCH", "/notifications/{id}/read") == 1; }));
    const auto request = dev->request("PATCH", "/notifications/{id}/read");
    EXPECT_EQ(request->param("id"), QStringLiteral("n/1 é"));
    EXPECT_EQ(request->encodedPath, QStringLiteral("/notifications/n%2F1%20%C3%A9/read"));
    EXPECT_FALSE(request->header("Authorization").isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(request->body).object(), QJsonObject());
}

TEST_F(InboxRoutingTest, AClickOpensTheItemsPageOfTheWebApplicationOnly) {
    std::vector<CockpitDestination> shown;
    app->routing().hooks.showWorkspace = [&](const CockpitDestination& destination) { shown.push_back(destination); };
    const QString base = app->environment().appBase.toString(QUrl::StripTrailingSlash);
    struct Case {
        const char* name;
        QString url;
        std::optional<CockpitDestination> page;
    };
    const std::vector<Case> cases = {
        {"a path with a query", QStringLiteral("/deals/42?tab=notes"),
         CockpitDestination::page(QStringLiteral("/deals/42"), {{QStringLiteral("tab"), QStringLiteral("notes")}})},
        {"a link of the web application with a fragment", base + QStringLiteral("/inbox/n1#thread"),
         CockpitDestination::page(QStringLiteral("/inbox/n1#thread"))},
        {"another host", QStringLiteral("https://elsewhere.example/inbox/n1"), std::nullopt},
        {"another scheme", QStringLiteral("javascript:alert(1)"), std::nullopt},
        {"no link", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        app->routing().openNotification(QStringLiteral("n1"), c.url);
        if (c.page) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], *c.page);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

} // namespace
} // namespace pemmo
