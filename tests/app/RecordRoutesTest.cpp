// The assistant, task and record routes on a signed-in application whose routing hooks are
// recorded: records open by their type, follow-ups are drafted, questions are asked or held back,
// and a work item loads the queue before its detail.
#include <QJsonObject>
#include <gtest/gtest.h>

#include "RoutedApp.h"
#include "app/AppState.h"
#include "app/RecordRoutes.h"
#include "companion/CompanionRow.h"
#include "assistant/OruThread.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Companion.h"
#include "companion/CompanionActivityStore.h"
#include "glance/DayService.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "panelmodel/HUDPrefs.h"
#include "pulse/PulseService.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo {
namespace {

CompanionRow record(const QString& id, JSONValue data) {
    return CompanionRow{id, std::move(data)};
}

class RecordRoutesTest : public test::RoutedTest {
protected:
    RecordRoutes& routes() { return app().recordRoutes(); }
};

TEST_F(RecordRoutesTest, ARecordOpensWhereItsTypeLives) {
    struct Case {
        const char* name;
        CompanionRow row;
        QStringList went;
        QString request = {}; // "GET <path>" the opening loads
        QString tab = QStringLiteral("Meetings");
    };
    const std::vector<Case> cases = {
        {"a task", record(QStringLiteral("t1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("task")}})), {},
         QStringLiteral("/tasks/t1"), QStringLiteral("Tasks")},
        {"a meeting of an event",
         record(QStringLiteral("m1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("meeting")},
                                                         {QStringLiteral("metadata"), JSONValue::object({{QStringLiteral("event_id"), QStringLiteral("E9")}})}})),
         {QStringLiteral("meeting E9 review")}},
        {"a meeting whose event id is a number",
         record(QStringLiteral("m2"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("meeting")},
                                                         {QStringLiteral("metadata"), JSONValue::object({{QStringLiteral("event_id"), 5}})}})),
         {QStringLiteral("meeting m2 review")}},
        {"a deal", record(QStringLiteral("d1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("deal")}})),
         {QStringLiteral("page /sales-pipeline {id=d1}")}},
        {"an opportunity", record(QStringLiteral("o1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("opportunity")}})),
         {QStringLiteral("page /sales-pipeline {id=o1}")}},
        {"a deal in other capitals", record(QStringLiteral("d2"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("Deal")}})), {}},
        {"an account", record(QStringLiteral("acct-1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("account")}})), {},
         QStringLiteral("/accounts/acct-1")},
        {"a contact", record(QStringLiteral("c1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("contact")}})), {},
         QStringLiteral("/crm-contacts/c1")},
        {"no type", record(QStringLiteral("x1"), JSONValue::object({{QStringLiteral("title"), QStringLiteral("X")}})), {}},
        {"no object", record(QStringLiteral("x2"), JSONValue(QStringLiteral("task"))), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().workspaceCompanion().setTab(QStringLiteral("Meetings"));
        routed.dev->clearLog();
        routes().openRecord(c.row);
        EXPECT_EQ(routed.takeWent(), c.went);
        EXPECT_EQ(app().workspaceCompanion().tab(), c.tab);
        if (!c.request.isEmpty()) {
            EXPECT_TRUE(test::waitUntil([&] {
                for (const dev::Request& request : routed.dev->requests())
                    if (request.method == QLatin1String("GET") && request.path == c.request) return true;
                return false;
            }));
            EXPECT_TRUE(test::waitUntil([&] { return !app().workspaceCompanion().busy().contains(QStringLiteral("customer")); }));
        }
    }
}

TEST_F(RecordRoutesTest, AFollowUpIsDraftedForTheCustomerAndNothingIsSent) {
    struct Case {
        const char* name;
        CompanionRow row;
        QString title;
        std::optional<QString> account;
        std::optional<QString> contact;
    };
    const std::vector<Case> cases = {
        {"an account", record(QStringLiteral("a1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("account")},
                                                                        {QStringLiteral("title"), QStringLiteral("Acme")}})),
         QStringLiteral("Follow up with Acme"), QStringLiteral("a1"), std::nullopt},
        {"a contact without a title", record(QStringLiteral("c1"), JSONValue::object({{QStringLiteral("type"), QStringLiteral("contact")}})),
         QStringLiteral("Follow up with "), std::nullopt, QStringLiteral("c1")},
        {"no type", record(QStringLiteral("r1"), JSONValue::object({{QStringLiteral("title"), QStringLiteral("Sam")}})),
         QStringLiteral("Follow up with Sam"), std::nullopt, QStringLiteral("r1")},
    };
    const int created = routed.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/tasks/create"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().workspaceCompanion().setTab(QStringLiteral("Meetings"));
        routes().createFollowUpTask(c.row);
        const TaskDraft& draft = app().tasks().draft();
        EXPECT_EQ(draft.title, c.title);
        EXPECT_EQ(draft.priority, QStringLiteral("medium"));
        EXPECT_EQ(draft.accountId, c.account);
        EXPECT_EQ(draft.contactId, c.contact);
        EXPECT_FALSE(draft.dueDate);
        EXPECT_EQ(app().workspaceCompanion().tab(), QStringLiteral("Tasks"));
    }
    test::SignedInApp::settle();
    EXPECT_EQ(routed.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/tasks/create")), created);
}

TEST_F(RecordRoutesTest, AQuestionIsAskedUnlessItIsBlankOrTheWorkspaceIsAStudents) {
    WorkspaceCompanion& companion = app().workspaceCompanion();
    // Blanks only show the bar with them.
    routes().askOru(QStringLiteral("   "));
    EXPECT_EQ(companion.question(), QStringLiteral("   "));
    // A question is sent (the composer empties as it goes).
    routes().askOru(QStringLiteral("What changed on Acme?"));
    EXPECT_EQ(companion.question(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return companion.thread().messages().size() >= 1; }));

    // A student workspace keeps the question in the composer.
    dev::CompanionModule::of(routed.dev.service())->student = true;
    test::runTask(companion.setup());
    ASSERT_TRUE(companion.student());
    const auto sent = companion.thread().messages().size();
    routes().askOru(QStringLiteral("Explain churn"));
    EXPECT_EQ(companion.question(), QStringLiteral("Explain churn"));
    EXPECT_EQ(companion.thread().messages().size(), sent);
}

TEST_F(RecordRoutesTest, AWorkItemLoadsTheQueueThenItsDetail) {
    ASSERT_TRUE(test::waitUntil([&] { return app().pulse().busy().isEmpty(); }));
    routed.dev->clearLog();
    routes().openPulseWork(QStringLiteral("w7"));
    EXPECT_EQ(app().companionWorkID(), std::optional<QString>(QStringLiteral("w7")));
    const auto detail = routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/oru-pulse/work/{id}"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->param(QStringLiteral("id")), QStringLiteral("w7"));
    QStringList order;
    for (const dev::Request& request : routed.dev->requests())
        if (request.path.startsWith(QLatin1String("/oru-pulse/work"))) order << request.path;
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("/oru-pulse/work"));
    EXPECT_TRUE(order.contains(QStringLiteral("/oru-pulse/work/w7")));
}

TEST_F(RecordRoutesTest, TheAssistantTabTakesTheFeedsNewsAsSeen) {
    app().workspaceCompanion().setPane(QStringLiteral("search"));
    routes().openOru();
    EXPECT_EQ(app().workspaceCompanion().tab(), QStringLiteral("Oru"));
    EXPECT_EQ(app().workspaceCompanion().pane(), std::nullopt);
    EXPECT_TRUE(app().pulse().fresh().isEmpty());
}

TEST_F(RecordRoutesTest, TheMeetingPanelShowsForACurrentActivityAndOpensUnlessPrivate) {
    app().routing().hooks.presentMeetingPanel = [this] { routes().presentMeetingPanel(); };
    HUDController& panel = app().meetingPanelController();
    HUDPrefs& prefs = HUDPrefs::shared();
    const bool wasPrivate = prefs.privateMode();

    // No activity (it may have ended while the popover closed): nothing.
    routes().presentMeetingPanel();
    EXPECT_FALSE(panel.panel().isVisible());

    // A focus session is the current activity.
    app().day().startFocus(25);
    app().refreshActivity();
    ASSERT_TRUE(app().activity().current());
    prefs.setPrivateMode(true);
    routes().presentMeetingPanel();
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_FALSE(panel.expanded());
    prefs.setPrivateMode(false);
    routes().presentMeetingPanel();
    EXPECT_TRUE(panel.expanded());
    prefs.setPrivateMode(wasPrivate);
    panel.orderOutNow();
}

} // namespace
} // namespace pemmo
