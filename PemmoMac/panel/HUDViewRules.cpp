#include "panel/HUDView.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"

// The panel's decisions as plain functions of their inputs: what the view shows for a phase, a
// section, a method and the preferences, kept apart from the widgets that show it.

namespace pemmo {

namespace {

constexpr qint64 kWaitingLongSeconds = 90;

} // namespace

double HUDView::textScale(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return 0.82;
    case HUDPrefs::Size::large: return 1.35;
    case HUDPrefs::Size::regular: break;
    }
    return 1.0;
}

int HUDView::textSize(qreal base, qreal floor, HUDPrefs::Size size) {
    return int(std::max<qreal>(qreal(std::lround(base * textScale(size))), floor));
}

bool HUDView::isGoalAddressed(const JSONValue::Object& progress, int index) {
    if (index < 0) return false;
    return progress.value(QString::number(index)).boolValue().value_or(false);
}

int HUDView::goalsAddressed(const JSONValue::Object& progress, int goals) {
    int count = 0;
    for (int i = 0; i < goals; ++i) count += isGoalAddressed(progress, i) ? 1 : 0;
    return count;
}

bool HUDView::isReviewPhase(PhaseKind phase) {
    return phase == PhaseKind::done || phase == PhaseKind::stopping || phase == PhaseKind::finalizing;
}

bool HUDView::isCaptureUnderWay(PhaseKind phase) {
    return phase == PhaseKind::preparing || phase == PhaseKind::connecting || phase == PhaseKind::live;
}

HUDView::Host HUDView::contentHost(Section section, PhaseKind phase) {
    if (section == Section::oru && !isReviewPhase(phase)) return Host::assistant;
    if (section == Section::transcript) return Host::transcript;
    return Host::scroll;
}

HUDView::Form HUDView::form(std::optional<CompanionActivity::Kind> activity, PhaseKind phase, CaptureMethod method) {
    if (activity && *activity != CompanionActivity::Kind::Meeting) return Form::activityDetail;
    if (phase == PhaseKind::waiting || (phase == PhaseKind::preparing && method == CaptureMethod::notetaker))
        return Form::notetaker;
    return Form::meeting;
}

bool HUDView::overtime(std::optional<qint64> scheduled, qint64 elapsed) {
    return scheduled && *scheduled < elapsed;
}

bool HUDView::waitingLong(std::optional<QDateTime> since, QDateTime now) {
    return since && since->isValid() && since->secsTo(now) > kWaitingLongSeconds;
}

HUDView::CapsuleTap HUDView::capsuleTap(bool expanded, bool hasProblem, int cuesWhileCollapsed) {
    if (!expanded && hasProblem) return CapsuleTap::details;
    if (!expanded && cuesWhileCollapsed > 0) return CapsuleTap::cues;
    return CapsuleTap::toggle;
}

bool HUDView::canReconnect(bool degraded, bool exhausted) {
    return degraded && exhausted;
}

bool HUDView::showsMeetingStrip(bool hasProgress, bool hasGoals, int bookmarks) {
    return hasProgress || hasGoals || bookmarks > 0;
}

const QList<HUDView::Section>& HUDView::liveTabs() {
    static const QList<Section> tabs{Section::now, Section::transcript, Section::people, Section::oru};
    return tabs;
}

const QList<HUDView::Section>& HUDView::reviewTabs() {
    static const QList<Section> tabs{Section::summary, Section::transcript};
    return tabs;
}

std::optional<int> HUDView::nowBadge(int waitingCues) {
    if (waitingCues <= 0) return std::nullopt;
    return waitingCues;
}

bool HUDView::peopleDot(int speakerSuggestions, int attendeeSuggestions) {
    return speakerSuggestions > 0 || attendeeSuggestions > 0;
}

QString HUDView::screenShareNotice(bool hideFromScreenShare) {
    // Nothing keeps a window out of a screen share on this desktop, so the panel always warns.
    Q_UNUSED(hideFromScreenShare);
    return L10n::string(QStringLiteral(
        "The panel may appear in screen shares. Hide private details or hide the panel before sharing your entire screen."));
}

CompanionCapsule::Inputs HUDView::capsuleInputs(const CapsuleFacts& f) {
    const bool live = f.phase == PhaseKind::live;
    CompanionCapsule::Inputs in;
    in.activity = f.activity;
    in.expanded = f.open;
    in.compactDock = f.compactDock;
    in.canCapture = live;
    in.paused = f.paused;
    in.changingCapture = f.changingCapture;
    in.bookmarkFeedback = f.bookmarkFeedback;
    in.overtime = overtime(f.scheduledDuration, f.elapsed);
    in.captionLane = f.captionLane;
    if (f.captionLane) in.caption = f.caption;
    in.captionTint = f.captionTint;
    in.goalsAddressed = goalsAddressed(f.goalCounts, f.goalsTotal);
    in.goalsTotal = f.goalsTotal;
    in.hasBattleCard = f.hasBattleCard;
    in.whisper = f.hasWhisper ? f.whisperLane : std::nullopt;
    in.whisperState = f.hasWhisper ? f.whisperState : std::nullopt;
    in.expandedStatus = live ? f.capsuleStatus : std::nullopt;
    if (live && f.method == CaptureMethod::mac && !f.paused && !f.privateMode) {
        in.micLevel = f.micLevel;
        in.meetingLevel = f.meetingLevel;
    }
    in.cuesWaiting = live ? f.cuesWhileCollapsed : 0;
    if (!f.privateMode && f.cuePreview)
        in.cuePreview = CompanionCapsule::CuePreview{f.cuePreview->id, f.cuePreview->title, f.cuePreview->text,
                                                     f.cuePreview->important};
    in.bookmarks = live ? f.bookmarks : 0;
    in.bookmarkNote = f.bookmarkNote;
    in.canReconnect = f.degraded && f.reconnectExhausted && !f.hasStatusLine;
    return in;
}

HUDView::TranscriptInputs HUDView::transcriptInputs(PhaseKind phase, bool saved, HUDPrefs::Size size, double opacity) {
    TranscriptInputs inputs;
    inputs.textSize = textSize(14, 12, size);
    inputs.panelOpacity = opacity;
    inputs.canBookmark = phase == PhaseKind::live;
    inputs.canOpenAt = phase == PhaseKind::done && saved;
    inputs.bottomID = QStringLiteral("transcript-bottom");
    inputs.scrollSpace = QStringLiteral("transcript-scroll");
    return inputs;
}

} // namespace pemmo
