#include "companionviews/PillRules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "companion/CompanionActivity.h"
#include "foundation/L10n.h"

namespace pemmo::PillRules {

namespace {

using Phase = CompanionActivity::Phase;

QString countText(qint64 value) {
    return QLocale(L10n::language()).toString(value);
}

QString unitText(qint64 value, const char* one, const char* many) {
    return L10n::format(L10n::string(QString::fromLatin1(value == 1 ? one : many)), {countText(value)});
}

} // namespace

double scale(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return 0.82;
    case HUDPrefs::Size::large: return 1.35;
    case HUDPrefs::Size::regular: break;
    }
    return 1.0;
}

int scaledSize(double base, int floor, HUDPrefs::Size size) {
    return std::max(int(std::lround(base * scale(size))), floor);
}

int titleSize(HUDPrefs::Size size) { return scaledSize(14, 12, size); }
int statusSize(HUDPrefs::Size size) { return scaledSize(13, 11, size); }

double clockSize(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return 13;
    case HUDPrefs::Size::large: return 18.9;
    case HUDPrefs::Size::regular: break;
    }
    return 14;
}

int laneBaseSize(double scale) {
    return std::max(int(std::lround(12 * scale)), 11);
}

bool isMeeting(const CompanionActivity& activity) {
    return activity.kind == CompanionActivity::Kind::Meeting;
}

std::optional<QString> revealHint(bool revealArmed, bool privateMode) {
    if (!revealArmed || !privateMode) return std::nullopt;
    return L10n::string(QStringLiteral("Click the eye again to show private details"));
}

CapsuleLane lane(const LaneFacts& facts, const PillPrefs& prefs) {
    const bool meeting = facts.activity && isMeeting(*facts.activity);
    const bool coaching = prefs.glanceMode == HUDPrefs::GlanceMode::coaching;
    if (meeting && facts.activity->phase == Phase::Warning) return CapsuleLane::warning;
    if (facts.whisper && !prefs.privateMode) return CapsuleLane::whisper;
    if (revealHint(facts.revealArmed, prefs.privateMode)) return CapsuleLane::reveal;
    if (facts.bookmarkNote) return CapsuleLane::bookmark;
    if (meeting && facts.cuePreview && coaching && !prefs.privateMode) return CapsuleLane::cue;
    if (facts.captionLane && !coaching) return CapsuleLane::caption;
    return CapsuleLane::status;
}

QString laneKey(bool expanded, const CompanionActivity* activity, CapsuleLane lane, const QString& cueId) {
    if (expanded || !activity) return QStringLiteral("none");
    switch (lane) {
    case CapsuleLane::warning: return QStringLiteral("warning");
    case CapsuleLane::whisper: return QStringLiteral("whisper");
    case CapsuleLane::reveal: return QStringLiteral("reveal");
    case CapsuleLane::bookmark: return QStringLiteral("bookmark");
    case CapsuleLane::cue: return QStringLiteral("cue:") + cueId;
    case CapsuleLane::caption: return QStringLiteral("caption");
    case CapsuleLane::status: break;
    }
    return QStringLiteral("status");
}

std::optional<PillNoticeFacts> laneNotice(const CompanionActivity& activity, bool revealArmed,
                                          const std::optional<QString>& bookmarkNote,
                                          const std::optional<CueFacts>& cue, int cuesWaiting, const PillPrefs& prefs) {
    const bool meeting = isMeeting(activity);
    if (meeting && activity.phase == Phase::Warning) {
        return PillNoticeFacts{PillNoticeKind::warning, QStringLiteral("exclamationmark.triangle.fill"), std::nullopt,
                               activity.status, PillTint::amber, 0,
                               L10n::string(QStringLiteral("Review capture status"))};
    }
    if (const std::optional<QString> hint = revealHint(revealArmed, prefs.privateMode))
        return PillNoticeFacts{PillNoticeKind::reveal, QStringLiteral("eye"), std::nullopt, *hint, PillTint::plain, 0, {}};
    if (bookmarkNote) {
        return PillNoticeFacts{PillNoticeKind::bookmark, QStringLiteral("bookmark.fill"), std::nullopt, *bookmarkNote,
                               PillTint::plain, 0, {}};
    }
    if (meeting && cue && prefs.glanceMode == HUDPrefs::GlanceMode::coaching && !prefs.privateMode) {
        return PillNoticeFacts{PillNoticeKind::cue,
                               cue->important ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("sparkles"),
                               cue->title, cue->text, cue->important ? PillTint::amber : PillTint::plain, cuesWaiting,
                               L10n::string(QStringLiteral("Open this cue"))};
    }
    return std::nullopt;
}

PillTint symbolTint(const CompanionActivity& activity) {
    if (activity.phase == Phase::Live && isMeeting(activity)) return PillTint::red;
    if (activity.phase == Phase::Paused || activity.phase == Phase::Warning) return PillTint::amber;
    return PillTint::whiteOrAccent;
}

ClockLook clockLook(const CompanionActivity& activity, bool overtime, bool paused, bool expanded) {
    const bool meeting = isMeeting(activity);
    if (overtime && meeting) return {PillTint::red, L10n::string(QStringLiteral("Over the scheduled time"))};
    if (paused && meeting) return {PillTint::amber, L10n::string(QStringLiteral("Paused at"))};
    return {expanded ? PillTint::dockWhite : PillTint::plain, L10n::string(QStringLiteral("Elapsed"))};
}

PillTint statusTint(const CompanionActivity& activity, bool pinNoticeShown) {
    if (pinNoticeShown) return PillTint::accent;
    if (activity.phase == Phase::Paused || activity.phase == Phase::Warning) return PillTint::amber;
    return PillTint::muted;
}

QString spokenDuration(qint64 seconds) {
    const qint64 value = std::max<qint64>(seconds, 0);
    if (seconds < 60) return unitText(value, "%lld second", "%lld seconds");
    if (seconds < 3600) return unitText(value / 60, "%lld minute", "%lld minutes");
    const qint64 hours = value / 3600;
    const qint64 minutes = (value % 3600) / 60;
    const QString hourText = unitText(hours, "%lld hour", "%lld hours");
    if (minutes == 0) return hourText;
    return L10n::format(L10n::string(QStringLiteral("%@, %@")), {hourText, unitText(minutes, "%lld minute", "%lld minutes")});
}

QString cueCountLabel(int count) {
    if (count == 1) return L10n::string(QStringLiteral("1 new cue"));
    return L10n::format(L10n::string(QStringLiteral("%lld new cues")), {countText(count)});
}

} // namespace pemmo::PillRules
