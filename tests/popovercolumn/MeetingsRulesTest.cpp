// The decisions of the popover's Meetings tab, header and texts, as tables: no widgets.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTimeZone>

#include "popover/MeetingsTabColumn.h"
#include "popover/MenuBarHeader.h"
#include "popover/MenuBarView.h"
#include "popover/NextStepsCard.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PemmoUser.h"

namespace pemmo {
namespace {

using Status = Permissions::Status;

class MeetingsRules : public ::testing::Test {
protected:
    MeetingsRules() { L10n::setLanguage(QStringLiteral("en")); }
};

PemmoUser rulesUser(const QString& name) {
    PemmoUser user;
    user.userId = QStringLiteral("u1");
    user.name = name;
    return user;
}

// 2026-01-05 at a wall-clock time of this machine.
QDateTime rulesLocal(int hour, int minute) {
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute), Qt::LocalTime);
}

CalendarEvent rulesEvent(const QString& id, const QDateTime& start, int minutes = 30, const QString& title = QStringLiteral("Acme sync")) {
    CalendarEvent event;
    event.eventId = id;
    event.title = title;
    event.startTime = start.toUTC();
    event.endTime = start.toUTC().addSecs(qint64(minutes) * 60);
    return event;
}

RecordingSummary rulesSummary(const QString& id, bool saved, const QString& eventId = {}) {
    RecordingSummary summary;
    summary.id = id;
    summary.eventId = eventId.isEmpty() ? QStringLiteral("e-") + id : eventId;
    summary.title = id;
    if (saved) summary.recordingId = QStringLiteral("r-") + id;
    return summary;
}

TEST_F(MeetingsRules, GreetingFollowsTheHourAndUsesTheFirstWordOfTheName) {
    struct Case {
        int hour, minute;
        const char* expected;
    };
    for (const Case& c : {Case{0, 0, "Good morning, Ada"}, Case{11, 59, "Good morning, Ada"}, Case{12, 0, "Good afternoon, Ada"},
                          Case{17, 59, "Good afternoon, Ada"}, Case{18, 0, "Good evening, Ada"}, Case{23, 59, "Good evening, Ada"}})
        EXPECT_EQ(MenuBarView::greeting(rulesUser(QStringLiteral("Ada Lovelace")), rulesLocal(c.hour, c.minute)), c.expected)
            << c.hour << ":" << c.minute;
    EXPECT_EQ(MenuBarView::greeting(rulesUser(QStringLiteral("Cher")), rulesLocal(9, 0)), "Good morning, Cher");
}

TEST_F(MeetingsRules, HeaderLineTellsWhetherTheMeetingHasStarted) {
    const PemmoUser user = rulesUser(QStringLiteral("Ada Lovelace"));
    const QDateTime now = rulesLocal(14, 0);
    EXPECT_EQ(MenuBarView::eventStatusText(user, std::nullopt, now), "Good afternoon, Ada");
    EXPECT_EQ(MenuBarView::eventStatusText(user, rulesEvent("e", now), now), "Happening now");
    EXPECT_EQ(MenuBarView::eventStatusText(user, rulesEvent("e", now.addSecs(-60)), now), "Happening now");
    const CalendarEvent soon = rulesEvent("e", now.addSecs(60));
    EXPECT_EQ(MenuBarView::eventStatusText(user, soon, now), "Starts " + formatRelativeTime(soon.startTime, now));
}

TEST_F(MeetingsRules, ListenLabelUsesTheTrimmedTitle) {
    const QDateTime now = rulesLocal(9, 0);
    EXPECT_EQ(MenuBarView::listenLabel(std::nullopt), "Listen");
    EXPECT_EQ(MenuBarView::listenLabel(rulesEvent("e", now, 30, QStringLiteral(" \t "))), "Listen");
    EXPECT_EQ(MenuBarView::listenLabel(rulesEvent("e", now, 30, QStringLiteral("  Acme pilot \n"))), "Listen to Acme pilot");
}

TEST_F(MeetingsRules, RecentRowsPutEveryUnsavedFirstAndCutSavedAtFive) {
    QList<RecordingSummary> saved;
    for (int i = 1; i <= 7; ++i) saved.append(rulesSummary(QStringLiteral("s%1").arg(i), true));
    auto ids = [](const QList<RecordingSummary>& rows) {
        QStringList out;
        for (const auto& row : rows) out << row.id;
        return out.join(u',');
    };
    EXPECT_EQ(ids(MenuBarView::recentMeetingRows(saved)), "s1,s2,s3,s4,s5");

    QList<RecordingSummary> mixed = saved;
    mixed.insert(2, rulesSummary(QStringLiteral("u1"), false));
    mixed.append(rulesSummary(QStringLiteral("u2"), false));
    EXPECT_EQ(ids(MenuBarView::recentMeetingRows(mixed)), "u1,u2,s1,s2,s3,s4,s5");
    // A notetaker recording is saved too; an error outweighs an identifier.
    RecordingSummary notetaker = rulesSummary(QStringLiteral("n"), false);
    notetaker.notetakerBotId = QStringLiteral("bot");
    RecordingSummary failed = rulesSummary(QStringLiteral("f"), true);
    failed.saveError = QStringLiteral("boom");
    EXPECT_EQ(ids(MenuBarView::recentMeetingRows({notetaker, failed})), "f,n");
    EXPECT_TRUE(MenuBarView::recentMeetingRows({}).isEmpty());
}

TEST_F(MeetingsRules, RecordedIdsJoinSavedHistoryTheFinishedRecordingAndTheCalendarsMarks) {
    const QDateTime now = rulesLocal(9, 0);
    CalendarEvent marked = rulesEvent("cal-has", now);
    marked.hasRecording = true;
    CalendarEvent counted = rulesEvent("cal-count", now);
    counted.recordingCount = 2;
    CalendarEvent zero = rulesEvent("cal-zero", now);
    zero.recordingCount = 0;
    zero.hasRecording = false;
    // A quick recording has no event and marks none.
    RecordingSummary quick = rulesSummary("quick", true);
    quick.eventId.clear();
    const QList<RecordingSummary> reviews{rulesSummary("a", true, "hist-saved"), rulesSummary("b", false, "hist-unsaved"), quick};
    const QSet<QString> ids = MeetingsTabColumn::recordedEventIds(reviews, rulesSummary("d", true, "done-saved"),
                                                                  {marked, counted, zero});
    EXPECT_EQ(ids, (QSet<QString>{"hist-saved", "done-saved", "cal-has", "cal-count"}));
    EXPECT_FALSE(MeetingsTabColumn::recordedEventIds({}, rulesSummary("d", false, "done-unsaved"), {}).contains("done-unsaved"));
}

TEST_F(MeetingsRules, OnboardingSlotShowsOneCardByItsConditions) {
    using Card = MeetingsTabColumn::OnboardingCard;
    using State = MeetingsTabColumn::OnboardingState;
    struct Case {
        const char* name;
        State state;
        Card expected;
    };
    const auto state = [](auto&& adjust) {
        State s;
        adjust(s);
        return s;
    };
    const Case cases[] = {
        {"first launch", state([](State& s) { s.notifications = Status::NotDetermined; }), Card::welcome},
        {"welcome dismissed, notifications undecided",
         state([](State& s) { s.welcomeDismissed = true; s.notifications = Status::NotDetermined; }), Card::notificationsPrompt},
        {"notifications denied after a first success",
         state([](State& s) { s.firstSuccess = true; s.notifications = Status::Denied; }), Card::notificationsPrompt},
        {"both dismissed",
         state([](State& s) { s.welcomeDismissed = true; s.notifications = Status::Denied; s.notificationsPromptDismissed = true; }),
         Card::none},
        {"notifications granted", state([](State& s) { s.welcomeDismissed = true; s.notifications = Status::Granted; }), Card::none},
        {"notifications unknown", state([](State& s) { s.welcomeDismissed = true; s.notifications = Status::Unknown; }), Card::none},
        {"tour reopens the welcome", state([](State& s) { s.firstSuccess = true; s.welcomeDismissed = true; s.showTour = true; }),
         Card::welcome},
        {"set-up requested, not ready", state([](State& s) { s.captureSetupRequested = true; }), Card::permissions},
        {"set-up requested, ready",
         state([](State& s) { s.captureSetupRequested = true; s.captureReady = true; s.welcomeDismissed = true; }), Card::none},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingsTabColumn::onboardingCard(c.state), c.expected) << c.name;
}

TEST_F(MeetingsRules, NowSlotPrefersTheLiveCardAndNotetakerNeedsEventLinkAndReadiness) {
    using Now = MeetingsTabColumn::NowCard;
    EXPECT_EQ(MeetingsTabColumn::nowCard(true, true), Now::live);
    EXPECT_EQ(MeetingsTabColumn::nowCard(false, true), Now::detected);
    EXPECT_EQ(MeetingsTabColumn::nowCard(false, false), Now::none);

    RecordingReadiness readiness;
    EXPECT_FALSE(MeetingsTabColumn::notetakerAvailable(std::nullopt));
    EXPECT_FALSE(MeetingsTabColumn::notetakerAvailable(readiness));
    readiness.notetakerAvailable = true;
    EXPECT_TRUE(MeetingsTabColumn::notetakerAvailable(readiness));

    MeetingDetector::Detected detected;
    CalendarEvent linked = rulesEvent("e", rulesLocal(9, 0));
    linked.meetingUrl = QStringLiteral("https://zoom.us/j/42");
    EXPECT_FALSE(MeetingsTabColumn::canSendNotetaker(detected, true)) << "no event";
    detected.event = rulesEvent("e", rulesLocal(9, 0));
    EXPECT_FALSE(MeetingsTabColumn::canSendNotetaker(detected, true)) << "no link";
    detected.event = linked;
    EXPECT_TRUE(MeetingsTabColumn::canSendNotetaker(detected, true));
    EXPECT_FALSE(MeetingsTabColumn::canSendNotetaker(detected, false)) << "notetaker unavailable";
}

TEST_F(MeetingsRules, OfferedEventWithinTenMinutesOfItsStartUntilItsEnd) {
    const QDateTime now = rulesLocal(9, 0);
    struct Case {
        const char* name;
        qint64 startOffset;
        bool offered;
    };
    for (const Case& c : {Case{"600 s ahead", 600, true}, Case{"601 s ahead", 601, false}, Case{"started", -60, true},
                          Case{"starts now", 0, true}, Case{"ended", -1800, false}, Case{"ended long ago", -7200, false}}) {
        const CalendarEvent next = rulesEvent("next", now.addSecs(c.startOffset));
        EXPECT_EQ(MenuBarHeader::offeredEvent(std::nullopt, next, now).has_value(), c.offered) << c.name;
    }
    EXPECT_FALSE(MenuBarHeader::offeredEvent(std::nullopt, std::nullopt, now));

    // A detected meeting's own event wins over the calendar, whatever its time.
    MeetingDetector::Detected detected;
    detected.event = rulesEvent("detected", now.addSecs(3 * 3600));
    EXPECT_EQ(MenuBarHeader::offeredEvent(detected, rulesEvent("next", now), now)->eventId, "detected");
    // Without an event it leaves the calendar to decide.
    detected.event.reset();
    EXPECT_EQ(MenuBarHeader::offeredEvent(detected, rulesEvent("next", now), now)->eventId, "next");
}

TEST_F(MeetingsRules, ListenStartsTheDetectedMeetingTheOfferedEventOrAQuickRecording) {
    const QDateTime now = rulesLocal(9, 0);
    MeetingDetector::Detected withEvent;
    withEvent.event = rulesEvent("detected", now);
    MeetingDetector::Detected bare;
    bare.windowTitle = QStringLiteral("Zoom Meeting");
    const CalendarEvent offered = rulesEvent("offered", now);

    using Choice = MenuBarHeader::ListenChoice;
    EXPECT_EQ(MenuBarHeader::listenChoice(withEvent, offered), (Choice{withEvent, std::nullopt}));
    EXPECT_EQ(MenuBarHeader::listenChoice(bare, offered), (Choice{std::nullopt, offered}));
    EXPECT_EQ(MenuBarHeader::listenChoice(bare, std::nullopt), (Choice{bare, std::nullopt}));
    EXPECT_EQ(MenuBarHeader::listenChoice(std::nullopt, std::nullopt), Choice{});

    EXPECT_EQ(MenuBarHeader::listenHelp(false, offered), "Grant microphone access first");
    EXPECT_EQ(MenuBarHeader::listenHelp(true, std::nullopt), "Start a quick recording of whatever call is on");
    EXPECT_EQ(MenuBarHeader::listenHelp(true, offered), "Listen to Acme sync from this computer. The notes are filed with the meeting.");
}

PemmoTask rulesTask(const QString& id, const QJsonObject& fields) {
    QJsonObject object = fields;
    object.insert(QStringLiteral("task_id"), id);
    object.insert(QStringLiteral("title"), QStringLiteral("Task %1").arg(id));
    return *PemmoTask::fromJson(JSONValue::fromAny(object));
}

TEST_F(MeetingsRules, NextStepsAreTheUsersOwnOpenTasksDueTodayOrOverdue) {
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now(QDate(2026, 1, 5), QTime(15, 0), utc);
    const QString today = QStringLiteral("2026-01-05");
    struct Case {
        const char* name;
        QJsonObject fields;
        bool selected;
    };
    const Case cases[] = {
        {"assigned, due today", {{"assignee", "me"}, {"due_date", today}}, true},
        {"assigned to someone else, created by me", {{"assignee", "other"}, {"created_by", "me"}, {"due_date", today}}, false},
        {"unassigned, created by me", {{"created_by", "me"}, {"due_date", today}}, true},
        {"empty assignee, created by me", {{"assignee", ""}, {"created_by", "me"}, {"due_date", today}}, true},
        {"assignee not a text", {{"assignee", 7}, {"created_by", "me"}, {"due_date", today}}, true},
        {"done", {{"assignee", "me"}, {"status", "done"}, {"due_date", today}}, false},
        {"no status counts as todo", {{"assignee", "me"}, {"due_date", "2026-01-04"}}, true},
        {"due tomorrow", {{"assignee", "me"}, {"due_date", "2026-01-06"}}, false},
        {"due later today as a time", {{"assignee", "me"}, {"due_date", "2026-01-05T22:00:00Z"}}, true},
        {"no due date", {{"assignee", "me"}}, false},
        {"unreadable due date", {{"assignee", "me"}, {"due_date", "soon"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextStepsCard::isNextStep(rulesTask("t", c.fields), QStringLiteral("me"), now, utc), c.selected) << c.name;
    EXPECT_TRUE(NextStepsCard::select({rulesTask("t", {{"assignee", "me"}, {"due_date", today}})}, std::nullopt, now, utc).empty());
}

TEST_F(MeetingsRules, NextStepsKeepServiceOrderForEqualDaysAndShowTheThreeEarliest) {
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now(QDate(2026, 1, 5), QTime(15, 0), utc);
    const std::vector<PemmoTask> tasks{
        rulesTask("today-a", {{"assignee", "me"}, {"due_date", "2026-01-05"}}),
        rulesTask("old", {{"assignee", "me"}, {"due_date", "2026-01-02"}}),
        rulesTask("today-b", {{"assignee", "me"}, {"due_date", "2026-01-05"}}),
        rulesTask("yesterday", {{"assignee", "me"}, {"due_date", "2026-01-04"}}),
    };
    QStringList shown;
    for (const PemmoTask& task : NextStepsCard::shown(tasks, QStringLiteral("me"), now, utc)) shown << task.id;
    EXPECT_EQ(shown, (QStringList{"old", "yesterday", "today-a"}));

    QStringList ordered;
    for (const PemmoTask& task : NextStepsCard::ordered({rulesTask("none", {}), tasks[2], tasks[0]}, utc)) ordered << task.id;
    EXPECT_EQ(ordered, (QStringList{"today-b", "today-a", "none"}));

    EXPECT_EQ(NextStepsCard::dueLabel(tasks[0], now, utc), "Today");
    EXPECT_EQ(NextStepsCard::dueLabel(rulesTask("none", {}), now, utc), "");
    EXPECT_EQ(NextStepsCard::decisionsTitle(2), "Review 2 decisions from Oru");
}

} // namespace
} // namespace pemmo
