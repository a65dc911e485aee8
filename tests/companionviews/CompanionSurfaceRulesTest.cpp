// What the today brief, the inbox, the reply panel and the promises tab decide, as plain
// functions: which tasks are overdue and how long, which actions are next, which brief sections
// show, the focus countdown, the inbox's title and placeholder, and the promise detail's lines.
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "companionviews/NotificationRow.h"
#include "companionviews/NotificationsInbox.h"
#include "companionviews/PromisesReview.h"
#include "companionviews/ThreadReplyPanel.h"
#include "companionviews/TodayBriefView.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

JSONValue json(const QJsonObject& object) {
    return JSONValue::fromAny(object);
}

PemmoTask task(const QString& id, const QJsonObject& fields) {
    QJsonObject object = fields;
    object.insert(QStringLiteral("task_id"), id);
    object.insert(QStringLiteral("title"), QStringLiteral("Task %1").arg(id));
    return *PemmoTask::fromJson(json(object));
}

QString day(const QDateTime& now, int offset) {
    return now.toLocalTime().date().addDays(offset).toString(Qt::ISODate);
}

class CompanionSurfaceRules : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
    // Mid-afternoon local time, so day boundaries are not near.
    const QDateTime now = QDateTime(QDate(2026, 3, 12), QTime(15, 0), QTimeZone::systemTimeZone()).toUTC();
};

TEST_F(CompanionSurfaceRules, OverdueKeepsTheUsersOwnOpenTasksDueBeforeToday) {
    const QString me = QStringLiteral("u1");
    const std::vector<PemmoTask> tasks{
        task("mine", {{"assignee", me}, {"due_date", day(now, -1)}}),
        task("created-unassigned", {{"assignee", ""}, {"created_by", me}, {"due_date", day(now, -2)}}),
        task("created-no-assignee", {{"created_by", me}, {"due_date", day(now, -2)}}),
        task("someone-else", {{"assignee", "u2"}, {"created_by", me}, {"due_date", day(now, -1)}}),
        task("done", {{"assignee", me}, {"status", "done"}, {"due_date", day(now, -1)}}),
        task("archived-stays", {{"assignee", me}, {"status", "archived"}, {"due_date", day(now, -1)}}),
        task("today", {{"assignee", me}, {"due_date", day(now, 0)}}),
        task("unreadable", {{"assignee", me}, {"due_date", "soon"}}),
        task("no-date", {{"assignee", me}}),
        task("iso", {{"assignee", me}, {"due_date", QDateTime(now.toLocalTime().date().addDays(-3), QTime(10, 0)).toUTC().toString(Qt::ISODate)}}),
    };
    QStringList ids;
    for (const PemmoTask& t : TodayBriefView::overdueTasks(tasks, me, now)) ids << t.id;
    EXPECT_EQ(ids, (QStringList{"mine", "created-unassigned", "created-no-assignee", "archived-stays", "iso"}));
    EXPECT_TRUE(TodayBriefView::overdueTasks(tasks, std::nullopt, now).empty()) << "signed out: nothing";
}

TEST_F(CompanionSurfaceRules, OverdueLabelCountsWholeDays) {
    const struct {
        QString due;
        QString label;
    } cases[] = {
        {day(now, -1), "1 day overdue"},
        {day(now, -2), "2 days overdue"},
        {day(now, -3), "3 days overdue"},
        {"no date at all", "1 day overdue"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodayBriefView::overdueLabel(task("t", {{"due_date", c.due}}), now), c.label) << c.due.toStdString();
}

TEST_F(CompanionSurfaceRules, NextUpSkipsCompletableTasksAndKeepsThree) {
    const auto action = [](const char* id, const char* kind, bool canComplete) {
        DailyAction a;
        a.id = QString::fromLatin1(id);
        a.kind = QString::fromLatin1(kind);
        a.canComplete = canComplete;
        return a;
    };
    const QList<DailyAction> actions{action("completable", "task", true), action("a", "email", false),
                                     action("task-open", "task", false), action("b", "call", false), action("c", "deal", false)};
    QStringList ids;
    for (const DailyAction& a : TodayBriefView::nextUp(actions)) ids << a.id;
    EXPECT_EQ(ids, (QStringList{"a", "task-open", "b"}));

    DailyAction detail;
    detail.reason = QStringLiteral("Asked for pricing");
    detail.context = QString();
    EXPECT_EQ(TodayBriefView::actionDetail(detail), "Asked for pricing");
    detail.context = QStringLiteral("Acme");
    EXPECT_EQ(TodayBriefView::actionDetail(detail), "Asked for pricing · Acme");
}

TEST_F(CompanionSurfaceRules, BriefSectionsSkipMeetingsAndKeepTwoItems) {
    const QJsonArray items{QJsonObject{{"title", "One"}, {"detail", "d1"}, {"url", "/deals/1"}}, QJsonObject{{"title", "Two"}},
                           QJsonObject{{"title", "Three"}}};
    const JSONValue brief = json({{"sections", QJsonArray{QJsonObject{{"id", "meetings"}, {"title", "Meetings"}, {"items", items}},
                                                          QJsonObject{{"id", "deals"}, {"title", "Deals"}, {"items", items}},
                                                          QJsonObject{{"id", 7}, {"title", 3}, {"items", "none"}}}},
                                  {"notice", "Updated 8:00"}});
    const std::vector<TodayBriefView::BriefSection> sections = TodayBriefView::briefSections(brief);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Deals");
    ASSERT_EQ(sections[0].items.size(), 2u);
    EXPECT_EQ(sections[0].items[0], (TodayBriefView::BriefItem{"One", "d1", "/deals/1"}));
    EXPECT_EQ(sections[0].items[1], (TodayBriefView::BriefItem{"Two", "", ""}));
    EXPECT_EQ(sections[1], (TodayBriefView::BriefSection{"", {}})) << "a malformed section reads as empty";
    EXPECT_EQ(TodayBriefView::briefNotice(brief), "Updated 8:00");
    EXPECT_TRUE(TodayBriefView::briefSections(json({{"sections", "nope"}, {"notice", 1}})).empty());
    EXPECT_TRUE(TodayBriefView::briefSections(JSONValue(QStringLiteral("text"))).empty());
    EXPECT_EQ(TodayBriefView::briefNotice(JSONValue(QStringLiteral("text"))), "");
}

TEST_F(CompanionSurfaceRules, FocusCountdownRingAndGoAgain) {
    const DayService::FocusSession s{std::nullopt, now, now.addSecs(25 * 60)};
    EXPECT_EQ(TodayBriefView::focusRemaining(s, now), 1500);
    EXPECT_EQ(TodayBriefView::focusRemaining(s, now.addMSecs(499)), 1500);
    EXPECT_EQ(TodayBriefView::focusRemaining(s, now.addMSecs(500)), 1500) << "halves round away from zero";
    EXPECT_EQ(TodayBriefView::focusRemaining(s, now.addMSecs(501)), 1499);
    EXPECT_EQ(TodayBriefView::focusRemaining(s, s.endsAt.addMSecs(-400)), 0) << "below a second shows 0:00";
    EXPECT_EQ(TodayBriefView::focusRemaining(s, s.endsAt.addSecs(30)), 0);
    EXPECT_DOUBLE_EQ(TodayBriefView::ringFraction(s, now), 0.02) << "a dot shows at the start";
    EXPECT_NEAR(TodayBriefView::ringFraction(s, now.addSecs(750)), 0.5, 1e-9);

    const struct {
        qint64 seconds;
        int minutes;
    } again[] = {{25 * 60, 25}, {59, 1}, {0, 1}, {60 * 60 + 59, 60}, {90, 1}};
    for (const auto& c : again)
        EXPECT_EQ(TodayBriefView::againMinutes({std::nullopt, now, now.addSecs(c.seconds)}), c.minutes) << c.seconds;
}

TEST_F(CompanionSurfaceRules, InboxTitleAndPlaceholder) {
    using T = NotificationsInbox::TitleStyle;
    const struct {
        bool loaded, snoozed;
        qint64 unread;
        bool rows;
        T style;
        QString text;
    } titles[] = {
        {false, false, 3, true, T::loading, "Loading…"},
        {true, true, 3, true, T::snoozed, "Snoozed on this computer"},
        {true, false, 12, true, T::unread, "12 unread"},
        {true, false, 1, true, T::unread, "1 unread"},
        {true, false, 0, true, T::caughtUp, "You’re all caught up"},
        {true, false, 0, false, T::none, ""},
    };
    for (const auto& c : titles) {
        const NotificationsInbox::Title t = NotificationsInbox::title(c.loaded, c.snoozed, c.unread, c.rows);
        EXPECT_EQ(t.style, c.style) << c.text.toStdString();
        EXPECT_EQ(t.text, c.text);
    }
    using P = NotificationsInbox::Placeholder;
    EXPECT_EQ(NotificationsInbox::placeholder(false, false, false, false), P::skeleton);
    EXPECT_EQ(NotificationsInbox::placeholder(true, false, false, false), P::caughtUp);
    EXPECT_EQ(NotificationsInbox::placeholder(true, false, false, true), P::noSnoozed);
    EXPECT_EQ(NotificationsInbox::placeholder(true, true, false, false), P::none) << "the status line carries the error";
    EXPECT_EQ(NotificationsInbox::placeholder(false, false, true, false), P::none);
    EXPECT_EQ(NotificationsInbox::markAllLabel(5), "Mark 5 read");
}

TEST_F(CompanionSurfaceRules, NotificationMenuOffersReplyAndMarkReadOnlyWhenGiven) {
    EXPECT_EQ(NotificationRow::menuItems(false, false),
              (QStringList{"Open in Pemmo", "Snooze 1 hour", "Snooze until tomorrow morning", "", "Copy link", "Open in browser"}));
    EXPECT_EQ(NotificationRow::menuItems(true, true).mid(0, 3), (QStringList{"Open in Pemmo", "Reply", "Mark read"}));
}

TEST_F(CompanionSurfaceRules, ReplyPanelShowsRootAndLastThreeReplies) {
    QJsonArray messages;
    for (int i = 1; i <= 5; ++i) messages.append(QJsonObject{{"sender", QString("S%1").arg(i)}, {"content", QString("m%1").arg(i)}});
    const auto shown = ThreadReplyPanel::shownThread(json({{"root", QJsonObject{{"id", "r"}, {"sender", "Ana"}, {"content", "Hi"}}},
                                                           {"messages", messages}}));
    ASSERT_TRUE(shown.root);
    EXPECT_EQ(shown.root->content, "Hi");
    ASSERT_EQ(shown.replies.size(), 3u);
    EXPECT_EQ(shown.replies.front().content, "m3");
    EXPECT_EQ(shown.replies.back().content, "m5");
    EXPECT_FALSE(ThreadReplyPanel::shownThread(json({{"root", QJsonObject{{"sender", "Ana"}}}})).root) << "no content, no thread";
    EXPECT_FALSE(ThreadReplyPanel::shownThread(JSONValue()).root);
    EXPECT_TRUE(ThreadReplyPanel::shownThread(json({{"root", QJsonObject{{"content", ""}}}, {"messages", "x"}})).replies.empty());

    EXPECT_FALSE(ThreadReplyPanel::canSend(QStringLiteral("  \n\t ")));
    EXPECT_TRUE(ThreadReplyPanel::canSend(QStringLiteral("  ok  ")));
}

TEST_F(CompanionSurfaceRules, PromiseDetailLines) {
    EXPECT_EQ(PromisesReview::subtitle(json({{"meeting_title", "Kickoff"}, {"source_title", "Email"}})), "Kickoff");
    EXPECT_EQ(PromisesReview::subtitle(json({{"source_title", "Email"}})), "Email");
    EXPECT_EQ(PromisesReview::subtitle(json({{"meeting_title", 4}})), "");

    const struct {
        QJsonValue value;
        bool gone;
    } sources[] = {{"YES", false}, {1, false}, {"no", true}, {"", true}, {0, true}, {false, true}, {QJsonValue::Null, false}};
    for (const auto& c : sources)
        EXPECT_EQ(PromisesReview::sourceGone(json({{"source_available", c.value}})), c.gone) << c.value.toVariant().toString().toStdString();
    EXPECT_FALSE(PromisesReview::sourceGone(json({})));

    EXPECT_TRUE(PromisesReview::waitsForReview(json({{"status", "review"}})));
    EXPECT_FALSE(PromisesReview::waitsForReview(json({{"status", "Review"}})));

    const QDateTime local = QDateTime::currentDateTime();
    EXPECT_EQ(PromisesReview::dueLine(json({{"due_date", local.date().addDays(1).toString(Qt::ISODate)}}), local.toUTC()), "Due Tomorrow");
    EXPECT_EQ(PromisesReview::dueLine(json({{"due_date", "someday"}}), local.toUTC()), "No due date");
    EXPECT_EQ(PromisesReview::dueLine(json({}), local.toUTC()), "No due date");

    using C = PromisesReview::CopyDraft;
    EXPECT_EQ(PromisesReview::copyDraft(json({{"draft", QJsonObject{{"body", "Hi"}, {"stale", "true"}}}})), C::disabled);
    EXPECT_EQ(PromisesReview::copyDraft(json({{"draft", QJsonObject{{"body", ""}}}})), C::shown);
    EXPECT_EQ(PromisesReview::copyDraft(json({{"draft", QJsonObject{{"subject", "S"}}}})), C::hidden);
    EXPECT_EQ(PromisesReview::copyDraft(JSONValue()), C::hidden);

    EXPECT_EQ(PromisesReview::initialParty(json({{"party", "theirs"}})), "theirs");
    EXPECT_EQ(PromisesReview::initialParty(json({{"party", "Theirs"}})), "ours");
}

} // namespace
} // namespace pemmo
