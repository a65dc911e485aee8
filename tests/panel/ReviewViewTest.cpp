// The meeting review offscreen, on a real recording coordinator and meeting companion against the
// development service: the phases set on the coordinator, the debrief loaded by the companion.
#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "capture/DiskSpool.h"
#include "devservice/modules/MeetingCompanion.h"
#include "meetings/RecentMeetingHistory.h"
#include "panel/HUDReviewView.h"
#include "panel/PanelFeedsHarness.h"
#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

using Phase = RecordingCoordinator::Phase;
using Page = HUDViewModel::ReviewPage;

const QString kEvent = QStringLiteral("ev-review");

struct ReviewRig {
    ReviewRig() : prefs(*feeds.lives.defaults), view(*feeds.model, prefs) { view.resize(420, 900); }

    dev::DevService& service() { return feeds.lives.dev.service(); }
    RecordingCoordinator& coordinator() { return feeds.coordinator(); }
    MeetingCompanion& companion() { return *feeds.companion; }
    // The next debrief answer is held until the test lets it go, so that its loading can be seen.
    int slowDebrief() {
        return service().injectFault(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/debrief"), dev::Fault::hold());
    }
    bool shows(const QString& text) const { return view.shownTexts().contains(text); }
    void click(const QString& textOrTip) {
        PemmoButton* b = view.button(textOrTip);
        ASSERT_TRUE(b) << textOrTip.toStdString() << " in " << view.shownTexts().join(" | ").toStdString();
        b->click();
    }

    RecordingSummary summary(bool saved = true) const {
        RecordingSummary s;
        s.id = QStringLiteral("sum-1");
        s.eventId = kEvent;
        s.title = QStringLiteral("Acme pilot review");
        s.durationSeconds = 307;
        if (saved) s.recordingId = QStringLiteral("dev-rec-zoom");
        return s;
    }

    PanelFeedsHarness feeds;
    HUDPrefs prefs;
    HUDReviewView view;
};

TEST(ReviewView, MovesThroughThePhasesToTheReadySummaryAndItsPages) {
    ReviewRig rig;
    rig.service().state().setValue({QStringLiteral("debriefs"), kEvent}, dev::sampleZoomDebrief());

    EXPECT_TRUE(rig.shows(QStringLiteral("Your meeting review will be available when capture ends.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Recording")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Refresh")));

    rig.coordinator().setPhase(Phase::of(Phase::Kind::stopping));
    EXPECT_TRUE(rig.shows(QStringLiteral("Finishing the transcript…")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Finishing transcript")));
    // While saving the disclosure stays open whatever the user does.
    rig.click(QStringLiteral("Saving your meeting"));
    EXPECT_TRUE(rig.view.deliverablesExpanded());
    EXPECT_TRUE(rig.shows(QStringLiteral("Recording")));

    // Done: the model asks for the debrief; Refresh waits while it loads.
    const int debrief = rig.slowDebrief();
    rig.coordinator().setPhase(Phase::done(rig.summary()));
    ASSERT_TRUE(waitUntil([&] { return rig.companion().debriefLoading(); }));
    ASSERT_TRUE(rig.view.button(QStringLiteral("Refresh")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Refresh"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.service().heldReplies(debrief) == 1; }));
    rig.service().release(debrief);
    ASSERT_TRUE(waitUntil([&] { return rig.shows(QStringLiteral("Ready for your review")); }));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Refresh"))->isEnabled());
    EXPECT_TRUE(rig.shows(QStringLiteral("Meeting saved")));
    EXPECT_TRUE(rig.shows(QStringLiteral("5:07 recorded · notes, next steps and follow-up are ready")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Review 2 next steps")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Confirm 1 commitment")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Review follow-up email")));
    // Saved: the disclosure closed by itself; the user opens it.
    EXPECT_FALSE(rig.shows(QStringLiteral("Saved · 5:07")));
    rig.click(QStringLiteral("Recording, notes & processing status"));
    EXPECT_TRUE(rig.shows(QStringLiteral("Saved · 5:07")));

    // Commitments open in the workspace's review.
    std::optional<std::pair<QString, std::optional<QString>>> opened;
    rig.feeds.model->onOpenReview = [&](const QString& id, const std::optional<QString>& section) { opened = {id, section}; };
    rig.click(QStringLiteral("Confirm 1 commitment"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->first, kEvent);
    EXPECT_EQ(opened->second, QStringLiteral("promises"));

    // Notes open from the button and "Review" returns.
    rig.click(QStringLiteral("Read meeting notes"));
    EXPECT_EQ(rig.view.reviewPage(), Page::notes);
    EXPECT_EQ(rig.view.shownPage(), Page::notes);
    EXPECT_TRUE(rig.shows(QStringLiteral("The pipeline is on track; two deals need a push.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Key points")));
    rig.click(QStringLiteral("Review"));
    EXPECT_FALSE(rig.view.reviewPage());
    EXPECT_TRUE(rig.shows(QStringLiteral("Ready for your review")));

    // Next steps: ticking an item goes through the companion, at once on screen, then to the service.
    rig.click(QStringLiteral("Review 2 next steps"));
    EXPECT_EQ(rig.view.shownPage(), Page::nextSteps);
    EXPECT_TRUE(rig.shows(QStringLiteral("Send the pricing summary")));
    const int openBefore = int(rig.view.shownTexts().count());
    PemmoButton* done = rig.view.button(QStringLiteral("Mark as done"));
    ASSERT_TRUE(done);
    done->click();
    EXPECT_EQ(rig.companion().debrief()->actionItems[0].status, QStringLiteral("completed"));
    EXPECT_EQ(rig.companion().debrief()->actionCount, 1);
    EXPECT_EQ(int(rig.view.shownTexts().count()), openBefore);
    ASSERT_TRUE(waitUntil([&] {
        return rig.service().state().value({QStringLiteral("debriefs"), kEvent, QStringLiteral("action_items")})[0]
                   .toObject()
                   .value(QStringLiteral("status"))
                   .toString() == QStringLiteral("completed");
    }));
    rig.click(QStringLiteral("Review"));

    // The follow-up draft: copied as subject, blank line, body.
    rig.click(QStringLiteral("Review follow-up email"));
    EXPECT_TRUE(rig.shows(QStringLiteral("To: ada@pemmo.test")));
    rig.click(QStringLiteral("Copy draft"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Pipeline review follow-up\n\nThanks for the time today."));
    EXPECT_TRUE(rig.view.copiedFollowup());
    EXPECT_TRUE(rig.view.button(QStringLiteral("Copied")));
    ASSERT_TRUE(waitUntil([&] { return !rig.view.copiedFollowup(); }));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Copy draft")));
}

TEST(ReviewView, APageChosenBeforeItsDebriefWaitsForIt) {
    ReviewRig rig;
    rig.service().state().setValue({QStringLiteral("debriefs"), kEvent}, dev::sampleZoomDebrief());
    const int debrief = rig.slowDebrief();
    rig.coordinator().setPhase(Phase::done(rig.summary()));
    ASSERT_TRUE(waitUntil([&] { return rig.companion().debriefLoading(); }));
    rig.feeds.model->setReviewPage(Page::notes); // chosen while the debrief is on its way
    EXPECT_FALSE(rig.view.shownPage());
    EXPECT_TRUE(rig.shows(QStringLiteral("Meeting saved")));
    ASSERT_TRUE(waitUntil([&] { return rig.service().heldReplies(debrief) == 1; }));
    rig.service().release(debrief);
    ASSERT_TRUE(waitUntil([&] { return rig.view.shownPage() == Page::notes; }));
    EXPECT_TRUE(rig.shows(QStringLiteral("Summary")));
}

TEST(ReviewView, SaveFailuresSayWhatCanBeDone) {
    ReviewRig rig;
    // A save error and no upload left to retry.
    RecordingSummary failed = rig.summary(false);
    failed.saveError = QStringLiteral("The service did not confirm the recording.");
    rig.coordinator().setPhase(Phase::done(failed));
    EXPECT_TRUE(rig.shows(QStringLiteral("Recording needs attention")));
    EXPECT_TRUE(rig.shows(QStringLiteral("5:07 recorded · not saved")));
    EXPECT_TRUE(rig.shows(QStringLiteral("The recording was not saved. Open Pemmo to check this meeting.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("The service did not confirm the recording.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Not saved")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Retry save")));
    EXPECT_FALSE(rig.shows(QStringLiteral("Notes")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Refresh")));

    // Neither an error nor an id: a failed save too, without steps that would wait forever.
    rig.coordinator().setPhase(Phase::done(rig.summary(false)));
    EXPECT_TRUE(rig.shows(QStringLiteral("The recording was not saved. Open Pemmo to check this meeting.")));
    EXPECT_FALSE(rig.shows(QStringLiteral("Notes")));
    EXPECT_FALSE(rig.shows(QStringLiteral("Waiting for the recording…")));
}

TEST(ReviewView, RetrySaveOffersTheHeldUploadOnce) {
    ReviewRig rig;
    ASSERT_TRUE(waitUntil([&] { return !rig.coordinator().isRecovering(); }));
    // An interrupted recording on disk: the coordinator holds its upload for a retry.
    DiskSpool::Manifest manifest;
    manifest.streamId = QStringLiteral("stream-r");
    manifest.eventId = kEvent;
    manifest.ownerId = rig.feeds.lives.harness->userId();
    manifest.title = QStringLiteral("Acme pilot review");
    manifest.recordingSeconds = 60;
    manifest.mimeType = QStringLiteral("audio/webm;codecs=opus");
    manifest.startedAt = QDateTime::currentDateTimeUtc();
    manifest.segmentLengths.emplace();
    auto file = DiskSpool::create(rig.feeds.lives.spool.path(), manifest);
    ASSERT_TRUE(file);
    EXPECT_FALSE((*file)->write(QByteArray(4096, 'a')));
    (*file)->close(false);
    rig.coordinator().recoverInterruptedRecordings();
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator().pendingRecordings().contains(QStringLiteral("stream-r")); }));
    const RecordingSummary listed = rig.coordinator().reviewHistory().reviews().value(0);
    ASSERT_EQ(listed.id, QStringLiteral("stream-r"));

    rig.coordinator().setPhase(Phase::done(listed));
    EXPECT_TRUE(rig.shows(QStringLiteral("1:00 recorded · retry the save below")));
    EXPECT_TRUE(rig.shows(QStringLiteral("The recording has not been confirmed. You can retry saving without recording again.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Not saved · retry below")));
    rig.click(QStringLiteral("Retry save"));
    ASSERT_TRUE(rig.coordinator().retryingSaves().contains(listed.id));
    PemmoButton* retrying = rig.view.button(QStringLiteral("Retrying…"));
    ASSERT_TRUE(retrying);
    EXPECT_FALSE(retrying->isEnabled());
    // The retry runs to its end before the services go.
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator().retryingSaves().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !rig.view.button(QStringLiteral("Retrying…")); }));
}

TEST(ReviewView, ADebriefThatFailsToLoadShowsTheErrorAndRefreshLoadsAgain) {
    ReviewRig rig;
    rig.service().state().setValue({QStringLiteral("debriefs"), kEvent}, dev::sampleZoomDebrief());
    rig.service().injectFault(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/debrief"), dev::Fault::status(500));
    rig.coordinator().setPhase(Phase::done(rig.summary()));
    ASSERT_TRUE(waitUntil([&] { return rig.companion().debriefError().has_value(); }));
    EXPECT_TRUE(rig.shows(*rig.companion().debriefError()));
    EXPECT_FALSE(rig.shows(QStringLiteral("Ready for your review")));
    rig.click(QStringLiteral("Refresh"));
    ASSERT_TRUE(waitUntil([&] { return rig.shows(QStringLiteral("Ready for your review")); }));
    EXPECT_FALSE(rig.companion().debriefError());
}

} // namespace
} // namespace pemmo::test

namespace pemmo::test {
namespace {

// The conversation page shows the statistics once the meeting's analysis is ready, and waits
// (the overview shows) while it is still being made.
TEST(ReviewViewPages, ConversationPageFollowsTheAnalysis) {
    TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    RecordingSummary summary;
    summary.id = QStringLiteral("rec-1");
    summary.eventId = QStringLiteral("ev-1");
    summary.recordingId = QStringLiteral("r-1");
    review::ReviewFacts facts;
    facts.phase = Phase::done(summary);
    facts.debriefEventId = summary.eventId;
    facts.companionDebrief = DebriefPreview();
    facts.reviewPage = Page::conversation;
    facts.analysisEventId = summary.eventId;
    facts.analysis = CallAnalysis::analysing();
    HUDReviewView::Source source;
    source.facts = [&facts] { return facts; };
    HUDReviewView view(source, prefs);
    view.resize(420, 600);
    view.show();
    EXPECT_FALSE(view.shownPage());
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("Analyzing…")) || !view.deliverablesExpanded());

    InteractionStats stats;
    stats.tiles = {{InteractionStats::Kind::interruptions, 3}, {InteractionStats::Kind::customerQuestions, 4}};
    facts.analysis = CallAnalysis::ready(stats);
    view.refresh();
    EXPECT_EQ(view.shownPage(), Page::conversation);
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("Conversation")));
    EXPECT_GT(view.contentHeight(420), 100);
}


// The deliverables card eases its row changes; under Reduce Motion, or for a change made while it
// still moves, it ends at the same rows and height as a card drawn at once.
struct StepsMotion {
    StepsMotion() : prefs(*defaults) {
        summary.id = QStringLiteral("rec-2");
        summary.eventId = QStringLiteral("ev-2");
        summary.recordingId = QStringLiteral("r-2");
        summary.durationSeconds = 307;
        facts.phase = Phase::done(summary);
        facts.debriefEventId = summary.eventId;
        source.facts = [this] { return facts; };
    }
    // Notes ready with two items to review and a written follow-up.
    void notesReady() {
        DebriefPreview d;
        d.notesReady = true;
        d.actionCount = 2;
        d.hasFollowup = true;
        d.followupStatus = QStringLiteral("pending");
        facts.companionDebrief = d;
    }
    int drawnAtOnce(int width) {
        HUDReviewView still(source, prefs);
        still.setDeliverablesExpanded(true);
        return still.contentHeight(width);
    }
    QVariantAnimation* motion(HUDReviewView& view) {
        return view.findChild<QVariantAnimation*>(QStringLiteral("reviewStepsAnimation"));
    }

    TempDefaults defaults;
    HUDPrefs prefs;
    RecordingSummary summary;
    review::ReviewFacts facts;
    HUDReviewView::Source source;
};

TEST(ReviewViewSteps, ReduceMotionChangesTheRowsAtOnce) {
    StepsMotion m;
    ViewEnvironment::application().setReduceMotion(true);
    HUDReviewView view(m.source, m.prefs);
    view.setDeliverablesExpanded(true);
    view.resize(420, 900);
    view.show();
    m.notesReady();
    view.refresh();
    ViewEnvironment::application().setReduceMotion(false);
    EXPECT_NE(m.motion(view)->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(view.findChildren<QGraphicsOpacityEffect*>().isEmpty());
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("2 to review")));
    EXPECT_EQ(view.contentHeight(420), m.drawnAtOnce(420));
}

TEST(ReviewViewSteps, AChangeWhileTheRowsMoveEndsAtTheNewRows) {
    StepsMotion m;
    HUDReviewView view(m.source, m.prefs);
    view.setDeliverablesExpanded(true);
    view.resize(420, 900);
    view.show();
    const int before = view.contentHeight(420);

    // The analysis starts: a conversation row fades in while the card grows.
    m.facts.analysisEventId = m.summary.eventId;
    m.facts.analysis = CallAnalysis::analysing();
    view.refresh();
    QVariantAnimation* motion = m.motion(view);
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(view.findChildren<QGraphicsOpacityEffect*>().isEmpty());
    EXPECT_LT(view.contentHeight(420), m.drawnAtOnce(420));
    EXPECT_GE(view.contentHeight(420), before);

    // The notes arrive before it has settled: it carries on to the newest rows.
    m.notesReady();
    view.refresh();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    QSignalSpy settled(motion, &QVariantAnimation::finished);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("2 to review")));
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("Analyzing…")));
    EXPECT_TRUE(view.findChildren<QGraphicsOpacityEffect*>().isEmpty());
    EXPECT_EQ(view.contentHeight(420), m.drawnAtOnce(420));
}

} // namespace
} // namespace pemmo::test
