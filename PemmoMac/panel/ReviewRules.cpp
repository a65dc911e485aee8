#include "panel/ReviewRules.h"

#include <QLocale>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo::review {

namespace {

using Kind = Phase::Kind;

QString number(qint64 n) { return QLocale(L10n::language()).toString(n); }

QString withCount(const char* key, qint64 n) { return L10n::format(L10n::tr(key), {number(n)}); }

QString withText(const char* key, const QString& text) { return L10n::format(L10n::tr(key), {text}); }

QString duration(const Phase& phase) {
    return phase.summary() ? formatDuration(phase.summary()->durationSeconds) : formatDuration(0);
}

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

bool isOneOf(const std::optional<QString>& text, std::initializer_list<const char*> values) {
    if (!text) return false;
    for (const char* value : values)
        if (*text == QLatin1String(value)) return true;
    return false;
}

bool phaseSaved(const Phase& phase) {
    return phase.kind() == Kind::done && phase.summary() && phase.summary()->isSaved();
}

} // namespace

// ---- Facts.

const RecordingSummary* ReviewFacts::summary() const {
    return phase.kind() == Kind::done && phase.summary() ? &*phase.summary() : nullptr;
}

bool ReviewFacts::saved() const { return phaseSaved(phase); }

bool ReviewFacts::saveFailed() const { return summary() && !summary()->isSaved(); }

bool ReviewFacts::busy() const { return phase.kind() == Kind::stopping || phase.kind() == Kind::finalizing; }

const DebriefPreview* ReviewFacts::debrief() const {
    const RecordingSummary* s = summary();
    if (!s || !companionDebrief || !debriefEventId || *debriefEventId != s->eventId) return nullptr;
    return &*companionDebrief;
}

bool ReviewFacts::showsNotetakerWarning() const {
    const RecordingSummary* s = summary();
    return s && hasText(s->notetakerBotId) && notetakerError.has_value();
}

CallAnalysis ReviewFacts::callAnalysis() const {
    const RecordingSummary* s = summary();
    if (!s || !s->isSaved() || !analysisEventId || *analysisEventId != s->eventId) return CallAnalysis::none();
    return analysis;
}

// ---- Steps.

ReviewStepState recordingState(const Phase& phase) {
    switch (phase.kind()) {
    case Kind::stopping:
    case Kind::finalizing: return ReviewStepState::active;
    case Kind::done: return phaseSaved(phase) ? ReviewStepState::done : ReviewStepState::failed;
    default: return ReviewStepState::pending;
    }
}

QString recordingDetail(const Phase& phase, CaptureMethod method, bool pendingUpload) {
    const bool notetaker = method == CaptureMethod::notetaker;
    switch (phase.kind()) {
    case Kind::stopping: return L10n::tr(notetaker ? "Leaving the meeting" : "Finishing transcript");
    case Kind::finalizing: return L10n::tr(notetaker ? "Handing off to Pemmo" : "Uploading audio");
    case Kind::done: {
        if (!phase.summary()) return L10n::tr("Not saved");
        const RecordingSummary& s = *phase.summary();
        if (hasText(s.notetakerBotId)) return withText("Captured by Pemmo Notetaker · %@", duration(phase));
        if (!s.isSaved()) return L10n::tr(pendingUpload ? "Not saved · retry below" : "Not saved");
        return withText("Saved · %@", duration(phase));
    }
    default: return {};
    }
}

std::optional<StepStatus> videoStep(const VideoRecorder::State& state) {
    using V = VideoRecorder::State::Kind;
    switch (state.kind()) {
    case V::saving: {
        const double p = state.progress();
        if (p > 0 && p < 1)
            return StepStatus{ReviewStepState::active, withCount("Uploading · %lld%%", std::llround(p * 100))};
        return StepStatus{ReviewStepState::active, L10n::tr("Finishing the video upload.")};
    }
    case V::saved:
    case V::uploaded: return StepStatus{ReviewStepState::done, L10n::tr("Saved with the recording")};
    case V::failed: return StepStatus{ReviewStepState::failed, L10n::tr("Not saved · audio only")};
    default: return std::nullopt;
    }
}

ReviewStepState notesState(const DebriefPreview* debrief, bool loading) {
    if (!debrief) return loading ? ReviewStepState::active : ReviewStepState::pending;
    if (debrief->notesReady) return ReviewStepState::done;
    if (isOneOf(debrief->notesStatus, {"failed", "error"})) return ReviewStepState::failed;
    return ReviewStepState::active;
}

ReviewStepState nextStepsState(const DebriefPreview* debrief) {
    if (!debrief || !debrief->notesReady) return ReviewStepState::pending;
    return debrief->actionCount >= 1 ? ReviewStepState::ready : ReviewStepState::done;
}

QString nextStepsDetail(const DebriefPreview* debrief) {
    if (!debrief || !debrief->notesReady) return L10n::tr("After notes");
    if (debrief->actionCount == 1) return L10n::tr("1 to review");
    if (debrief->actionCount != 0) return withCount("%lld to review", debrief->actionCount);
    if (!debrief->actionItems.isEmpty()) return L10n::tr("All done");
    if (!debrief->nextSteps.isEmpty()) return withCount("%lld listed", debrief->nextSteps.size());
    return L10n::tr("None captured");
}

bool followupWritten(const DebriefPreview& debrief) {
    return debrief.followup && debrief.followup->generationStatus == u"completed" && !debrief.followup->body.isEmpty();
}

ReviewStepState followupState(const DebriefPreview* debrief) {
    if (!debrief || !debrief->notesReady) return ReviewStepState::pending;
    if (followupWritten(*debrief))
        return debrief->followup->status == u"sent" ? ReviewStepState::done : ReviewStepState::ready;
    if (debrief->followupStatus == QStringLiteral("failed")) return ReviewStepState::failed;
    if (debrief->hasFollowup && isOneOf(debrief->followupStatus, {"pending", "processing"})) return ReviewStepState::active;
    return ReviewStepState::pending;
}

QString conversationDetail(const CallAnalysis& analysis) {
    if (analysis.kind() != CallAnalysis::Kind::ready) return L10n::tr("Analyzing…");
    return L10n::format(L10n::tr("%lld of %lld in range"),
                        {number(analysis.stats().healthyTileCount()), number(analysis.stats().tiles.size())});
}

QList<ReviewStep> steps(const ReviewFacts& facts) {
    using K = ReviewStep::Kind;
    QList<ReviewStep> list;
    list.append({K::recording, L10n::tr("Recording (noun)"), QStringLiteral("waveform"), recordingState(facts.phase),
                 recordingDetail(facts.phase, facts.method, facts.pendingUpload), std::nullopt});
    if (facts.phase.kind() != Kind::done) return list;

    if (auto video = videoStep(facts.video.value_or(VideoRecorder::State())))
        list.append({K::video, L10n::tr("Video"), QStringLiteral("video"), video->state, video->detail, std::nullopt});

    // Notes only come for a saved recording; a failed save lists nothing that would wait for them.
    if (!facts.saved()) return list;
    const DebriefPreview* debrief = facts.debrief();

    ReviewStep notes{K::notes, L10n::tr("Notes"), QStringLiteral("doc.text"), notesState(debrief, facts.debriefLoading),
                     debrief ? debrief->generationStatusLabel() : L10n::tr("Waiting for the recording…"), std::nullopt};
    if (debrief && debrief->notesReady) notes.action = ReviewTarget::to(ReviewPage::notes);
    list.append(notes);

    ReviewStep next{K::nextSteps, L10n::tr("Next steps"), QStringLiteral("checklist"), nextStepsState(debrief),
                    nextStepsDetail(debrief), std::nullopt};
    if (debrief && (!debrief->actionItems.isEmpty() || !debrief->nextSteps.isEmpty()))
        next.action = ReviewTarget::to(ReviewPage::nextSteps);
    list.append(next);

    if (!debrief || debrief->hasFollowup) {
        ReviewStep followup{K::followup, L10n::tr("Follow-up"), QStringLiteral("envelope"), followupState(debrief),
                            debrief ? debrief->followupStatusLabel() : L10n::tr("After notes"), std::nullopt};
        if (debrief && followupWritten(*debrief)) followup.action = ReviewTarget::to(ReviewPage::followup);
        list.append(followup);
    }

    const CallAnalysis analysis = facts.callAnalysis();
    if (analysis.kind() != CallAnalysis::Kind::none) {
        const bool ready = analysis.kind() == CallAnalysis::Kind::ready;
        list.append({K::conversation, L10n::tr("Conversation"), QStringLiteral("bubble.left.and.bubble.right"),
                     ready ? ReviewStepState::done : ReviewStepState::active, conversationDetail(analysis),
                     ready ? std::optional(ReviewTarget::to(ReviewPage::conversation)) : std::nullopt});
    }
    if (debrief && debrief->promiseCount >= 1)
        list.append({K::promises, L10n::tr("Promises"), QStringLiteral("checkmark.seal"), ReviewStepState::ready,
                     withCount("%lld to confirm in Pemmo", debrief->promiseCount),
                     ReviewTarget::inWorkspace(QStringLiteral("promises"))});
    if (debrief && debrief->crmCount >= 1)
        list.append({K::crm, L10n::tr("CRM changes"), QStringLiteral("building.2"), ReviewStepState::ready,
                     withCount("%lld suggested in Pemmo", debrief->crmCount),
                     ReviewTarget::inWorkspace(QStringLiteral("crm"))});
    return list;
}

// ---- Header.

QString headline(const Phase& phase, CaptureMethod method, bool notetakerWarning) {
    const bool notetaker = method == CaptureMethod::notetaker;
    switch (phase.kind()) {
    case Kind::stopping: return L10n::tr(notetaker ? "The notetaker is leaving…" : "Finishing the transcript…");
    case Kind::finalizing: return L10n::tr(notetaker ? "Wrapping up…" : "Saving the recording…");
    case Kind::done:
        if (!phaseSaved(phase)) return L10n::tr("Recording needs attention");
        return L10n::tr(notetakerWarning ? "Waiting for the notetaker to leave" : "Meeting saved");
    default: return L10n::tr("Your meeting review will be available when capture ends.");
    }
}

QString subline(const Phase& phase, bool retryOffered, const DebriefPreview* debrief) {
    if (phase.kind() != Kind::done) return L10n::tr("Pemmo keeps the last lines, then saves the audio.");
    const QString d = duration(phase);
    if (!phaseSaved(phase))
        return withText(retryOffered ? "%@ recorded · retry the save below" : "%@ recorded · not saved", d);
    if (debrief && isOneOf(debrief->notesStatus, {"failed", "error"})) return L10n::tr("Recording saved · notes need attention");
    if (debrief && debrief->notesReady) {
        if (followupWritten(*debrief)) return withText("%@ recorded · notes, next steps and follow-up are ready", d);
        if (debrief->hasFollowup && isOneOf(debrief->followupStatus, {"pending", "processing"}))
            return withText("%@ recorded · notes ready, follow-up drafting", d);
        return L10n::tr("Recording saved · notes ready");
    }
    return withText("%@ recorded · Oru is writing your notes. This usually takes a few minutes.", d);
}

StatusTone statusTone(const ReviewFacts& facts) {
    if (facts.busy()) return StatusTone::accent;
    if (!facts.showsNotetakerWarning() && facts.saved()) return StatusTone::accent;
    return StatusTone::warning;
}

QString statusSymbol(const ReviewFacts& facts) {
    if (facts.showsNotetakerWarning()) return QStringLiteral("exclamationmark.triangle");
    if (facts.saved()) {
        const DebriefPreview* debrief = facts.debrief();
        return debrief && debrief->notesReady ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
    }
    return QStringLiteral("exclamationmark.triangle");
}

bool offersRefresh(const ReviewFacts& facts) { return facts.saved(); }

// ---- Overview.

bool deliverablesExpanded(const ReviewFacts& facts, bool userChoice) { return facts.saved() ? userChoice : true; }

QString deliverablesLabel(const ReviewFacts& facts) {
    return L10n::tr(facts.saved() ? "Recording, notes & processing status" : "Saving your meeting");
}

std::optional<QString> saveFailureNotice(const ReviewFacts& facts) {
    if (!facts.saveFailed()) return std::nullopt;
    return L10n::tr(facts.pendingUpload ? "The recording has not been confirmed. You can retry saving without recording again."
                                  : "The recording was not saved. Open Pemmo to check this meeting.");
}

bool showsReadySection(const ReviewFacts& facts) { return facts.saved() && facts.debrief(); }

QString readyTitle(const DebriefPreview& debrief) {
    const bool ready = debrief.notesReady || debrief.actionCount > 0 || debrief.promiseCount > 0 || debrief.crmCount > 0;
    return L10n::tr(ready ? "Ready for your review" : "What happens next");
}

QList<ReadyRow> readyRows(const DebriefPreview& debrief) {
    QList<ReadyRow> rows;
    if (debrief.actionCount >= 1)
        rows.append({withCount("Review %lld next steps", debrief.actionCount), QStringLiteral("checklist"),
                     ReviewTarget::to(ReviewPage::nextSteps)});
    if (debrief.promiseCount >= 1)
        rows.append({withCount("Confirm %lld commitments", debrief.promiseCount), QStringLiteral("checkmark.seal"),
                     ReviewTarget::inWorkspace(QStringLiteral("promises"))});
    if (debrief.crmCount >= 1)
        rows.append({withCount("Review %lld CRM updates", debrief.crmCount), QStringLiteral("building.2"),
                     ReviewTarget::inWorkspace(QStringLiteral("crm"))});
    if (followupWritten(debrief) && debrief.followup->status != u"sent")
        rows.append({L10n::tr("Review follow-up email"), QStringLiteral("envelope"), ReviewTarget::to(ReviewPage::followup)});
    return rows;
}

std::optional<ReviewPage> shownPage(const ReviewFacts& facts) {
    if (!facts.reviewPage || !facts.debrief()) return std::nullopt;
    if (*facts.reviewPage == ReviewPage::conversation && facts.callAnalysis().kind() != CallAnalysis::Kind::ready)
        return std::nullopt;
    return facts.reviewPage;
}

QString pageTitle(ReviewPage page) {
    switch (page) {
    case ReviewPage::notes: return L10n::tr("Notes");
    case ReviewPage::nextSteps: return L10n::tr("Next steps");
    case ReviewPage::followup: return L10n::tr("Follow-up");
    case ReviewPage::conversation: return L10n::tr("Conversation");
    }
    return {};
}

// ---- Pages.

QString actionItemMeta(const ReviewActionItem& item) {
    QStringList parts;
    if (hasText(item.assigneeName)) parts.append(*item.assigneeName);
    if (hasText(item.dueDate)) parts.append(withText("Due %@", *item.dueDate));
    return parts.join(QStringLiteral(" · "));
}

QString followupCopyText(const ReviewFollowup& followup) {
    if (followup.subject.isEmpty()) return followup.body;
    return followup.subject + QStringLiteral("\n\n") + followup.body;
}

} // namespace pemmo::review
