#pragma once
// What the floating pill decides, as plain functions of its inputs: which lane the collapsed pill
// shows beside the clock, the notice of that lane, the colour role of the mark, the clock and the
// status line, the clock's spoken label and value, and the sizes that follow the panel size.
// Colours are roles here (PillTint); the pill resolves them against its surface (the dark dock or
// the panel's own) when it draws.
#include <QString>
#include <optional>

#include "panelmodel/HUDPrefs.h"

namespace pemmo {

class CompanionActivity;
struct WhisperLane;

enum class CapsuleLane { warning, whisper, reveal, bookmark, cue, caption, status };

// plain: white on the dock, else primary text. muted: ink at 0.76 (0.9 with Increase Contrast).
// dockWhite: white at 0.72 on the dock, else muted. whiteOrAccent: white on the dock, else the
// accent. amber/red: the bright forms on the dock.
enum class PillTint { plain, muted, dockWhite, accent, whiteOrAccent, amber, red };

// The few preferences the pill's decisions read.
struct PillPrefs {
    HUDPrefs::GlanceMode glanceMode = HUDPrefs::GlanceMode::captions;
    bool privateMode = false;
    HUDPrefs::Size size = HUDPrefs::Size::regular;
};

// What a collapsed pill's lane choice depends on.
struct LaneFacts {
    const CompanionActivity* activity = nullptr;
    bool whisper = false;            // a private-question lane is given
    bool revealArmed = false;
    std::optional<QString> bookmarkNote;
    bool cuePreview = false;         // a cue to flash is given
    bool captionLane = false;
};

// The notice a lane shows, before colours and actions are attached.
enum class PillNoticeKind { warning, reveal, bookmark, cue };
struct PillNoticeFacts {
    PillNoticeKind kind = PillNoticeKind::warning;
    QString symbol;
    std::optional<QString> label;
    QString text;
    PillTint tint = PillTint::plain;
    int count = 0;
    QString help;
};

namespace PillRules {

double scale(HUDPrefs::Size size);
// max(base × scale rounded half away from zero; floor).
int scaledSize(double base, int floor, HUDPrefs::Size size);
int titleSize(HUDPrefs::Size size);
int statusSize(HUDPrefs::Size size);
double clockSize(HUDPrefs::Size size);
// The lanes' base text size for a scale: max(12 × scale rounded; 11).
int laneBaseSize(double scale);

bool isMeeting(const CompanionActivity& activity);

// "Click the eye again to show private details" while the reveal is armed in private mode.
std::optional<QString> revealHint(bool revealArmed, bool privateMode);

CapsuleLane lane(const LaneFacts& facts, const PillPrefs& prefs);
// "none" expanded or without an activity; else the lane's name, "cue:<id>" for a cue.
QString laneKey(bool expanded, const CompanionActivity* activity, CapsuleLane lane, const QString& cueId);

struct CueFacts {
    QString title;
    QString text;
    bool important = false;
};
// The first row that applies: a meeting in warning, the reveal hint, the bookmark note, a meeting's
// cue in coaching mode with private mode off. Only the reveal and bookmark rows apply to other
// activities.
std::optional<PillNoticeFacts> laneNotice(const CompanionActivity& activity, bool revealArmed,
                                          const std::optional<QString>& bookmarkNote,
                                          const std::optional<CueFacts>& cue, int cuesWaiting, const PillPrefs& prefs);

PillTint symbolTint(const CompanionActivity& activity);

struct ClockLook {
    PillTint tint = PillTint::plain;
    QString label; // localized
};
ClockLook clockLook(const CompanionActivity& activity, bool overtime, bool paused, bool expanded);

// The expanded status line: accent with a pin notice, amber while paused or warning, else muted.
PillTint statusTint(const CompanionActivity& activity, bool pinNoticeShown);

// The clock spoken in full words of the interface language: seconds below a minute, minutes below
// an hour, else hours and minutes. Negative values read as zero seconds.
QString spokenDuration(qint64 seconds);

// "1 new cue", "%lld new cues".
QString cueCountLabel(int count);

} // namespace PillRules

} // namespace pemmo
