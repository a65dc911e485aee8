// Links into the web application and the event and inbox actions, on a signed-in application
// whose routing hooks are recorded: each link is one row of a table saying where it went.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "RoutedApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DeepLinks.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "records/CalendarEvent.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

CalendarEvent linkEvent(const QString& id, const QString& meetingUrl = {}) {
    QJsonObject json{{QStringLiteral("event_id"), id},
                     {QStringLiteral("title"), QStringLiteral("Northwind sync")},
                     {QStringLiteral("start_time"), QStringLiteral("2026-03-05T15:00:00Z")},
                     {QStringLiteral("end_time"), QStringLiteral("2026-03-05T15:30:00Z")}};
    if (!meetingUrl.isEmpty()) json.insert(QStringLiteral("meeting_url"), meetingUrl);
    return *CalendarEvent::fromJson(JSONValue::fromAny(json));
}

using DeepLinksTest = test::RoutedTest;

TEST_F(DeepLinksTest, EachLinkGoesWhereItsSchemeHostAndPathSay) {
    QStringList works;
    app().routing().hooks.openPulseWork = [&](const QString& id) { works << id; };
    const QString appBase = app().environment().appBase.toString();
    const QString base = app().environment().appBase.toString(QUrl::StripTrailingSlash);
    struct Case {
        const char* name;
        QString link;
        QStringList went;
        QString tab = QStringLiteral("Meetings");
        QStringList works = {};
    };
    const std::vector<Case> cases = {
        {"a work item", base + QStringLiteral("/oru-pulse?work=42"), {}, QStringLiteral("Meetings"), {QStringLiteral("42")}},
        {"the feed page with another item", base + QStringLiteral("/oru-pulse?utm=x"), {QStringLiteral("page /oru-pulse {utm=x}")}},
        {"the assistant", base + QStringLiteral("/oru-pulse"), {}, QStringLiteral("Oru")},
        {"a task, the first item naming it", QStringLiteral("/tasks?task_id=7&id=9"), {}, QStringLiteral("Tasks")},
        {"the task list", QStringLiteral("/tasks"), {QStringLiteral("page /tasks {}")}},
        {"a call's scorecard", QStringLiteral("/calendar?event=E1&section=scorecard"),
         {QStringLiteral("page /calendar {event=E1,section=scorecard}")}},
        {"a meeting", QStringLiteral("/calendar?event=E1&section=notes"), {QStringLiteral("meeting E1 review")}},
        {"the library", QStringLiteral("/library"), {QStringLiteral("page /library {}")}},
        {"a library meeting", QStringLiteral("/library?event=E2"), {QStringLiteral("meeting E2 review")}},
        {"a page with a fragment and a repeated item", QStringLiteral("/deals/42?tab=a&tab=b#notes"),
         {QStringLiteral("page /deals/42#notes {tab=b}")}},
        {"the desktop application's page", base + QStringLiteral("/mac"), {QStringLiteral("browser ") + base + QStringLiteral("/mac")}},
        {"no path", QString(), {QStringLiteral("browser ") + appBase}},
        {"another host", QStringLiteral("https://elsewhere.example/x?y=1"),
         {QStringLiteral("browser https://elsewhere.example/x?y=1")}},
        {"another host without scheme", QStringLiteral("//elsewhere.example/x"),
         {QStringLiteral("browser http://elsewhere.example/x")}},
        {"mail", QStringLiteral("mailto:sam@example.com"), {QStringLiteral("browser mailto:sam@example.com")}},
        {"a number: the dial pad, no call", QStringLiteral("tel:+1%20555%200100"), {QStringLiteral("dialer +15550100")}},
        {"a companion link", QStringLiteral("pemmo://open?workspace=other"), {QStringLiteral("link pemmo://open?workspace=other")}},
        {"script", QStringLiteral("javascript:alert(1)"), {}},
        {"a file", QStringLiteral("file:///etc/passwd"), {}},
        {"another scheme with a host", QStringLiteral("ftp://files.example/x"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        works.clear();
        app().workspaceCompanion().setTab(QStringLiteral("Meetings"));
        app().deepLinks().openDeepLink(QUrl(c.link));
        test::SignedInApp::settle();
        EXPECT_EQ(routed.takeWent(), c.went);
        EXPECT_EQ(works, c.works);
        EXPECT_EQ(app().workspaceCompanion().tab(), c.tab);
    }
    // The task link loads task 7 into the task list.
    const auto detail = routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/tasks/{id}"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->param(QStringLiteral("id")), QStringLiteral("7"));
}

TEST_F(DeepLinksTest, ACaptureChoiceIsStoredBeforeTheJoinEvenWhenTheJoinIsRefused) {
    const CalendarEvent linked = linkEvent(QStringLiteral("E5"), QStringLiteral("https://zoom.us/j/1234567890"));
    const QString key = QStringLiteral("pemmo.capture.method");

    app().deepLinks().setCaptureMethod(linked, true);
    EXPECT_EQ(app().defaults().string(key), std::optional<QString>(QStringLiteral("notetaker")));
    EXPECT_EQ(routed.takeWent(), (QStringList{QStringLiteral("browser https://zoom.us/j/1234567890"), QStringLiteral("notetaker E5")}));

    // On this computer without the capture permissions: the set-up is asked for instead.
    const int tick = app().routing().captureSetupTick();
    app().deepLinks().setCaptureMethod(linked, false);
    EXPECT_EQ(app().defaults().string(key), std::optional<QString>(QStringLiteral("mac")));
    EXPECT_EQ(app().routing().captureSetupTick(), tick + 1);
    EXPECT_EQ(routed.takeWent(), QStringList());

    // In a Meet the join is refused (what keeps the user busy comes forward); the choice stands.
    app().routing().setNativeMeet(true);
    app().deepLinks().setCaptureMethod(linked, true);
    EXPECT_EQ(app().defaults().string(key), std::optional<QString>(QStringLiteral("notetaker")));
    EXPECT_EQ(routed.takeWent(), QStringList{QStringLiteral("busy")});
}

TEST_F(DeepLinksTest, AnEventOpensItsMeetingPageLiveOnlyWhileItIsRecorded) {
    app().deepLinks().openEventInWorkspace(linkEvent(QStringLiteral("E7")));
    EXPECT_EQ(routed.takeWent(), QStringList{QStringLiteral("meeting E7")});
}

TEST_F(DeepLinksTest, ReadMarksGoThroughTheInboxOrStraightToTheService) {
    WorkspaceCompanion& companion = app().workspaceCompanion();
    companion.receiveNotification(JSONValue::object({{QStringLiteral("id"), QStringLiteral("k1")},
                                                     {QStringLiteral("title"), QStringLiteral("Deal moved")},
                                                     {QStringLiteral("read"), false},
                                                     {QStringLiteral("action_url"), QStringLiteral("/deals/9")}}));
    ASSERT_EQ(companion.notifications().size(), 1u);

    // Listed: marked read at once, then the service is told.
    app().routing().markNotificationRead(QStringLiteral("k1"));
    EXPECT_TRUE(isReadNotification(companion.notifications().front()));
    ASSERT_TRUE(routed.dev.waitForRequest(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read")));

    // Not listed, and the service fails: the inbox is reloaded all the same.
    ASSERT_TRUE(test::waitUntil([&] { return companion.busy().isEmpty(); }));
    routed.dev->clearLog();
    routed.dev->injectFault(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read"), dev::Fault::status(500));
    app().routing().markNotificationRead(QStringLiteral("n/1 é"));
    const auto mark = routed.dev.waitForRequest(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->encodedPath, QStringLiteral("/notifications/n%2F1%20%C3%A9/read"));
    EXPECT_EQ(QJsonDocument::fromJson(mark->body).object(), QJsonObject());
    ASSERT_TRUE(routed.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/notifications")));
}

TEST_F(DeepLinksTest, ANotificationOpensItsPageOrTheInbox) {
    WorkspaceCompanion& companion = app().workspaceCompanion();
    companion.receiveNotification(JSONValue::object({{QStringLiteral("id"), QStringLiteral("k2")},
                                                     {QStringLiteral("read"), false},
                                                     {QStringLiteral("action_url"), QStringLiteral("/deals/9?tab=notes")}}));
    // A listed item opens its own target (not the URL given) and is marked read.
    app().routing().openNotification(QStringLiteral("k2"), QStringLiteral("/ignored"));
    EXPECT_EQ(routed.takeWent(), QStringList{QStringLiteral("page /deals/9 {tab=notes}")});
    EXPECT_TRUE(isReadNotification(companion.notifications().front()));

    struct Case {
        const char* name;
        QString url;
        QStringList went;
        QString tab;
    };
    const std::vector<Case> cases = {
        {"a page of the web application", QStringLiteral("/tasks?id=3"), {}, QStringLiteral("Tasks")},
        {"another host", QStringLiteral("https://elsewhere.example/n1"), {}, QStringLiteral("Inbox")},
        {"a script", QStringLiteral("javascript:alert(1)"), {}, QStringLiteral("Inbox")},
        {"no link", QString(), {}, QStringLiteral("Inbox")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        companion.setTab(QStringLiteral("Meetings"));
        companion.setPane(std::nullopt);
        app().routing().openNotification(QStringLiteral("gone"), c.url);
        EXPECT_EQ(routed.takeWent(), c.went);
        EXPECT_EQ(companion.tab(), c.tab);
        if (c.tab == QLatin1String("Inbox")) { EXPECT_EQ(companion.pane(), std::optional<QString>(QStringLiteral("inbox"))); }
    }
}

} // namespace
} // namespace pemmo
