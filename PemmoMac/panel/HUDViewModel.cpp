#include "panel/HUDViewModel.h"

#include <QRegularExpression>
#include <algorithm>

#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/NotetakerBot.h"
#include "panel/PanelStyle.h"
#include "panelmodel/VoiceModel.h"
#include "tasks/TaskService.h"

namespace pemmo {

namespace {

using PhaseKind = RecordingCoordinator::Phase::Kind;

QString panelText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString platformName(MeetingLink::Platform platform) {
    switch (platform) {
    case MeetingLink::Platform::zoom: return QStringLiteral("Zoom");
    case MeetingLink::Platform::meet: return QStringLiteral("Google Meet");
    case MeetingLink::Platform::teams: return QStringLiteral("Microsoft Teams");
    case MeetingLink::Platform::webex: return QStringLiteral("Webex");
    case MeetingLink::Platform::other: return QStringLiteral("Meeting");
    }
    return QStringLiteral("Meeting");
}

} // namespace

// ---- Sections and review pages.

const QList<HUDViewModel::Section>& HUDViewModel::allSections() {
    static const QList<Section> all{Section::now,  Section::transcript, Section::people,  Section::goals,
                                    Section::oru,  Section::inbox,      Section::details, Section::summary};
    return all;
}

QString HUDViewModel::rawValue(Section section) {
    switch (section) {
    case Section::now: return QStringLiteral("now");
    case Section::transcript: return QStringLiteral("transcript");
    case Section::people: return QStringLiteral("people");
    case Section::goals: return QStringLiteral("goals");
    case Section::oru: return QStringLiteral("oru");
    case Section::inbox: return QStringLiteral("inbox");
    case Section::details: return QStringLiteral("details");
    case Section::summary: return QStringLiteral("summary");
    }
    return {};
}

std::optional<HUDViewModel::Section> HUDViewModel::sectionFrom(const QString& raw) {
    for (Section section : allSections())
        if (rawValue(section) == raw) return section;
    return std::nullopt;
}

QString HUDViewModel::title(Section section) {
    switch (section) {
    case Section::now: return panelText("Now");
    case Section::transcript: return panelText("Transcript");
    case Section::people: return panelText("People");
    case Section::goals: return panelText("Goals");
    // Its own key: the tab row has no room for the longer wording of every Ask Oru control (French).
    case Section::oru: return panelText("Ask Oru (panel tab)");
    case Section::inbox: return panelText("Inbox");
    case Section::details: return panelText("Capture");
    case Section::summary: return panelText("Review");
    }
    return {};
}

QString HUDViewModel::rawValue(ReviewPage page) {
    switch (page) {
    case ReviewPage::notes: return QStringLiteral("notes");
    case ReviewPage::nextSteps: return QStringLiteral("nextSteps");
    case ReviewPage::followup: return QStringLiteral("followup");
    case ReviewPage::conversation: return QStringLiteral("conversation");
    }
    return {};
}

std::optional<HUDViewModel::ReviewPage> HUDViewModel::reviewPageFrom(const QString& raw) {
    for (ReviewPage page : {ReviewPage::notes, ReviewPage::nextSteps, ReviewPage::followup, ReviewPage::conversation})
        if (rawValue(page) == raw) return page;
    return std::nullopt;
}

std::optional<QString> HUDViewModel::workspaceTab(std::optional<ReviewPage> page) {
    if (!page) return std::nullopt;
    switch (*page) {
    case ReviewPage::notes: return QStringLiteral("summary");
    case ReviewPage::nextSteps: return QStringLiteral("tasks");
    case ReviewPage::followup: return QStringLiteral("followup");
    case ReviewPage::conversation: return std::nullopt;
    }
    return std::nullopt;
}

// ---- Interface state.

void HUDViewModel::setSection(Section section) {
    if (section_ == section) return;
    section_ = section;
    Q_EMIT changed();
}

void HUDViewModel::setReviewPage(std::optional<ReviewPage> page) {
    if (reviewPage_ == page) return;
    reviewPage_ = page;
    Q_EMIT changed();
}

void HUDViewModel::setSteerDraft(const QString& text) {
    if (steerDraft_ == text) return;
    steerDraft_ = text;
    Q_EMIT changed();
}

void HUDViewModel::setFactsHidden(bool hidden) {
    if (factsHidden_ == hidden) return;
    factsHidden_ = hidden;
    Q_EMIT changed();
}

void HUDViewModel::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    Q_EMIT changed();
}

void HUDViewModel::setTranscriptReveal(std::optional<TranscriptReveal> reveal) {
    if (transcriptReveal_ == reveal) return;
    transcriptReveal_ = std::move(reveal);
    Q_EMIT changed();
}

void HUDViewModel::markBookmarkTaken() {
    bookmarkFlash_ = QUuid::createUuid();
    Q_EMIT changed();
}

void HUDViewModel::setTasks(TaskService* tasks) { tasks_ = tasks; }

TaskService* HUDViewModel::tasks() const { return static_cast<TaskService*>(tasks_.data()); }

// ---- Derived values.

QList<Suggestion> HUDViewModel::visibleMoves() const {
    QList<Suggestion> moves = recorder_.live().assist().suggestions();
    moves.removeIf([&](const Suggestion& s) { return hiddenIds_.contains(QStringLiteral("move:") + s.id); });
    return moves;
}

QList<Commitment> HUDViewModel::visibleCommitments() const {
    QList<Commitment> commitments = recorder_.live().assist().commitments();
    commitments.removeIf([&](const Commitment& c) { return hiddenIds_.contains(QStringLiteral("commitment:") + c.id); });
    return commitments;
}

QList<HUDInbox::Item> HUDViewModel::waitingCues() const {
    QList<HUDInbox::Item> waiting;
    for (const HUDInbox::Item& item : inbox_.items)
        if (!inbox_.activeID || item.id != *inbox_.activeID) waiting.append(item);
    return waiting;
}

QStringList HUDViewModel::meetingGoals() const {
    const LiveSessionClient& live = recorder_.live();
    if (!live.goals().isEmpty()) return live.goals();
    return live.assist().goals();
}

JSONValue::Object HUDViewModel::goalCounts() const {
    const JSONValue progress = recorder_.live().assist().raw().value(QStringLiteral("goals_progress"));
    if (const JSONValue::Object* object = progress.asObject()) return *object;
    return {};
}

std::optional<ScreenFrame> HUDViewModel::currentScreen() const {
    const LiveAssistState& assist = recorder_.live().assist();
    if (!assist.screenWatching().value_or(false)) return std::nullopt;
    const JSONValue::Object& raw = assist.raw();
    if (raw.isEmpty() || !raw.contains(QStringLiteral("current_screen"))) return std::nullopt;
    if (auto frame = ScreenFrame::parse(raw.value(QStringLiteral("current_screen")))) return frame;
    const QList<ScreenFrame> frames = assist.screenFrames();
    if (frames.isEmpty()) return std::nullopt;
    return frames.last();
}

std::optional<ScreenFrame> HUDViewModel::screenFacts(const std::optional<QString>& frameId) const {
    if (!frameId) return std::nullopt;
    for (const ScreenFrame& frame : recorder_.live().assist().screenFrames())
        if (frame.frameId == *frameId) return frame;
    return std::nullopt;
}

bool HUDViewModel::hasViewer() const {
    const auto& participants = recorder_.participants();
    return std::any_of(participants.cbegin(), participants.cend(),
                       [](const Participant& p) { return p.role == u"viewer"; });
}

bool HUDViewModel::hasActiveBattleCard() const { return recorder_.battleCards().active().has_value(); }

bool HUDViewModel::collapsedHasNews() const {
    if (recorder_.phase().kind() != PhaseKind::live) return false;
    return hasActiveBattleCard() || cuesWhileCollapsed_ >= 1 || recorder_.connectionText().has_value() ||
           recorder_.statusLine().has_value();
}

std::optional<HUDViewModel::CueFlash> HUDViewModel::visibleCueFlash() const {
    switch (recorder_.phase().kind()) {
    case PhaseKind::done:
    case PhaseKind::failed:
    case PhaseKind::stopping:
    case PhaseKind::finalizing:
        return std::nullopt;
    default:
        break;
    }
    if (!cueFlash_) return std::nullopt;
    const bool present = std::any_of(inbox_.items.cbegin(), inbox_.items.cend(),
                                     [&](const HUDInbox::Item& item) { return item.id == cueFlash_->id; });
    return present ? cueFlash_ : std::nullopt;
}

std::optional<LiveCaption> HUDViewModel::liveCaption() const {
    const LiveSessionClient& live = recorder_.live();
    const bool listening = recorder_.phase().kind() == PhaseKind::live && !recorder_.isPaused();
    static const QMap<QString, Utterance> none;
    return LiveCaption::latest(live.utterances(), listening ? live.partials() : none, live.speakerNames(),
                               live.captionTranslations());
}

QColor HUDViewModel::captionTint(const std::optional<LiveCaption>& caption) const {
    if (!caption) return VoiceModel::fallbackColor();
    for (const Voice& voice : recorder_.voices())
        if (voice.key == caption->speakerKey) return voice.color;
    if (caption->isMic) return PanelStyle::accent();
    return VoiceModel::fallbackColor();
}

HUDViewModel::StatusFacts HUDViewModel::statusFacts() const {
    const RecordingCoordinator& r = recorder_;
    StatusFacts facts;
    facts.phase = r.phase().kind();
    facts.method = r.method();
    facts.failureMessage = r.phase().message();
    facts.changingCapture = r.changingCapture();
    facts.statusLine = r.statusLine();
    facts.connectionText = r.connectionText();
    facts.paused = r.isPaused();
    facts.transcriptStatus = r.transcriptStatus();
    facts.platform = r.platform();
    facts.uploadFailed = r.uploadState().kind == SegmentUploader::State::Kind::Failed;
    if (r.notetaker()) facts.notetakerStatus = r.notetaker()->status;
    if (const auto& summary = r.phase().summary()) {
        facts.notetakerBotId = summary->notetakerBotId;
        facts.saved = summary->isSaved();
        facts.retryAvailable = r.pendingRecordings().contains(summary->id);
    }
    return facts;
}

QString HUDViewModel::statusText(const StatusFacts& f) {
    const bool mac = f.method == CaptureMethod::mac;
    const auto platform = [&] {
        if (f.platform) return platformName(*f.platform);
        return mac ? panelText("Meeting audio") : panelText("in the meeting");
    };
    switch (f.phase) {
    case PhaseKind::idle:
        return panelText("Ready");
    case PhaseKind::preparing:
        return mac ? panelText("Preparing capture…") : panelText("Sending Pemmo Notetaker…");
    case PhaseKind::waiting:
        if (!f.notetakerStatus) return panelText("Pemmo Notetaker · on its way");
        return L10n::format(panelText("Pemmo Notetaker · %@"),
                            {NotetakerStages::title(NotetakerStages::forStatus(*f.notetakerStatus))});
    case PhaseKind::connecting:
        return mac ? panelText("Connecting to Pemmo…") : panelText("Connecting to the notetaker's transcript…");
    case PhaseKind::live:
        if (f.changingCapture) return mac ? panelText("Updating capture…") : panelText("Updating the notetaker…");
        if (f.statusLine) return *f.statusLine;
        if (f.connectionText) return *f.connectionText;
        if (f.paused) {
            if (f.transcriptStatus) return *f.transcriptStatus;
            return mac ? panelText("Audio and screen paused") : panelText("Notetaker paused");
        }
        if (f.transcriptStatus) return *f.transcriptStatus;
        if (!mac) return L10n::format(panelText("Pemmo Notetaker · %@"), {platform()});
        if (f.uploadFailed) return panelText("Recording · Upload needs attention");
        return L10n::format(panelText("Recording · %@"), {platform()});
    case PhaseKind::stopping:
        return mac ? panelText("Stopping capture and finishing transcript…") : panelText("Asking the notetaker to leave…");
    case PhaseKind::finalizing:
        return mac ? panelText("Capture stopped · saving recording…") : panelText("Wrapping up…");
    case PhaseKind::done:
        if (f.notetakerBotId && !f.notetakerBotId->isEmpty()) return panelText("Notetaker finished · notes on their way");
        if (f.saved) return panelText("Recording saved · Review next steps");
        if (f.retryAvailable) return panelText("Recording not saved · Retry available");
        return panelText("Recording not saved · Needs attention");
    case PhaseKind::failed:
        return f.failureMessage;
    }
    return {};
}

// ---- Navigation.

void HUDViewModel::expandToNow() {
    if (unseenCueID_) inbox_.activate(*unseenCueID_);
    switch (recorder_.phase().kind()) {
    case PhaseKind::done:
    case PhaseKind::stopping:
    case PhaseKind::finalizing:
        section_ = Section::summary;
        break;
    default:
        section_ = Section::now;
        break;
    }
    Q_EMIT changed();
    if (onExpand) onExpand();
}

void HUDViewModel::openFromStrip() {
    const bool statusShown = recorder_.statusLine().has_value() || recorder_.connectionText().has_value();
    if (!statusShown && cuesWhileCollapsed_ > 0) {
        expandToNow();
        return;
    }
    setSection(statusShown ? Section::details : Section::transcript);
    if (onExpand) onExpand();
}

void HUDViewModel::clearCollapsedCues() {
    if (!isExpanded_) return;
    if (cuesWhileCollapsed_ != 0) cuesWhileCollapsed_ = 0;
    unseenCueID_.reset();
    if (cueFlashTask_) cueFlashTask_->cancel();
    cueFlashTask_.reset();
    if (cueFlash_) cueFlash_.reset();
    Q_EMIT changed();
}

void HUDViewModel::openRecording(qint64 seconds) {
    const auto& phase = recorder_.phase();
    if (phase.kind() != PhaseKind::done || !phase.summary() || !phase.summary()->isSaved()) return;
    if (onOpenRecording) onOpenRecording(phase.summary()->eventId, seconds);
}

void HUDViewModel::finishReview() {
    setReviewPage(std::nullopt);
    if (recorder_.isFinished()) recorder_.dismissFinished();
    if (onCollapse) onCollapse();
}

void HUDViewModel::openFullPage() {
    const auto& phase = recorder_.phase();
    if (phase.kind() != PhaseKind::done || !phase.summary()) {
        if (onOpenCockpit) onOpenCockpit();
        return;
    }
    if (onOpenReview) onOpenReview(phase.summary()->eventId, workspaceTab(reviewPage_));
}

} // namespace pemmo
