// The activity derivation over plain sources: one table of what each source yields, and the
// store's choice among the candidates where precedence is the point.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "companion/ActivityDerivation.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;
using RP = ActivitySources::RecorderPhase;

const QDateTime kNow(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());

CalendarEvent derivationEvent(const QString& id, qint64 secondsAhead) {
    CalendarEvent event;
    event.eventId = id;
    event.title = QStringLiteral("Meeting ") + id;
    event.startTime = kNow.addMSecs(secondsAhead * 1000);
    return event;
}

struct Expect {
    QString id;
    Kind kind;
    Phase phase;
    QString status;
    QString symbol;
    std::optional<qint64> seconds;
    bool notetaker = false;
};

struct Case {
    const char* name;
    std::function<void(ActivitySources&, QList<CalendarEvent>&)> arrange;
    std::optional<Expect> first; // the first candidate; absent: no candidate at all
    int count = 1;
};

RecordingSummary derivationSummary(bool saved, bool bot) {
    RecordingSummary summary;
    summary.id = QStringLiteral("r1");
    summary.eventId = QStringLiteral("e1");
    summary.title = QStringLiteral("Northwind sync");
    if (bot) summary.notetakerBotId = QStringLiteral("bot-1");
    else summary.recordingId = QStringLiteral("rec-1");
    if (!saved) summary.saveError = QStringLiteral("upload failed");
    return summary;
}

void liveHere(ActivitySources& s) {
    s.recorder.phase = RP::live;
    s.recorder.eventId = QStringLiteral("e1");
    s.recorder.title = QStringLiteral("Northwind sync");
    s.recorder.elapsed = 65;
}

void waitingBot(ActivitySources& s, const char* status, int waitedSeconds) {
    s.recorder.phase = RP::waiting;
    s.recorder.byNotetaker = true;
    s.recorder.notetakerStatus = QString::fromLatin1(status);
    s.recorder.notetakerWaitingSince = kNow.addSecs(-waitedSeconds);
}

TEST(ActivityDerivation, EachSourceYieldsItsCandidate) {
    L10n::setLanguage(QStringLiteral("en"));
    const QString warn = QStringLiteral("exclamationmark.triangle.fill");
    const QString bot = QStringLiteral("person.wave.2.fill");
    const std::vector<Case> cases = {
        {"signed out while live", [](ActivitySources& s, auto&) { liveHere(s); s.signedIn = false; }, std::nullopt, 0},
        {"nothing going on", [](ActivitySources&, auto&) {}, std::nullopt, 0},
        {"live with video", [](ActivitySources& s, auto&) { liveHere(s); s.recorder.videoRecording = true; },
         Expect{"meeting:e1", Kind::Meeting, Phase::Live, "Recording video", "video.fill", 65}},
        {"live without video", [](ActivitySources& s, auto&) { liveHere(s); },
         Expect{"meeting:e1", Kind::Meeting, Phase::Live, "Recording", "waveform", 65}},
        {"quick recording", [](ActivitySources& s, auto&) { liveHere(s); s.recorder.eventId.reset(); },
         Expect{"meeting:current", Kind::Meeting, Phase::Live, "Recording", "waveform", 65}},
        {"paused freezes the clock",
         [](ActivitySources& s, auto&) { liveHere(s); s.recorder.paused = true; s.recorder.pausedAtElapsed = 40; },
         Expect{"meeting:e1", Kind::Meeting, Phase::Paused, "Capture paused", "pause.fill", 40}},
        {"notetaker live", [](ActivitySources& s, auto&) { liveHere(s); s.recorder.byNotetaker = true; },
         Expect{"meeting:e1", Kind::Meeting, Phase::Live, "Notetaker recording", bot, 65, true}},
        {"status line", [](ActivitySources& s, auto&) { liveHere(s); s.recorder.statusLine = QStringLiteral("Meeting audio stopped"); s.recorder.statusSymbol = QStringLiteral("speaker.slash.fill"); },
         Expect{"meeting:e1", Kind::Meeting, Phase::Warning, "Meeting audio stopped", "speaker.slash.fill", 65}},
        {"connection degraded",
         [](ActivitySources& s, auto&) { liveHere(s); s.recorder.connectionText = QStringLiteral("Reconnecting to Pemmo…"); s.recorder.liveDegraded = true; },
         Expect{"meeting:e1", Kind::Meeting, Phase::Warning, "Reconnecting to Pemmo…", "wifi.exclamationmark", 65}},
        {"preparing here", [](ActivitySources& s, auto&) { s.recorder.phase = RP::preparing; },
         Expect{"meeting:current", Kind::Meeting, Phase::Working, "Preparing recording…", "waveform", std::nullopt}},
        {"connecting the notetaker", [](ActivitySources& s, auto&) { s.recorder.phase = RP::connecting; s.recorder.byNotetaker = true; },
         Expect{"meeting:current", Kind::Meeting, Phase::Working, "Connecting to the notetaker…", bot, std::nullopt}},
        {"waiting room 91 s", [](ActivitySources& s, auto&) { waitingBot(s, "in_waiting_room", 91); },
         Expect{"meeting:current", Kind::Meeting, Phase::Warning, "Notetaker waiting · admit it", warn, std::nullopt}},
        {"waiting room 90 s", [](ActivitySources& s, auto&) { waitingBot(s, "in_waiting_room", 90); },
         Expect{"meeting:current", Kind::Meeting, Phase::Working, "Notetaker in the waiting room", bot, std::nullopt}},
        {"permission denied", [](ActivitySources& s, auto&) { waitingBot(s, "recording_permission_denied", 10); },
         Expect{"meeting:current", Kind::Meeting, Phase::Warning, "Notetaker waiting · admit it", warn, std::nullopt}},
        {"joining for 91 s", [](ActivitySources& s, auto&) { waitingBot(s, "joining_call", 91); },
         Expect{"meeting:current", Kind::Meeting, Phase::Warning, "Notetaker joining…", warn, std::nullopt}},
        {"no bot yet", [](ActivitySources& s, auto&) { waitingBot(s, "x", 0); s.recorder.notetakerStatus.reset(); s.recorder.notetakerWaitingSince.reset(); },
         Expect{"meeting:current", Kind::Meeting, Phase::Working, "Notetaker on its way…", bot, std::nullopt}},
        {"saving", [](ActivitySources& s, auto&) { s.recorder.phase = RP::finalizing; },
         Expect{"meeting:current", Kind::Meeting, Phase::Working, "Saving recording…", "arrow.up.circle", std::nullopt}},
        {"failed by notetaker", [](ActivitySources& s, auto&) { s.recorder.phase = RP::failed; s.recorder.byNotetaker = true; },
         Expect{"meeting:current", Kind::Meeting, Phase::Warning, "Notetaker needs attention", warn, std::nullopt}},
        {"saved, notes failed for this event",
         [](ActivitySources& s, auto&) {
             s.recorder.phase = RP::done;
             s.recorder.summary = derivationSummary(true, false);
             s.debrief = ActivitySources::Debrief{QStringLiteral("e1"), false, QStringLiteral("failed")};
         },
         Expect{"meeting:e1", Kind::Meeting, Phase::Warning, "Recording saved · notes need attention", warn, std::nullopt}},
        {"saved, another event's debrief",
         [](ActivitySources& s, auto&) {
             s.recorder.phase = RP::done;
             s.recorder.summary = derivationSummary(true, false);
             s.debrief = ActivitySources::Debrief{QStringLiteral("e2"), true, QStringLiteral("failed")};
         },
         Expect{"meeting:e1", Kind::Meeting, Phase::Saved, "Recording saved", "checkmark.circle.fill", std::nullopt}},
        {"saved by the notetaker",
         [](ActivitySources& s, auto&) { s.recorder.phase = RP::done; s.recorder.summary = derivationSummary(true, true); },
         Expect{"meeting:e1", Kind::Meeting, Phase::Saved, "Notetaker finished · notes on their way", "checkmark.circle.fill", std::nullopt}},
        {"notes ready",
         [](ActivitySources& s, auto&) {
             s.recorder.phase = RP::done;
             s.recorder.summary = derivationSummary(true, false);
             s.debrief = ActivitySources::Debrief{QStringLiteral("e1"), true, std::nullopt};
         },
         Expect{"meeting:e1", Kind::Meeting, Phase::Ready, "Notes ready", "checkmark.circle.fill", std::nullopt}},
        {"save error",
         [](ActivitySources& s, auto&) { s.recorder.phase = RP::done; s.recorder.summary = derivationSummary(false, false); },
         Expect{"meeting:e1", Kind::Meeting, Phase::Warning, "Recording needs attention", warn, std::nullopt}},
        {"bot may still be in the meeting",
         [](ActivitySources& s, auto&) {
             s.recorder.phase = RP::done;
             s.recorder.summary = derivationSummary(true, true);
             s.recorder.notetakerError = QStringLiteral("leave failed");
         },
         Expect{"meeting:e1", Kind::Meeting, Phase::Warning, "The notetaker may still be in the meeting", warn, std::nullopt}},
        {"ringing without a start",
         [](ActivitySources& s, auto&) { s.call.state = QStringLiteral("ringing"); s.call.number = QStringLiteral("+4930123"); },
         Expect{"call:current", Kind::Call, Phase::Working, "Calling…", "phone.fill", std::nullopt}},
        {"connected, muted and on hold",
         [](ActivitySources& s, auto&) {
             s.call = {QStringLiteral("in_call"), QStringLiteral("c1"), QStringLiteral("Ada"), std::nullopt, kNow.addMSecs(-12'700), true, true};
         },
         Expect{"call:c1", Kind::Call, Phase::Live, "On hold", "phone.fill", 12}},
        {"a call hides a Meet",
         [](ActivitySources& s, auto&) { s.call.state = QStringLiteral("incoming"); s.inMeet = true; },
         Expect{"call:current", Kind::Call, Phase::Live, "Incoming call", "phone.fill", std::nullopt}},
        {"Meet", [](ActivitySources& s, auto&) { s.inMeet = true; },
         Expect{"meet:current", Kind::Meet, Phase::Live, "In a meeting", "video.fill", std::nullopt}},
        {"focus ending in 59.5 s",
         [](ActivitySources& s, auto&) { s.focus = ActivitySources::Focus{std::nullopt, QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()), kNow.addMSecs(59'500)}; },
         Expect{"focus:1700000000.0", Kind::Focus, Phase::Live, "Focusing", "moon.fill", 60}},
        {"focus ended 3 s ago",
         [](ActivitySources& s, auto&) { s.focus = ActivitySources::Focus{QStringLiteral("Deep work"), QDateTime::fromMSecsSinceEpoch(1700000000250, QTimeZone::utc()), kNow.addSecs(-3)}; },
         Expect{"focus:1700000000.25", Kind::Focus, Phase::Live, "Focusing", "moon.fill", 0}},
        {"work needs the user",
         [](ActivitySources& s, auto&) {
             s.selectedWork = ActivitySources::Work{QStringLiteral("w1"), QStringLiteral("Send pricing"), QStringLiteral("promise"), QStringLiteral("needs_you"), QStringLiteral("Needs you")};
             s.companionWorkID = QStringLiteral("w1");
         },
         Expect{"work:w1", Kind::Work, Phase::Warning, "Needs you", "checkmark.seal", std::nullopt}},
        {"another work item selected",
         [](ActivitySources& s, auto&) {
             s.selectedWork = ActivitySources::Work{QStringLiteral("w2"), QStringLiteral("x"), QStringLiteral("agent"), QStringLiteral("working"), QStringLiteral("Working")};
             s.companionWorkID = QStringLiteral("w1");
         },
         std::nullopt, 0},
        {"handled work",
         [](ActivitySources& s, auto&) {
             s.selectedWork = ActivitySources::Work{QStringLiteral("w1"), QStringLiteral("x"), QStringLiteral("agent"), QStringLiteral("handled"), QStringLiteral("Handled")};
             s.companionWorkID = QStringLiteral("w1");
         },
         std::nullopt, 0},
        {"meeting in 300 s", [](ActivitySources&, QList<CalendarEvent>& today) { today = {derivationEvent("u1", 300)}; },
         Expect{"upcoming:u1", Kind::Upcoming, Phase::Upcoming, "Meeting in 5 min", "calendar", std::nullopt}},
        {"meeting in 20 s, after one that started",
         [](ActivitySources&, QList<CalendarEvent>& today) { today = {derivationEvent("past", 0), derivationEvent("u1", 20)}; },
         Expect{"upcoming:u1", Kind::Upcoming, Phase::Upcoming, "Meeting in 1 min", "calendar", std::nullopt}},
        {"meeting in 301 s", [](ActivitySources&, QList<CalendarEvent>& today) { today = {derivationEvent("u1", 301)}; }, std::nullopt, 0},
        {"all-day, cancelled, with notes, wrapped: the next one",
         [](ActivitySources& s, QList<CalendarEvent>& today) {
             today = {derivationEvent("a", 60), derivationEvent("b", 60), derivationEvent("c", 60), derivationEvent("d", 60), derivationEvent("e", 150)};
             today[0].allDay = true;
             today[1].status = QStringLiteral("Cancelled");
             today[2].hasNotes = true;
             s.isWrapped = [](const CalendarEvent& event) { return event.eventId == u"d"; };
         },
         Expect{"upcoming:e", Kind::Upcoming, Phase::Upcoming, "Meeting in 3 min", "calendar", std::nullopt}},
        {"do not disturb", [](ActivitySources& s, QList<CalendarEvent>& today) { today = {derivationEvent("u1", 60)}; s.presence = QStringLiteral("dnd"); },
         std::nullopt, 0},
        {"upcoming meetings hidden",
         [](ActivitySources& s, QList<CalendarEvent>& today) { today = {derivationEvent("u1", 60)}; s.showUpcoming = false; }, std::nullopt, 0},
        {"everything at once, in tie-break order",
         [](ActivitySources& s, QList<CalendarEvent>& today) {
             liveHere(s);
             s.inMeet = true;
             s.focus = ActivitySources::Focus{std::nullopt, kNow, kNow.addSecs(600)};
             s.selectedWork = ActivitySources::Work{QStringLiteral("w1"), QStringLiteral("x"), QStringLiteral("proposal"), QStringLiteral("working"), QStringLiteral("Working")};
             s.companionWorkID = QStringLiteral("w1");
             today = {derivationEvent("u1", 60)};
         },
         Expect{"meeting:e1", Kind::Meeting, Phase::Live, "Recording", "waveform", 65}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<CalendarEvent> today;
        ActivitySources s;
        s.now = kNow;
        s.signedIn = true;
        c.arrange(s, today);
        s.today = &today;
        const QList<CompanionActivity> candidates = deriveActivities(s);
        ASSERT_EQ(candidates.size(), c.count);
        if (!c.first) continue;
        const CompanionActivity& a = candidates.first();
        EXPECT_EQ(a.id, c.first->id);
        EXPECT_EQ(a.kind, c.first->kind);
        EXPECT_EQ(a.phase, c.first->phase);
        EXPECT_EQ(a.status, c.first->status);
        EXPECT_EQ(a.symbol, c.first->symbol);
        EXPECT_EQ(a.seconds, c.first->seconds);
        EXPECT_EQ(a.notetaker, c.first->notetaker);
    }
}

TEST(ActivityDerivation, FallbackTitles) {
    L10n::setLanguage(QStringLiteral("en"));
    ActivitySources s;
    s.now = kNow;
    s.signedIn = true;
    s.call.state = QStringLiteral("in_call");
    s.call.name = QString();
    s.focus = ActivitySources::Focus{std::nullopt, kNow, kNow.addSecs(60)};
    QList<CompanionActivity> candidates = deriveActivities(s);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].title, QStringLiteral("Call")); // an empty name and no number
    EXPECT_EQ(candidates[1].title, QStringLiteral("Focus session"));
    s.call.number = QString(); // an empty number is still the number
    s.focus->title = QString();
    candidates = deriveActivities(s);
    EXPECT_EQ(candidates[0].title, QString());
    EXPECT_EQ(candidates[1].title, QString());
}

TEST(ActivityDerivation, WarningMeetingStaysShownDuringACall) {
    L10n::setLanguage(QStringLiteral("en"));
    ActivitySources s;
    s.now = kNow;
    s.signedIn = true;
    liveHere(s);
    s.recorder.connectionText = QStringLiteral("Reconnecting to Pemmo…");
    s.call.state = QStringLiteral("in_call");
    CompanionActivityStore store;
    store.publish(deriveActivities(s));
    ASSERT_TRUE(store.current());
    EXPECT_EQ(store.current()->kind, Kind::Meeting);
    // Healthy again, the live meeting (90) still outranks the call (85).
    s.recorder.connectionText.reset();
    store.publish(deriveActivities(s));
    EXPECT_EQ(store.current()->phase, Phase::Live);
}

TEST(ActivityDerivation, FocusIdentifiersReadBack) {
    const struct {
        qint64 ms;
        const char* id;
    } cases[] = {
        {1700000000000, "focus:1700000000.0"},
        {1700000000500, "focus:1700000000.5"},
        {1700000000123, "focus:1700000000.123"},
        {0, "focus:0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(focusActivityId(QDateTime::fromMSecsSinceEpoch(c.ms, QTimeZone::utc())), QString::fromLatin1(c.id)) << c.id;
}

} // namespace
} // namespace pemmo
