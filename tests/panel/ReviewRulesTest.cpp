// The meeting review's decisions, without pixels: step states and details, the header's headline
// and sub-line, the ready summary and which page shows.
#include <gtest/gtest.h>

#include "panel/ReviewRules.h"

namespace pemmo::review {
namespace {

using K = Phase::Kind;
using S = ReviewStepState;

RecordingSummary savedSummary(qint64 seconds = 307) {
    RecordingSummary s;
    s.id = QStringLiteral("rec-1");
    s.eventId = QStringLiteral("ev-1");
    s.title = QStringLiteral("Acme");
    s.durationSeconds = seconds;
    s.recordingId = QStringLiteral("r-1");
    return s;
}

RecordingSummary failedSummary(std::optional<QString> error = QStringLiteral("Upload not confirmed")) {
    RecordingSummary s = savedSummary();
    s.recordingId.reset();
    s.saveError = std::move(error);
    return s;
}

DebriefPreview readyDebrief() {
    DebriefPreview d;
    d.notesReady = true;
    d.notesStatus = QStringLiteral("completed");
    d.summary = QStringLiteral("Agreed a pilot.");
    return d;
}

ReviewFacts doneFacts(RecordingSummary summary, std::optional<DebriefPreview> debrief = std::nullopt) {
    ReviewFacts f;
    f.phase = Phase::done(summary);
    if (debrief) {
        f.debriefEventId = summary.eventId;
        f.companionDebrief = std::move(debrief);
    }
    return f;
}

QStringList titles(const QList<ReviewStep>& steps) {
    QStringList t;
    for (const ReviewStep& s : steps) t.append(s.title);
    return t;
}

TEST(ReviewRules, RecordingStepFollowsThePhaseAndMethod) {
    struct Row {
        Phase phase;
        CaptureMethod method;
        bool pending;
        S state;
        QString detail;
    };
    RecordingSummary notetaker = failedSummary();
    notetaker.notetakerBotId = QStringLiteral("bot-1");
    const QList<Row> rows{
        {Phase::idle(), CaptureMethod::mac, false, S::pending, QString()},
        {Phase::of(K::live), CaptureMethod::mac, false, S::pending, QString()},
        {Phase::failed(QStringLiteral("x")), CaptureMethod::mac, false, S::pending, QString()},
        {Phase::of(K::stopping), CaptureMethod::mac, false, S::active, QStringLiteral("Finishing transcript")},
        {Phase::of(K::stopping), CaptureMethod::notetaker, false, S::active, QStringLiteral("Leaving the meeting")},
        {Phase::of(K::finalizing), CaptureMethod::mac, false, S::active, QStringLiteral("Uploading audio")},
        {Phase::of(K::finalizing), CaptureMethod::notetaker, false, S::active, QStringLiteral("Handing off to Pemmo")},
        {Phase::done(savedSummary()), CaptureMethod::mac, false, S::done, QStringLiteral("Saved · 5:07")},
        {Phase::done(failedSummary()), CaptureMethod::mac, true, S::failed, QStringLiteral("Not saved · retry below")},
        {Phase::done(failedSummary()), CaptureMethod::mac, false, S::failed, QStringLiteral("Not saved")},
        // The notetaker's capture is named even when its save failed.
        {Phase::done(notetaker), CaptureMethod::notetaker, true, S::failed, QStringLiteral("Captured by Pemmo Notetaker · 5:07")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase.name().toStdString() + " " + row.detail.toStdString());
        EXPECT_EQ(recordingState(row.phase), row.state);
        EXPECT_EQ(recordingDetail(row.phase, row.method, row.pending), row.detail);
    }
}

TEST(ReviewRules, VideoStepShowsUploadProgressAndOnlyFinishedStates) {
    using V = VideoRecorder::State;
    EXPECT_EQ(videoStep(V::saving(0.426)), (StepStatus{S::active, QStringLiteral("Uploading · 43%")}));
    EXPECT_EQ(videoStep(V::saving(0)), (StepStatus{S::active, QStringLiteral("Finishing the video upload.")}));
    EXPECT_EQ(videoStep(V::saving(1)), (StepStatus{S::active, QStringLiteral("Finishing the video upload.")}));
    EXPECT_EQ(videoStep(V::saving(0.005)), (StepStatus{S::active, QStringLiteral("Uploading · 1%")})); // halves up
    EXPECT_EQ(videoStep(V::Kind::uploaded), (StepStatus{S::done, QStringLiteral("Saved with the recording")}));
    EXPECT_EQ(videoStep(V::Kind::failed), (StepStatus{S::failed, QStringLiteral("Not saved · audio only")}));
    for (V::Kind kind : {V::Kind::off, V::Kind::searching, V::Kind::recording, V::Kind::paused, V::Kind::stopped})
        EXPECT_FALSE(videoStep(kind));
}

TEST(ReviewRules, NotesNextStepsAndFollowupStates) {
    DebriefPreview writing;
    writing.notesStatus = QStringLiteral("processing");
    DebriefPreview failed;
    failed.notesStatus = QStringLiteral("error");
    EXPECT_EQ(notesState(nullptr, false), S::pending);
    EXPECT_EQ(notesState(nullptr, true), S::active);
    EXPECT_EQ(notesState(&writing), S::active);
    EXPECT_EQ(notesState(&failed), S::failed);
    DebriefPreview ready = readyDebrief();
    EXPECT_EQ(notesState(&ready), S::done);

    struct Next {
        int actionCount;
        int items;
        int nextSteps;
        QString detail;
        S state;
    };
    for (const Next& n : QList<Next>{{1, 1, 0, QStringLiteral("1 to review"), S::ready},
                                     {4, 4, 0, QStringLiteral("4 to review"), S::ready},
                                     {0, 2, 0, QStringLiteral("All done"), S::done},
                                     {0, 0, 3, QStringLiteral("3 listed"), S::done},
                                     {0, 0, 0, QStringLiteral("None captured"), S::done}}) {
        DebriefPreview d = readyDebrief();
        d.actionCount = n.actionCount;
        for (int i = 0; i < n.items; ++i) d.actionItems.append({QString::number(i), QStringLiteral("x")});
        for (int i = 0; i < n.nextSteps; ++i) d.nextSteps.append(QStringLiteral("step"));
        EXPECT_EQ(nextStepsDetail(&d), n.detail);
        EXPECT_EQ(nextStepsState(&d), n.state);
    }
    EXPECT_EQ(nextStepsDetail(&writing), QStringLiteral("After notes"));
    EXPECT_EQ(nextStepsState(nullptr), S::pending);

    ReviewFollowup written{QStringLiteral("Hi"), QStringLiteral("Body"), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    struct Follow {
        std::optional<ReviewFollowup> followup;
        std::optional<QString> status;
        bool has;
        S state;
    };
    ReviewFollowup sent = written;
    sent.status = QStringLiteral("sent");
    ReviewFollowup empty = written;
    empty.body.clear();
    for (const Follow& c : QList<Follow>{{written, QStringLiteral("completed"), true, S::ready},
                                         {sent, QStringLiteral("completed"), true, S::done},
                                         {empty, QStringLiteral("completed"), true, S::pending},
                                         {std::nullopt, QStringLiteral("failed"), true, S::failed},
                                         {std::nullopt, QStringLiteral("processing"), true, S::active},
                                         {std::nullopt, QStringLiteral("processing"), false, S::pending}}) {
        DebriefPreview d = readyDebrief();
        d.followup = c.followup;
        d.followupStatus = c.status;
        d.hasFollowup = c.has;
        EXPECT_EQ(followupState(&d), c.state);
    }
    EXPECT_EQ(followupState(&writing), S::pending);
}

TEST(ReviewRules, StepsListedForEachStage) {
    ReviewFacts busy;
    busy.phase = Phase::of(K::stopping);
    busy.video = VideoRecorder::State::saving(0.5);
    EXPECT_EQ(titles(steps(busy)), QStringList{QStringLiteral("Recording")});

    // Saved, nothing from the service yet: the notes steps wait and none opens.
    ReviewFacts waiting = doneFacts(savedSummary());
    const QList<ReviewStep> w = steps(waiting);
    EXPECT_EQ(titles(w), (QStringList{"Recording", "Notes", "Next steps", "Follow-up"}));
    EXPECT_EQ(w[1].detail, QStringLiteral("Waiting for the recording…"));
    EXPECT_EQ(w[3].detail, QStringLiteral("After notes"));
    for (const ReviewStep& s : w) EXPECT_FALSE(s.action);

    // A failed save lists no step that waits for notes, video included only when it has a state.
    ReviewFacts failed = doneFacts(failedSummary());
    failed.video = VideoRecorder::State(VideoRecorder::State::Kind::failed);
    EXPECT_EQ(titles(steps(failed)), (QStringList{"Recording", "Video"}));

    // Everything ready: notes, next steps, follow-up, conversation, promises and CRM, each opening.
    DebriefPreview d = readyDebrief();
    d.actionCount = 2;
    d.actionItems = {{QStringLiteral("a"), QStringLiteral("x")}};
    d.promiseCount = 2;
    d.crmCount = 1;
    d.followup = ReviewFollowup{QStringLiteral("S"), QStringLiteral("B"), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    d.followupStatus = QStringLiteral("completed");
    ReviewFacts ready = doneFacts(savedSummary(), d);
    ready.analysisEventId = QStringLiteral("ev-1");
    InteractionStats stats;
    stats.tiles = {{InteractionStats::Kind::interruptions, 3}, {InteractionStats::Kind::patience, 100}};
    ready.analysis = CallAnalysis::ready(stats);
    const QList<ReviewStep> r = steps(ready);
    EXPECT_EQ(titles(r), (QStringList{"Recording", "Notes", "Next steps", "Follow-up", "Conversation", "Promises", "CRM changes"}));
    EXPECT_EQ(r[1].action, ReviewTarget::to(ReviewPage::notes));
    EXPECT_EQ(r[2].action, ReviewTarget::to(ReviewPage::nextSteps));
    EXPECT_EQ(r[3].action, ReviewTarget::to(ReviewPage::followup));
    EXPECT_EQ(r[4].detail, QStringLiteral("%1 of 2 in range").arg(stats.healthyTileCount()));
    EXPECT_EQ(r[5].detail, QStringLiteral("2 to confirm in Pemmo"));
    EXPECT_EQ(r[6].action, ReviewTarget::inWorkspace(QStringLiteral("crm")));

    // A debrief or an analysis of another meeting counts as none.
    ready.debriefEventId = QStringLiteral("ev-other");
    ready.analysisEventId = QStringLiteral("ev-other");
    EXPECT_EQ(titles(steps(ready)), (QStringList{"Recording", "Notes", "Next steps", "Follow-up"}));
}

TEST(ReviewRules, HeadlineForEveryPhase) {
    struct Row {
        Phase phase;
        CaptureMethod method;
        bool warning;
        QString headline;
    };
    const QString later = QStringLiteral("Your meeting review will be available when capture ends.");
    const QList<Row> rows{
        {Phase::of(K::stopping), CaptureMethod::notetaker, false, QStringLiteral("The notetaker is leaving…")},
        {Phase::of(K::stopping), CaptureMethod::mac, false, QStringLiteral("Finishing the transcript…")},
        {Phase::of(K::finalizing), CaptureMethod::notetaker, false, QStringLiteral("Wrapping up…")},
        {Phase::of(K::finalizing), CaptureMethod::mac, false, QStringLiteral("Saving the recording…")},
        {Phase::done(failedSummary()), CaptureMethod::mac, false, QStringLiteral("Recording needs attention")},
        {Phase::done(failedSummary(std::nullopt)), CaptureMethod::mac, false, QStringLiteral("Recording needs attention")},
        {Phase::done(savedSummary()), CaptureMethod::notetaker, true, QStringLiteral("Waiting for the notetaker to leave")},
        {Phase::done(savedSummary()), CaptureMethod::mac, false, QStringLiteral("Meeting saved")},
    };
    for (const Row& row : rows) EXPECT_EQ(headline(row.phase, row.method, row.warning), row.headline);
    for (K kind : {K::idle, K::preparing, K::waiting, K::connecting, K::live})
        EXPECT_EQ(headline(Phase::of(kind), CaptureMethod::mac, false), later);
    EXPECT_EQ(headline(Phase::failed(QStringLiteral("no mic")), CaptureMethod::mac, false), later);
}

TEST(ReviewRules, SublineFirstMatchingRowWins) {
    DebriefPreview failedNotes = readyDebrief();
    failedNotes.notesStatus = QStringLiteral("error"); // wins over notesReady
    DebriefPreview all = readyDebrief();
    all.followup = ReviewFollowup{QStringLiteral("S"), QStringLiteral("B"), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    DebriefPreview drafting = readyDebrief();
    drafting.followup = ReviewFollowup{QStringLiteral("S"), QString(), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    drafting.followupStatus = QStringLiteral("processing");
    DebriefPreview notesOnly = readyDebrief();
    DebriefPreview writing;
    writing.notesStatus = QStringLiteral("processing");

    const Phase saved = Phase::done(savedSummary(3725));
    struct Row {
        Phase phase;
        bool retry;
        const DebriefPreview* debrief;
        QString subline;
    };
    const QList<Row> rows{
        {Phase::of(K::live), false, nullptr, QStringLiteral("Pemmo keeps the last lines, then saves the audio.")},
        {Phase::done(failedSummary()), true, nullptr, QStringLiteral("5:07 recorded · retry the save below")},
        // No upload to retry: no promise of a retry row that is not there.
        {Phase::done(failedSummary()), false, nullptr, QStringLiteral("5:07 recorded · not saved")},
        {saved, false, &failedNotes, QStringLiteral("Recording saved · notes need attention")},
        {saved, false, &all, QStringLiteral("1:02:05 recorded · notes, next steps and follow-up are ready")},
        {saved, false, &drafting, QStringLiteral("1:02:05 recorded · notes ready, follow-up drafting")},
        {saved, false, &notesOnly, QStringLiteral("Recording saved · notes ready")},
        {saved, false, &writing, QStringLiteral("1:02:05 recorded · Oru is writing your notes. This usually takes a few minutes.")},
        {saved, false, nullptr, QStringLiteral("1:02:05 recorded · Oru is writing your notes. This usually takes a few minutes.")},
    };
    for (const Row& row : rows) EXPECT_EQ(subline(row.phase, row.retry, row.debrief), row.subline);
}

TEST(ReviewRules, UnsavedSummaryWithoutErrorIsAFailedSave) {
    // Neither an error nor a recording or notetaker id: the notes will never come.
    ReviewFacts f = doneFacts(failedSummary(std::nullopt));
    EXPECT_TRUE(f.saveFailed());
    EXPECT_EQ(saveFailureNotice(f), QStringLiteral("The recording was not saved. Open Pemmo to check this meeting."));
    EXPECT_FALSE(f.retryOffered());
    EXPECT_EQ(titles(steps(f)), QStringList{QStringLiteral("Recording")});
    EXPECT_EQ(steps(f)[0].state, S::failed);
    EXPECT_TRUE(deliverablesExpanded(f, false));
    EXPECT_EQ(statusTone(f), StatusTone::warning);
    EXPECT_FALSE(offersRefresh(f));

    ReviewFacts pending = doneFacts(failedSummary());
    pending.pendingUpload = true;
    EXPECT_EQ(saveFailureNotice(pending),
              QStringLiteral("The recording has not been confirmed. You can retry saving without recording again."));
    EXPECT_TRUE(pending.retryOffered());
}

TEST(ReviewRules, BadgeDisclosureAndNotetakerWarning) {
    ReviewFacts saved = doneFacts(savedSummary());
    EXPECT_EQ(statusSymbol(saved), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(statusTone(saved), StatusTone::accent);
    EXPECT_FALSE(deliverablesExpanded(saved, false));
    EXPECT_TRUE(deliverablesExpanded(saved, true));
    EXPECT_EQ(deliverablesLabel(saved), QStringLiteral("Recording, notes & processing status"));
    saved.debriefEventId = QStringLiteral("ev-1");
    saved.companionDebrief = readyDebrief();
    EXPECT_EQ(statusSymbol(saved), QStringLiteral("checkmark.circle.fill"));

    ReviewFacts failed;
    failed.phase = Phase::failed(QStringLiteral("x"));
    EXPECT_EQ(statusSymbol(failed), QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(statusTone(failed), StatusTone::warning);
    EXPECT_FALSE(offersRefresh(failed));
    EXPECT_EQ(deliverablesLabel(failed), QStringLiteral("Saving your meeting"));

    RecordingSummary bot = savedSummary();
    bot.recordingId.reset();
    bot.notetakerBotId = QStringLiteral("bot-1");
    ReviewFacts warning = doneFacts(bot);
    warning.notetakerError = QStringLiteral("Could not reach the notetaker");
    EXPECT_TRUE(warning.showsNotetakerWarning());
    EXPECT_EQ(statusTone(warning), StatusTone::warning);
    bot.notetakerBotId = QString(); // an empty bot id: no card
    EXPECT_FALSE(doneFacts(bot).showsNotetakerWarning());
}

TEST(ReviewRules, ReadySummaryRowsAndTitle) {
    DebriefPreview d;
    EXPECT_EQ(readyTitle(d), QStringLiteral("What happens next"));
    EXPECT_TRUE(readyRows(d).isEmpty());
    d.promiseCount = 3;
    EXPECT_EQ(readyTitle(d), QStringLiteral("Ready for your review"));
    ASSERT_EQ(readyRows(d).size(), 1);
    EXPECT_EQ(readyRows(d)[0].title, QStringLiteral("Confirm 3 commitments"));
    EXPECT_EQ(readyRows(d)[0].action, ReviewTarget::inWorkspace(QStringLiteral("promises")));

    d.actionCount = 2;
    d.crmCount = 1;
    d.followup = ReviewFollowup{QStringLiteral("S"), QStringLiteral("B"), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    QStringList rowTitles;
    for (const ReadyRow& r : readyRows(d)) rowTitles.append(r.title);
    EXPECT_EQ(rowTitles, (QStringList{"Review 2 next steps", "Confirm 3 commitments", "Review 1 CRM update", "Review follow-up email"}));
    d.followup->status = QStringLiteral("sent");
    EXPECT_EQ(readyRows(d).size(), 3);
}

TEST(ReviewRules, ChosenPageShowsOnlyWithItsData) {
    ReviewFacts f = doneFacts(savedSummary(), readyDebrief());
    f.reviewPage = ReviewPage::notes;
    EXPECT_EQ(shownPage(f), ReviewPage::notes);
    f.reviewPage = ReviewPage::conversation;
    f.analysisEventId = QStringLiteral("ev-1");
    f.analysis = CallAnalysis::analysing();
    EXPECT_FALSE(shownPage(f));
    InteractionStats stats;
    stats.tiles = {{InteractionStats::Kind::interruptions, 3}};
    f.analysis = CallAnalysis::ready(stats);
    EXPECT_EQ(shownPage(f), ReviewPage::conversation);
    f.debriefEventId = QStringLiteral("ev-other");
    EXPECT_FALSE(shownPage(f));
}

TEST(ReviewRules, PageTexts) {
    ReviewActionItem item{QStringLiteral("a"), QStringLiteral("Send"), std::nullopt, std::nullopt};
    EXPECT_EQ(actionItemMeta(item), QString());
    item.dueDate = QStringLiteral("2026-12-22");
    EXPECT_EQ(actionItemMeta(item), QStringLiteral("Due 2026-12-22"));
    item.assigneeName = QStringLiteral("Ada");
    EXPECT_EQ(actionItemMeta(item), QStringLiteral("Ada · Due 2026-12-22"));

    ReviewFollowup f{QString(), QStringLiteral("Body"), {}, QStringLiteral("draft"), QStringLiteral("completed"), {}};
    EXPECT_EQ(followupCopyText(f), QStringLiteral("Body"));
    f.subject = QStringLiteral("Hi");
    EXPECT_EQ(followupCopyText(f), QStringLiteral("Hi\n\nBody"));
}

} // namespace
} // namespace pemmo::review
