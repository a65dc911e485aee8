// What the popover's cards decide without pixels: the live status line over phase, method, bot,
// platform and pause; the two list orders; the detected meeting's title and subtitle; the live
// card's value and buttons.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "popover/DetectedCard.h"
#include "popover/LiveCard.h"
#include "popover/LiveStatusText.h"
#include "popover/PopoverOrdering.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "records/CalendarEvent.h"
#include "tasks/model/PemmoTask.h"

namespace pemmo::test {
namespace {

using Phase = RecordingCoordinator::Phase;
using PKind = Phase::Kind;
using Platform = MeetingLink::Platform;

class PopoverRules : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

NotetakerBot botWithStatus(const QString& status) {
    NotetakerBot bot;
    bot.id = QStringLiteral("bot-1");
    bot.status = status;
    return bot;
}

RecordingCoordinator::Summary summary(bool saved) {
    RecordingCoordinator::Summary s;
    s.id = QStringLiteral("s1");
    s.eventId = QStringLiteral("e1");
    s.title = QStringLiteral("Acme pilot review");
    if (saved)
        s.recordingId = QStringLiteral("rec-1");
    else
        s.saveError = QStringLiteral("Pemmo has not confirmed the recording. Retry saving.");
    return s;
}

// ---- The live status line.

TEST_F(PopoverRules, LiveStatusTextFollowsPhaseMethodBotPlatformAndPause) {
    const auto mac = CaptureMethod::mac;
    const auto nt = CaptureMethod::notetaker;
    const std::optional<NotetakerBot> none;
    struct Case {
        Phase phase;
        CaptureMethod method;
        std::optional<NotetakerBot> bot;
        std::optional<Platform> platform;
        bool paused;
        QString expected;
    };
    const Case cases[] = {
        {Phase::idle(), mac, none, Platform::zoom, false, QString()},
        {Phase::idle(), nt, none, std::nullopt, false, QString()},
        {Phase::of(PKind::preparing), mac, none, std::nullopt, false, "Getting ready"},
        {Phase::of(PKind::preparing), nt, none, std::nullopt, false, "Sending Pemmo Notetaker"},
        // Waiting reads the same for either method: it is the notetaker that is awaited.
        {Phase::of(PKind::waiting), nt, none, std::nullopt, false, "Pemmo Notetaker on its way"},
        {Phase::of(PKind::waiting), mac, none, std::nullopt, false, "Pemmo Notetaker on its way"},
        {Phase::of(PKind::waiting), nt, botWithStatus("joining_call"), std::nullopt, false, "Pemmo Notetaker · Joining"},
        {Phase::of(PKind::waiting), nt, botWithStatus("in_waiting_room"), std::nullopt, false,
         "Pemmo Notetaker · Awaiting host"},
        {Phase::of(PKind::connecting), mac, none, std::nullopt, false, "Connecting"},
        {Phase::of(PKind::connecting), nt, none, std::nullopt, false, "Notetaker recording · connecting transcript"},
        {Phase::of(PKind::live), mac, none, Platform::meet, false, "Live · Google Meet"},
        {Phase::of(PKind::live), mac, none, Platform::teams, false, "Live · Microsoft Teams"},
        {Phase::of(PKind::live), mac, none, std::nullopt, false, "Live · meeting audio"},
        {Phase::of(PKind::live), nt, none, Platform::zoom, false, "Pemmo Notetaker · Zoom"},
        {Phase::of(PKind::live), nt, none, Platform::other, false, "Pemmo Notetaker · Meeting"},
        {Phase::of(PKind::live), nt, none, std::nullopt, false, "Pemmo Notetaker · in the meeting"},
        {Phase::of(PKind::live), mac, none, Platform::webex, true, "Paused"},
        {Phase::of(PKind::live), nt, none, Platform::webex, true, "Paused"},
        // Paused matters only while live.
        {Phase::of(PKind::connecting), mac, none, std::nullopt, true, "Connecting"},
        {Phase::of(PKind::stopping), mac, none, std::nullopt, false, "Saving the last lines"},
        {Phase::of(PKind::stopping), nt, none, std::nullopt, false, "Notetaker leaving"},
        {Phase::of(PKind::finalizing), mac, none, std::nullopt, false, "Saving recording"},
        {Phase::of(PKind::finalizing), nt, none, std::nullopt, false, "Wrapping up"},
        {Phase::done(summary(true)), mac, none, std::nullopt, false, "Wrapped up · notes on their way"},
        {Phase::done(summary(true)), nt, none, std::nullopt, false, "Wrapped up · notes on their way"},
        {Phase::done(summary(false)), mac, none, std::nullopt, false, "Recording needs attention"},
        {Phase::failed("The microphone is busy."), nt, none, std::nullopt, false, "The microphone is busy."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liveStatusText(c.phase, c.method, c.bot, c.platform, c.paused), c.expected)
            << c.phase.name().toStdString() << " " << CaptureMethods::rawValue(c.method).toStdString();
    }
}

TEST_F(PopoverRules, ADoneNotetakerRecordingThatWasNotConfirmedShowsTheNotetakersHeadline) {
    auto s = summary(false);
    s.saveError.reset();
    s.notetakerBotId = QString(); // an empty bot id is not a save
    EXPECT_EQ(liveStatusText(Phase::done(s), CaptureMethod::notetaker, std::nullopt, std::nullopt, false),
              RecordingCoordinator::headline(s));
    EXPECT_EQ(liveStatusText(Phase::done(s), CaptureMethod::notetaker, std::nullopt, std::nullopt, false),
              "Recording needs attention");
}

// ---- Orders.

CalendarEvent event(const QString& id, const QDateTime& start) {
    CalendarEvent e;
    e.eventId = id;
    e.title = id;
    e.startTime = start;
    e.endTime = start.addSecs(1800);
    return e;
}

QStringList ids(const QList<CalendarEvent>& events) {
    QStringList out;
    for (const auto& e : events) out.append(e.eventId);
    return out;
}

TEST_F(PopoverRules, MeetingsSortByStartKeepingTheArrivalOrderOfEqualStarts) {
    const QDateTime ten(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    QList<CalendarEvent> events{event("A", ten), event("B", ten), event("C", ten.addSecs(-1800))};
    sortByStart(events);
    EXPECT_EQ(ids(events), (QStringList{"C", "A", "B"}));
    QList<CalendarEvent> empty;
    sortByStart(empty);
    EXPECT_TRUE(empty.isEmpty());
}

// A task whose "due_date" is `due`, or that has no such member.
PemmoTask task(const QString& id, const std::optional<JSONValue>& due) {
    const auto object = due ? JSONValue::object({{"task_id", id}, {"title", id}, {"due_date", *due}})
                            : JSONValue::object({{"task_id", id}, {"title", id}});
    return *PemmoTask::fromJson(object);
}

TEST_F(PopoverRules, TasksSortByDueDateWithUnusableDatesLastInTheirOrder) {
    // Berlin: local midnight of 2025-03-01 is 23:00 UTC the day before.
    const QTimeZone berlin("Europe/Berlin");
    QList<PemmoTask> tasks{
        task("none1", std::nullopt),
        task("march", JSONValue("2025-03-01")),
        task("null1", JSONValue(nullptr)),
        task("number", JSONValue(20250301.0)),
        task("feb", JSONValue("2025-02-28")),
        task("badLayout", JSONValue("03/01/2025")),
        task("month13", JSONValue("2025-13-01")),
        task("stampEarly", JSONValue("2025-02-28T22:30:00Z")),
        task("stampLate", JSONValue("2025-03-01T08:00:00Z")),
    };
    sortByDueDate(tasks, berlin);
    QStringList order;
    for (const auto& t : tasks) order.append(t.id);
    // feb = 2025-02-27T23:00Z; march = 2025-02-28T23:00Z, after the 22:30 stamp and before 08:00.
    EXPECT_EQ(order, (QStringList{"feb", "stampEarly", "march", "stampLate", "none1", "null1", "number", "badLayout",
                                  "month13"}));
    EXPECT_EQ(dueSortKey(tasks[2], berlin), QDateTime(QDate(2025, 2, 28), QTime(23, 0), Qt::UTC));
    EXPECT_GT(dueSortKey(tasks[4], berlin), QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC));
}

// ---- The detected meeting.

TEST_F(PopoverRules, DetectedTitlesAndSubtitles) {
    MeetingDetector::Detected zoom;
    zoom.platform = Platform::zoom;
    MeetingDetector::Detected browser;
    browser.platform = Platform::other;
    MeetingDetector::Detected calendar;
    calendar.platform = Platform::meet;
    calendar.event = event("Acme pilot review", QDateTime::currentDateTimeUtc());

    EXPECT_EQ(DetectedCard::title(zoom), "Zoom call in progress");
    EXPECT_EQ(DetectedCard::title(browser), "Meeting call in progress");
    EXPECT_EQ(DetectedCard::title(calendar), "Acme pilot review");

    struct Case {
        const MeetingDetector::Detected* detected;
        bool canSend;
        QString expected;
    };
    const Case cases[] = {
        {&zoom, false, "Not on your calendar — listen as a quick recording"},
        {&zoom, true, "Not on your calendar — listen as a quick recording"},
        {&calendar, true, "Just started — listen here, or send the notetaker in"},
        {&calendar, false, "Looks like this meeting just started"},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectedCard::subtitle(*c.detected, c.canSend), c.expected);
}

// ---- The live card's value and buttons.

LiveCard::Value valueIn(Phase phase, CaptureMethod method = CaptureMethod::mac) {
    LiveCard::Value v;
    v.phase = std::move(phase);
    v.method = method;
    return v;
}

TEST_F(PopoverRules, LiveProgressAndOvertime) {
    struct Case {
        std::optional<qint64> scheduled;
        qint64 elapsed;
        double progress;
        bool overtime;
    };
    const Case cases[] = {
        {std::nullopt, 5000, 0, false}, // a quick recording: no ring progress, never over time
        {1800, 900, 0.5, false},
        {1800, 1800, 1.0, false}, // exactly the planned length is not over
        {1800, 1801, 1801.0 / 1800, true},
        {0, 0, 0, false},
        {0, 1, 1, true}, // a zero-length event divides by 1 and is over from the first second
        {0, 7, 7, true},
    };
    for (const Case& c : cases) {
        LiveCard::Value v = valueIn(Phase::of(PKind::live));
        v.scheduled = c.scheduled;
        v.elapsed = c.elapsed;
        EXPECT_DOUBLE_EQ(v.progress(), c.progress) << c.elapsed;
        EXPECT_EQ(v.overtime(), c.overtime) << c.elapsed;
    }
}

TEST_F(PopoverRules, JourneyAndMarkByMethodAndPhase) {
    struct Case {
        PKind phase;
        CaptureMethod method;
        bool journey;
        bool mark;
    };
    const auto nt = CaptureMethod::notetaker;
    const Case cases[] = {
        {PKind::preparing, nt, true, true},  {PKind::waiting, nt, true, true},    {PKind::connecting, nt, true, false},
        {PKind::live, nt, true, false},      {PKind::stopping, nt, false, false}, {PKind::finalizing, nt, false, false},
        {PKind::preparing, CaptureMethod::mac, false, false}, {PKind::live, CaptureMethod::mac, false, false},
    };
    for (const Case& c : cases) {
        const auto v = valueIn(Phase::of(c.phase), c.method);
        EXPECT_EQ(v.journeyShown(), c.journey) << Phase::of(c.phase).name().toStdString();
        EXPECT_EQ(v.markShown(), c.mark) << Phase::of(c.phase).name().toStdString();
    }
}

QStringList titles(const QList<LiveCard::Button>& buttons) {
    QStringList out;
    for (const auto& b : buttons) out.append(b.kind == LiveCard::Button::Kind::progress ? QStringLiteral("(progress)") : b.title);
    return out;
}

TEST_F(PopoverRules, LiveButtonsPerPhase) {
    using BK = LiveCard::Button::Kind;
    auto saved = valueIn(Phase::done(summary(true)));
    auto unsavedPending = valueIn(Phase::done(summary(false)));
    unsavedPending.savePending = true;
    auto retrying = unsavedPending;
    retrying.retryingSave = true;
    const auto unsavedGone = valueIn(Phase::done(summary(false)));
    auto waitingWithLink = valueIn(Phase::of(PKind::waiting), CaptureMethod::notetaker);
    waitingWithLink.meetingUrl = QUrl("https://zoom.us/j/123");
    const auto waitingNoLink = valueIn(Phase::of(PKind::waiting), CaptureMethod::notetaker);

    struct Case {
        const char* what;
        LiveCard::Value value;
        QStringList titles;
    };
    const Case cases[] = {
        {"saved", saved, {"Done", "Review"}},
        {"unsaved, pending", unsavedPending, {"Done", "Retry save"}},
        {"retrying", retrying, {"Done", "Retrying…"}},
        {"unsaved, nothing to retry", unsavedGone, {"Done"}},
        {"failed", valueIn(Phase::failed("No microphone")), {"Done"}},
        {"waiting with a link", waitingWithLink, {"Open meeting", "Cancel notetaker"}},
        {"waiting without a link", waitingNoLink, {"Cancel notetaker"}},
        {"live mac", valueIn(Phase::of(PKind::live)), {"Open Pemmo window", "Stop & save"}},
        {"connecting notetaker", valueIn(Phase::of(PKind::connecting), CaptureMethod::notetaker),
         {"Open Pemmo window", "End & review"}},
        {"preparing", valueIn(Phase::of(PKind::preparing)), {"(progress)"}},
        {"stopping", valueIn(Phase::of(PKind::stopping)), {"(progress)"}},
        {"finalizing", valueIn(Phase::of(PKind::finalizing)), {"(progress)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(LiveCard::buttons(c.value)), c.titles) << c.what;

    // The kinds and states that matter: the retry is disabled while it runs, cancel is destructive,
    // stopping is armed with its second title, the finished card's Done is a soft button.
    EXPECT_FALSE(LiveCard::buttons(retrying)[1].enabled);
    EXPECT_TRUE(LiveCard::buttons(unsavedPending)[1].enabled);
    EXPECT_TRUE(LiveCard::buttons(waitingNoLink)[0].destructive);
    const auto stop = LiveCard::buttons(valueIn(Phase::of(PKind::live)))[1];
    EXPECT_EQ(stop.kind, BK::armed);
    EXPECT_EQ(stop.armedTitle, "Stop now?");
    EXPECT_EQ(LiveCard::buttons(valueIn(Phase::of(PKind::live), CaptureMethod::notetaker))[1].armedTitle, "End now?");
    EXPECT_EQ(LiveCard::buttons(saved)[0].kind, BK::soft);
    EXPECT_EQ(LiveCard::buttons(saved)[0].help, "Close this meeting on your computer");
    EXPECT_EQ(LiveCard::buttons(valueIn(Phase::failed("x")))[0].kind, BK::accent);
}

TEST_F(PopoverRules, LiveChipsCountOnlyWhatThereIs) {
    auto v = valueIn(Phase::of(PKind::live));
    EXPECT_TRUE(LiveCard::chipTexts(v).isEmpty());
    v.goalsTotal = 5;
    v.goalsAddressed = 2;
    v.participants = 3;
    EXPECT_EQ(LiveCard::chipTexts(v), (QStringList{"2/5 goals", "3 in room"}));
    v.goalsTotal = 0;
    EXPECT_EQ(LiveCard::chipTexts(v), QStringList{"3 in room"});
}

} // namespace
} // namespace pemmo::test
