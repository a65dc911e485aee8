#pragma once
// The capsule at the top of the floating meeting panel, and the whole panel while it is collapsed:
// the current activity's symbol and title with its clock, the status line under the title while
// expanded, and a chevron that asks the host to open or close the panel (onExpand). The host gives
// every value at once through setInputs(); the capsule rebuilds nothing for a new value, it only
// rewrites its labels, so a ticking clock or a new caption costs a few label updates.
//
// The capsule draws on the panel's surface (or, on the docked look, on the dark dock: white text),
// and keeps no state of its own. Main thread only.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "assistant/voice/OruWhisperSession.h"
#include "companion/CompanionActivity.h"
#include "foundation/PulseState.h"
#include "panel/model/LiveCaption.h"

class QLabel;

namespace pemmo {

class HUDPrefs;
class PemmoButton;

class CompanionCapsule final : public QWidget {
    Q_OBJECT

public:
    // A cue the collapsed capsule can flash.
    struct CuePreview {
        QString id;
        QString title;
        QString text;
        bool important = false;
        bool operator==(const CuePreview&) const = default;
    };

    // Everything the host decides for the capsule, in the capsule's own order.
    struct Inputs {
        std::optional<CompanionActivity> activity;
        bool expanded = false;
        bool compactDock = false;
        bool canCapture = false;
        bool paused = false;
        bool changingCapture = false;
        bool bookmarkFeedback = false;
        bool overtime = false;
        bool captionLane = false;
        std::optional<LiveCaption> caption;
        QColor captionTint;
        int goalsAddressed = 0;
        int goalsTotal = 0;
        bool hasBattleCard = false;
        std::function<void()> onPause;
        std::function<void()> onBookmark;
        std::function<void()> onExpand;
        std::function<void()> onOpenTranscript;
        std::optional<WhisperLane> whisper;
        std::optional<PulseState> whisperState;
        std::function<void(bool pressed)> onHoldToTalk; // empty: no hold-to-talk button
        std::function<void()> onOpenWhisper;
        std::optional<QString> expandedStatus;
        std::optional<float> micLevel;
        std::optional<float> meetingLevel;
        int cuesWaiting = 0;
        std::optional<CuePreview> cuePreview;
        int bookmarks = 0;
        std::optional<QString> bookmarkNote;
        bool canReconnect = false;
        std::function<void()> onReconnect;
    };

    explicit CompanionCapsule(HUDPrefs& prefs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* clockLabel() const { return clock_; }
    QLabel* statusLabel() const { return status_; }
    PemmoButton* chevron() const { return chevron_; }

    // "12:04" for a clock, none without one.
    static QString clockText(const std::optional<CompanionActivity>& activity);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    HUDPrefs& prefs_;
    Inputs inputs_;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* chevronGlyph_ = nullptr;
    PemmoButton* chevron_ = nullptr;
    QString shownSymbol_;
    bool styledExpanded_ = false;
    bool styledDock_ = false;
    bool styled_ = false;
};

} // namespace pemmo
