// The view model's feeds (subscriptions, producers, phase effects, timers) and its dismissals.
#include <QMetaMethod>

#include "capture/CaptureEngine.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "insights/CallAnalysis.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "live/LiveSessionCommands.h"
#include "panel/HUDViewModel.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

using FeedPhaseKind = RecordingCoordinator::Phase::Kind;

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

} // namespace

HUDViewModel::HUDViewModel(RecordingCoordinator& recorder, MeetingCompanion& companion, Clock& clock, QObject* parent)
    : QObject(parent), recorder_(recorder), companion_(companion), clock_(clock) {
    // Everything arrives queued, on the main thread's event loop, after the change that caused it.
    const auto passOn = [this] { Q_EMIT changed(); };
    connect(&recorder_, &RecordingCoordinator::changed, this, &HUDViewModel::sync, Qt::QueuedConnection);
    connect(&recorder_.battleCards(), &BattleCardMatcher::changed, this, &HUDViewModel::sync, Qt::QueuedConnection);
    connect(&recorder_.capture(), &CaptureEngine::changed, this, &HUDViewModel::captureChanged, Qt::QueuedConnection);
    connect(&companion_, &MeetingCompanion::changed, this, passOn, Qt::QueuedConnection);
    // The catch-up, the pending tunings and the transcript the tabs read.
    connect(&recorder_.live(), &LiveSessionClient::changed, this, passOn, Qt::QueuedConnection);
    // The first delivery runs every producer once with the current state.
    QMetaObject::invokeMethod(this, &HUDViewModel::sync, Qt::QueuedConnection);
}

HUDViewModel::~HUDViewModel() {
    if (cueFlashTask_) cueFlashTask_->cancel();
    if (bookmarkNoteTask_) bookmarkNoteTask_->cancel();
    for (const CancellationToken& token : std::as_const(dismissTimers_)) token.cancel();
}

CancellationToken HUDViewModel::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    CancellationToken token;
    fireAfter(this, clock_, delay, token, std::move(fire), "panel timer");
    return token;
}

// ---- Subscriptions.

void HUDViewModel::captureChanged() {
    const CaptureEngine& capture = recorder_.capture();
    // Compared where they stand, without a copy: nearly every change while recording is a level
    // change, several a second, and the facts (the device list among them) stay as they were.
    if (seenCapture_ && seenCapture_->running == capture.isRunning() && seenCapture_->paused == capture.isPaused() &&
        seenCapture_->source == capture.source() && seenCapture_->inputDevices == capture.inputDevices() &&
        seenCapture_->selectedInputUID == capture.selectedInputUID() && seenCapture_->micChoice == capture.micChoice() &&
        seenCapture_->micSilent == capture.micSilent() && seenCapture_->micError == capture.micError()) {
        Q_EMIT levelsChanged();
        return;
    }
    seenCapture_ = CaptureFacts{capture.isRunning(),    capture.isPaused(),         capture.source(),
                                capture.inputDevices(), capture.selectedInputUID(), capture.micChoice(),
                                capture.micSilent(),    capture.micError()};
    Q_EMIT changed();
}

void HUDViewModel::sync() {
    // The phase first: a new recording empties the inbox before its first cues arrive.
    if (!seenPhase_ || !(*seenPhase_ == recorder_.phase())) {
        seenPhase_ = recorder_.phase();
        handlePhase(*seenPhase_);
    }
    if (!seenPrompts_ || *seenPrompts_ != recorder_.hostPrompts()) {
        seenPrompts_ = recorder_.hostPrompts();
        produceHostPrompts(*seenPrompts_);
    }
    if (!seenNotice_ || *seenNotice_ != recorder_.recordingNotice()) {
        seenNotice_ = recorder_.recordingNotice();
        produceNotice(*seenNotice_);
    }
    if (!seenTrigger_ || *seenTrigger_ != recorder_.battleCards().active()) {
        seenTrigger_ = recorder_.battleCards().active();
        produceBattleCard(*seenTrigger_);
    }
    if (!seenNudge_ || *seenNudge_ != recorder_.nudge()) {
        seenNudge_ = recorder_.nudge();
        produceNudge(*seenNudge_);
    }
    if (!seenFlare_ || *seenFlare_ != recorder_.flare()) {
        seenFlare_ = recorder_.flare();
        produceFlare(*seenFlare_);
    }
    if (!seenBookmarks_ || *seenBookmarks_ != recorder_.bookmarks()) {
        seenBookmarks_ = recorder_.bookmarks();
        checkBookmarks(*seenBookmarks_);
    }
    Q_EMIT changed();
}

void HUDViewModel::handlePhase(const RecordingCoordinator::Phase& phase) {
    switch (phase.kind()) {
    case FeedPhaseKind::idle:
        clearTransientState();
        emptyInbox();
        cuesWhileCollapsed_ = 0;
        reviewPage_.reset();
        companion_.analysis().reset();
        break;
    case FeedPhaseKind::preparing: {
        clearTransientState();
        emptyInbox();
        cuesWhileCollapsed_ = 0;
        section_ = Section::now;
        reviewPage_.reset();
        lastInterruption_ = QDateTime();
        // Dismissals left from the last recording would settle against this one's sources (its
        // consent notice, say) or be undone into its inbox: their sources were reset anyway.
        dropPendingDismissals();
        std::optional<QString> eventId;
        if (recorder_.event()) eventId = recorder_.event()->eventId;
        companion_.setChatEvent(eventId);
        break;
    }
    case FeedPhaseKind::waiting:
    case FeedPhaseKind::connecting:
    case FeedPhaseKind::live:
    case FeedPhaseKind::failed:
        break;
    case FeedPhaseKind::stopping:
    case FeedPhaseKind::finalizing:
        section_ = Section::summary;
        reviewPage_.reset();
        break;
    case FeedPhaseKind::done:
        section_ = Section::summary;
        reviewPage_.reset();
        if (phase.summary() && !phase.summary()->eventId.isEmpty())
            companion_.loadDebrief(phase.summary()->eventId, true);
        if (onAttention) onAttention();
        break;
    }
    Q_EMIT changed();
}

void HUDViewModel::produceHostPrompts(const QList<HostPrompt>& prompts) {
    for (const HostPrompt& prompt : prompts) offerCue(hostPromptCue(prompt));
}

void HUDViewModel::produceNotice(const std::optional<RecordingNotice>& notice) {
    if (!notice) {
        removeCuesOf(HUDInbox::Content::Kind::notice);
        return;
    }
    std::optional<QString> eventId;
    if (recorder_.event()) eventId = recorder_.event()->eventId;
    offerCue(noticeCue(*notice, eventId));
}

void HUDViewModel::produceBattleCard(const std::optional<BattleCardTrigger>& trigger) {
    if (!trigger) {
        removeCuesOf(HUDInbox::Content::Kind::battleCard);
        return;
    }
    offerCue(battleCardCue(*trigger));
}

void HUDViewModel::produceNudge(const std::optional<Nudge>& nudge) {
    if (!nudge) return; // nudge cues stay until dealt with
    QStringList superseded;
    for (const QString& id : nudge->supersedes) superseded.append(QStringLiteral("nudge:") + id);
    offerCue(nudgeCue(*nudge), superseded);
}

void HUDViewModel::produceFlare(const std::optional<Flare>& flare) {
    if (flare) offerCue(flareCue(*flare));
}

void HUDViewModel::checkBookmarks(int count) {
    if (count > bookmarkCount_) showBookmarkNote();
    // A new recording counts from 0 again.
    bookmarkCount_ = count;
}

void HUDViewModel::removeCuesOf(HUDInbox::Content::Kind kind) {
    QStringList ids;
    for (const HUDInbox::Item& item : inbox_.items)
        if (item.content.kind() == kind) ids.append(item.id);
    if (ids.isEmpty()) return;
    for (const QString& id : ids) inbox_.remove(id);
    Q_EMIT changed();
}

void HUDViewModel::emptyInbox() { inbox_.clear(); }

void HUDViewModel::dropPendingDismissals() {
    for (const CancellationToken& token : std::as_const(dismissTimers_)) token.cancel();
    dismissTimers_.clear();
    pendingDismissals_.clear();
    hiddenIds_.clear();
}

void HUDViewModel::forward(QMetaObject::Connection& connection, QObject* source) {
    QObject::disconnect(connection);
    connection = {};
    if (!source) return;
    const int signal = source->metaObject()->indexOfSignal("changed()");
    if (signal < 0) return;
    connection = connect(source, source->metaObject()->method(signal), this,
                         metaObject()->method(metaObject()->indexOfSignal("changed()")), Qt::QueuedConnection);
}

void HUDViewModel::setDictation(QObject* dictation) {
    dictation_ = dictation;
    forward(dictationObservation_, dictation);
}

void HUDViewModel::setWhisper(QObject* whisper) {
    whisper_ = whisper;
    forward(whisperObservation_, whisper);
}

// ---- Producers' items.

HUDInbox::Item HUDViewModel::hostPromptCue(const HostPrompt& prompt) {
    return HUDInbox::Item{QStringLiteral("whisper:") + prompt.id, prompt, false};
}

HUDInbox::Item HUDViewModel::noticeCue(const RecordingNotice& notice, const std::optional<QString>& eventId) {
    return HUDInbox::Item{QStringLiteral("notice:") + eventId.value_or(QStringLiteral("now")), notice, true};
}

HUDInbox::Item HUDViewModel::battleCardCue(const BattleCardTrigger& trigger) {
    return HUDInbox::Item{QStringLiteral("card:") + trigger.id(), trigger, false};
}

HUDInbox::Item HUDViewModel::nudgeCue(const Nudge& nudge) {
    const QString severity = nudge.severity.toLower();
    const bool important = severity == u"warn" || severity == u"warning" || severity == u"high" || severity == u"important";
    return HUDInbox::Item{QStringLiteral("nudge:") + nudge.id, nudge, important};
}

HUDInbox::Item HUDViewModel::flareCue(const Flare& flare) {
    return HUDInbox::Item{QStringLiteral("flare:") + flare.id, flare, true};
}

QString HUDViewModel::cueFlashText(const HUDInbox::Item& item) {
    const QString text = item.text();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i])) continue;
        if (i > start) {
            // The first non-empty line decides, even when it is only blanks.
            const QString line = trimSpacesAndTabs(text.mid(start, i - start));
            return line.isEmpty() ? item.title() : line;
        }
        start = i + 1;
    }
    return item.title();
}

// ---- Offering, flashing, the bookmark note.

void HUDViewModel::offerCue(const HUDInbox::Item& item, const QStringList& superseded) {
    if (!inbox_.addSuperseding(item, superseded)) return;
    Q_EMIT changed();
    if (!isExpanded_) {
        cuesWhileCollapsed_ += 1;
        unseenCueID_ = item.id;
        flashCue(item);
    }
    if (!item.important) return;
    announce(item.title() + QStringLiteral(". ") + item.text(), false);
    if (inbox_.activeID != item.id || section_ != Section::now) return;
    const QDateTime now = clock_.now();
    if (lastInterruption_.isValid() &&
        lastInterruption_.msecsTo(now) < std::chrono::milliseconds(kAttentionInterval).count())
        return;
    lastInterruption_ = now;
    if (onAttention) onAttention();
}

void HUDViewModel::flashCue(const HUDInbox::Item& item) {
    cueFlash_ = CueFlash{item.id, item.title(), cueFlashText(item), item.important};
    if (cueFlashTask_) cueFlashTask_->cancel();
    cueFlashTask_ = startTimer(kFlashDuration, [this] {
        cueFlashTask_.reset();
        cueFlash_.reset();
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void HUDViewModel::showBookmarkNote() {
    const QString note = L10n::format(L10n::string(QStringLiteral("Bookmarked %@")),
                                      {formatDuration(recorder_.lastBookmarkSeconds())});
    bookmarkNote_ = note;
    bookmarkFlash_ = QUuid::createUuid();
    announce(note, false);
    if (bookmarkNoteTask_) bookmarkNoteTask_->cancel();
    bookmarkNoteTask_ = startTimer(kBookmarkNoteDuration, [this] {
        bookmarkNoteTask_.reset();
        bookmarkNote_.reset();
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void HUDViewModel::clearTransientState() {
    if (cueFlashTask_) cueFlashTask_->cancel();
    cueFlashTask_.reset();
    cueFlash_.reset();
    unseenCueID_.reset();
    if (bookmarkNoteTask_) bookmarkNoteTask_->cancel();
    bookmarkNoteTask_.reset();
    bookmarkNote_.reset();
    steerDraft_.clear();
    factsHidden_ = false;
}

std::function<void(const QString&)> HUDViewModel::openPathHandler() {
    return [self = QPointer<HUDViewModel>(this)](const QString& path) {
        if (self && self->onOpenPath) self->onOpenPath(path);
    };
}

// ---- The tabs' inbox edits.

void HUDViewModel::activateCue(const QString& id) {
    inbox_.activate(id);
    Q_EMIT changed();
}

void HUDViewModel::deferActiveCue() {
    inbox_.deferActive();
    Q_EMIT changed();
}

// ---- Acknowledging and dismissing.

void HUDViewModel::resolveActiveCue(bool acknowledged) {
    const std::optional<HUDInbox::Item> item = inbox_.activeItem();
    if (!item) return;
    inbox_.remove(item->id);
    Q_EMIT changed();
    if (acknowledged) {
        resolveSource(*item, true);
        return;
    }
    const QPointer<HUDViewModel> self(this);
    scheduleDismissal(PendingDismissal{
        item->id, item->title(),
        [self, item = *item] {
            if (self) self->resolveSource(item, false);
        },
        [self, item = *item] {
            if (!self) return;
            self->inbox_.restore(item);
            Q_EMIT self->changed();
        }});
}

void HUDViewModel::fewerLikeThis(const Nudge& nudge) {
    inbox_.remove(QStringLiteral("nudge:") + nudge.id);
    Q_EMIT changed();
    recorder_.dismissNudge(nudge.id);
    recorder_.live().commands().tuneFewer(nudge);
}

void HUDViewModel::dismissMove(const Suggestion& suggestion) {
    const QString id = QStringLiteral("move:") + suggestion.id;
    hiddenIds_.insert(id);
    const QPointer<HUDViewModel> self(this);
    scheduleDismissal(PendingDismissal{
        id, suggestion.text,
        [self, id, suggestion] {
            if (!self) return;
            self->hiddenIds_.remove(id);
            self->recorder_.live().commands().dismissSuggestion(suggestion);
        },
        [self, id] {
            if (!self) return;
            self->hiddenIds_.remove(id);
            Q_EMIT self->changed();
        }});
}

void HUDViewModel::dismissCommitment(const Commitment& commitment) {
    const QString id = QStringLiteral("commitment:") + commitment.id;
    hiddenIds_.insert(id);
    const QPointer<HUDViewModel> self(this);
    scheduleDismissal(PendingDismissal{
        id, commitment.text,
        [self, id, commitment] {
            if (!self) return;
            self->hiddenIds_.remove(id);
            self->recorder_.live().commands().resolveCommitment(commitment,
                                                                LiveSessionCommands::CommitmentResolution::dismiss);
        },
        [self, id] {
            if (!self) return;
            self->hiddenIds_.remove(id);
            Q_EMIT self->changed();
        }});
}

void HUDViewModel::scheduleDismissal(PendingDismissal dismissal) {
    const QString id = dismissal.id;
    pendingDismissals_.removeIf([&](const PendingDismissal& d) { return d.id == id; });
    pendingDismissals_.append(dismissal);
    if (auto it = dismissTimers_.find(id); it != dismissTimers_.end()) it->cancel();
    dismissTimers_.insert(id, startTimer(kUndoWindow, [this, id, commit = dismissal.commit] {
                              dismissTimers_.remove(id);
                              pendingDismissals_.removeIf([&](const PendingDismissal& d) { return d.id == id; });
                              if (commit) commit();
                              Q_EMIT changed();
                          }));
    Q_EMIT changed();
}

void HUDViewModel::undoDismiss(const QString& id) {
    if (auto it = dismissTimers_.find(id); it != dismissTimers_.end()) {
        it->cancel();
        dismissTimers_.erase(it);
    }
    for (qsizetype i = 0; i < pendingDismissals_.size(); ++i) {
        if (pendingDismissals_[i].id != id) continue;
        const PendingDismissal entry = pendingDismissals_.takeAt(i);
        if (entry.restore) entry.restore();
        Q_EMIT changed();
        return;
    }
}

std::optional<HUDViewModel::PendingDismissal> HUDViewModel::pendingDismissal(const QString& id) const {
    for (const PendingDismissal& d : pendingDismissals_)
        if (d.id == id) return d;
    return std::nullopt;
}

QList<HUDViewModel::PendingDismissal> HUDViewModel::pendingCueDismissals() const {
    QList<PendingDismissal> cues;
    for (const PendingDismissal& d : pendingDismissals_)
        if (!d.id.startsWith(u"move:") && !d.id.startsWith(u"commitment:")) cues.append(d);
    return cues;
}

void HUDViewModel::resolveSource(const HUDInbox::Item& item, bool acted) {
    const HUDInbox::Content& content = item.content;
    switch (content.kind()) {
    case HUDInbox::Content::Kind::whisper:
        recorder_.dismissHostPrompt(content.whisper()->id);
        break;
    case HUDInbox::Content::Kind::battleCard: {
        // Only the card still on show: an older card's cue must not report or clear a newer one.
        BattleCardMatcher& matcher = recorder_.battleCards();
        if (!matcher.active() || !(*matcher.active() == *content.battleCard())) break;
        if (acted) matcher.markUsed();
        else matcher.clearActive();
        break;
    }
    case HUDInbox::Content::Kind::nudge:
        recorder_.dismissNudge(content.nudge()->id);
        break;
    case HUDInbox::Content::Kind::flare:
        recorder_.clearFlare(content.flare()->id);
        break;
    case HUDInbox::Content::Kind::notice: {
        // Only the notice this cue showed: never another meeting's.
        const auto& notice = recorder_.recordingNotice();
        std::optional<QString> eventId;
        if (recorder_.event()) eventId = recorder_.event()->eventId;
        if (!notice || noticeCue(*notice, eventId).id != item.id) break;
        recorder_.acknowledgeNotice(acted ? std::optional<QString>(QStringLiteral("said")) : std::nullopt);
        break;
    }
    }
}

} // namespace pemmo
