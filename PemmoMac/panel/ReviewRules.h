#pragma once
// What the meeting review decides, as plain functions over the published state: which steps the
// deliverables card lists with their states and details, the headline and sub-line of the header,
// the status badge, the ready summary's rows and whether an open page can be shown. The review
// view only gathers the facts and draws what these return, so every rule is tested without pixels.
//
// A finished recording that is not saved counts as a failed save, whether or not it carries an
// error text: its notes will never come, so no step waits for them, and the sub-line says a retry
// is possible only when the coordinator still holds the upload to retry.
#include <QList>
#include <QString>
#include <optional>

#include "capture/VideoRecorder.h"
#include "insights/CallAnalysis.h"
#include "insights/CompanionRecords.h"
#include "meetings/CaptureMethod.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDViewModel.h"

namespace pemmo::review {

enum class ReviewStepState { pending, active, ready, done, failed };

using Phase = RecordingCoordinator::Phase;
using ReviewPage = HUDViewModel::ReviewPage;

struct StepStatus {
    ReviewStepState state = ReviewStepState::pending;
    QString detail;
    bool operator==(const StepStatus&) const = default;
};

// Where a step or a ready row leads.
struct ReviewTarget {
    enum class Kind { page, section };
    Kind kind = Kind::page;
    ReviewPage page = ReviewPage::notes;
    QString section; // "promises" or "crm"
    bool operator==(const ReviewTarget&) const = default;
    static ReviewTarget to(ReviewPage page) { return {Kind::page, page, {}}; }
    static ReviewTarget inWorkspace(const QString& section) { return {Kind::section, ReviewPage::notes, section}; }
};

struct ReviewStep {
    enum class Kind { recording, video, notes, nextSteps, followup, conversation, promises, crm };
    Kind kind = Kind::recording;
    QString title;  // localized
    QString symbol;
    ReviewStepState state = ReviewStepState::pending;
    QString detail;
    std::optional<ReviewTarget> action;
    bool operator==(const ReviewStep&) const = default;
};

// Everything the review reads, gathered once per redraw.
struct ReviewFacts {
    Phase phase;
    CaptureMethod method = CaptureMethod::mac;
    std::optional<QString> notetakerError;
    bool retryingNotetakerLeave = false;
    bool pendingUpload = false;  // the coordinator holds the summary's upload
    bool retryingSave = false;   // the summary's save is being retried
    std::optional<VideoRecorder::State> video;
    // The companion's debrief and the event it belongs to.
    std::optional<QString> debriefEventId;
    std::optional<DebriefPreview> companionDebrief;
    bool debriefLoading = false;
    std::optional<QString> debriefError;
    std::optional<QString> analysisEventId;
    CallAnalysis analysis;
    std::optional<ReviewPage> reviewPage;

    bool operator==(const ReviewFacts&) const = default;

    const RecordingSummary* summary() const;
    // The summary is saved (phase done).
    bool saved() const;
    // Phase done with a summary that is not saved.
    bool saveFailed() const;
    bool retryOffered() const { return saveFailed() && pendingUpload; }
    bool busy() const; // stopping or finalizing
    // The companion's debrief, only when it belongs to the finished meeting's event.
    const DebriefPreview* debrief() const;
    bool showsNotetakerWarning() const;
    // The call analysis of the finished, saved meeting; none otherwise.
    CallAnalysis callAnalysis() const;
};

// ---- Step states and details.
ReviewStepState recordingState(const Phase& phase);
QString recordingDetail(const Phase& phase, CaptureMethod method, bool pendingUpload);
std::optional<StepStatus> videoStep(const VideoRecorder::State& state);
ReviewStepState notesState(const DebriefPreview* debrief, bool loading = false);
ReviewStepState nextStepsState(const DebriefPreview* debrief);
QString nextStepsDetail(const DebriefPreview* debrief);
ReviewStepState followupState(const DebriefPreview* debrief);
QString conversationDetail(const CallAnalysis& analysis);
// The follow-up draft is written and has a body.
bool followupWritten(const DebriefPreview& debrief);

// The deliverables card's rows, in order.
QList<ReviewStep> steps(const ReviewFacts& facts);

// ---- Header.
QString headline(const Phase& phase, CaptureMethod method, bool notetakerWarning);
QString subline(const Phase& phase, bool retryOffered, const DebriefPreview* debrief);
enum class StatusTone { accent, warning };
StatusTone statusTone(const ReviewFacts& facts);
// The badge's symbol while the recording is not being closed.
QString statusSymbol(const ReviewFacts& facts);
// The Refresh action is offered (a saved, finished meeting).
bool offersRefresh(const ReviewFacts& facts);

// ---- Overview.
// The deliverables disclosure is open, given the user's own choice.
bool deliverablesExpanded(const ReviewFacts& facts, bool userChoice);
QString deliverablesLabel(const ReviewFacts& facts);
// The save-failure notice's first line; absent when no notice shows.
std::optional<QString> saveFailureNotice(const ReviewFacts& facts);
bool showsReadySection(const ReviewFacts& facts);

struct ReadyRow {
    QString title;
    QString symbol;
    ReviewTarget action;
    bool operator==(const ReadyRow&) const = default;
};
QString readyTitle(const DebriefPreview& debrief);
QList<ReadyRow> readyRows(const DebriefPreview& debrief);

// The page the body shows; absent: the overview.
std::optional<ReviewPage> shownPage(const ReviewFacts& facts);
QString pageTitle(ReviewPage page);

// ---- Pages.
// The meta line of an action item: assignee and "Due …", joined by " · "; empty when neither.
QString actionItemMeta(const ReviewActionItem& item);
// What "Copy draft" puts on the clipboard.
QString followupCopyText(const ReviewFollowup& followup);

} // namespace pemmo::review
