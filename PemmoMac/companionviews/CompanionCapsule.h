#pragma once
// The floating pill of the meeting panel: one line that keeps the current companion activity in
// view. Collapsed it shows the activity's mark, its clock and one lane beside the clock (a capture
// warning, the private question, the reveal hint, a bookmark note, a cue, the live caption or the
// status); expanded, the title with its status line, the clock, pause and bookmark (Ctrl+Shift+P
// and Ctrl+Shift+B while they show) and the pin. A chevron asks the host to expand or collapse;
// in private mode an eye takes its place and turns private mode off at a confirming second click.
//
// The host (the meeting panel) gives every value at once through setInputs() and owns the surface
// around the pill. Nothing is rebuilt for a new value: labels are rewritten and parts shown or
// hidden, so a clock tick costs a few label updates. The pill's own state is two short-lived
// notices: the pin notice (2.6 s) and the armed eye (4 s), timed on the clock it is given.
// The caption lane lives with the panel; the panel installs it with setCaptionLane(). Main thread.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "voice/OruWhisperSession.h"
#include "companion/CompanionActivity.h"
#include "foundation/PulseState.h"
#include "panelmodel/LiveCaption.h"
#include "platform/Async.h"
#include "ui/DrawingKey.h"

class QHBoxLayout;
class QLabel;
class QShortcut;

namespace pemmo {

class Clock;
class ClockLabel;
class HoldToTalkButton;
class HUDPrefs;
class IconButton;
class PillCrossFade;
class PillLevelMeter;
class PillNoticeLane;
class PinToggle;
class WhisperLaneView;
enum class CapsuleLane;
enum class PillTint;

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

        // Whether the pill would show exactly the same for `other` (its actions by presence).
        bool showsSameAs(const Inputs& other) const;
    };

    explicit CompanionCapsule(HUDPrefs& prefs, QWidget* parent = nullptr);
    // `clock` times the pin notice and the armed eye; it must outlive the pill.
    CompanionCapsule(HUDPrefs& prefs, Clock& clock, QWidget* parent = nullptr);
    ~CompanionCapsule() override;

    // A change of the activity's clock alone (its tick) rewrites only the time.
    void setInputs(Inputs inputs);
    // The sound levels alone (the host's hot path while recording): only the level meter follows,
    // and only while the inputs show levels.
    void setLevels(float mic, float meeting);
    const Inputs& inputs() const { return inputs_; }

    // The caption lane (the panel's live caption strip), taken over; `update` is called with the
    // inputs and the pill's scale whenever the caption lane shows. Without one the status shows.
    void setCaptionLane(QWidget* lane, std::function<void(const Inputs&, double scale)> update);

    // What shows now.
    CapsuleLane lane() const;
    QString laneKey() const;
    const std::optional<QString>& pinNotice() const { return pinNotice_; }
    bool revealArmed() const { return revealArmed_; }
    // The collapsed pill's spoken value (the clock in words; empty without a clock).
    QString spokenValue() const;

    QLabel* titleLabel() const { return title_; }
    QLabel* clockLabel() const;
    QLabel* statusLabel() const { return status_; }
    QLabel* laneStatusLabel() const { return laneStatus_; }
    IconButton* chevron() const { return chevron_; }
    IconButton* pauseButton() const { return pause_; }
    IconButton* bookmarkButton() const { return bookmark_; }
    PinToggle* pinToggle() const { return pin_; }
    PillNoticeLane* noticeLane() const { return notice_; }
    WhisperLaneView* whisperLane() const { return whisper_; }
    QWidget* captionSlot() const { return captionSlot_; }
    QLabel* cueBadge() const { return cueBadge_; }
    HoldToTalkButton* holdToTalk() const { return holdToTalk_; }
    QShortcut* pauseShortcut() const { return pauseShortcut_; }
    QShortcut* bookmarkShortcut() const { return bookmarkShortcut_; }
    // The activity row (clock, lane, buttons) and the fades of the row (keyed by the lane key) and
    // of the expanded status line (keyed by the pin notice).
    QWidget* activityRow() const { return activity_; }
    PillCrossFade* rowFade() const { return rowFade_; }
    PillCrossFade* statusFade() const { return statusFade_; }

    // The pin's and the eye's actions (the buttons call them).
    void togglePin();
    void tapEye();

    // How many times everything was written again, and the time alone, for tests.
    int refreshes() const { return refreshes_; }
    int clockRefreshes() const { return clockRefreshes_; }

    // "12:04" for a clock, none without one.
    static QString clockText(const std::optional<CompanionActivity>& activity);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void refreshClock();
    static bool onlyTheClockMoved(const Inputs& next, const Inputs& shown);
    void refreshMark();
    void privateModeMaybeChanged();
    QColor tint(PillTint role) const;
    double scale() const;

    HUDPrefs& prefs_;
    Clock& clockSource_;
    Inputs inputs_;
    std::optional<QString> pinNotice_;
    std::optional<CancellationToken> pinNoticeTask_;
    bool revealArmed_ = false;
    std::optional<CancellationToken> revealTask_;
    bool seenPrivateMode_ = false;
    // The environment of the last refresh (none before the first): the parts show inputs_.
    std::optional<DrawingKey> refreshedFor_;
    int refreshes_ = 0;
    int clockRefreshes_ = 0;

    QHBoxLayout* row_ = nullptr;
    QWidget* activity_ = nullptr;
    QHBoxLayout* activityRow_ = nullptr;
    QWidget* mark_ = nullptr;
    QString markKey_;
    PillLevelMeter* meter_ = nullptr;
    QWidget* titleBlock_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    ClockLabel* clock_ = nullptr;
    IconButton* pause_ = nullptr;
    IconButton* bookmark_ = nullptr;
    QWidget* lanes_ = nullptr;
    PillNoticeLane* notice_ = nullptr;
    WhisperLaneView* whisper_ = nullptr;
    QWidget* captionSlot_ = nullptr;
    std::function<void(const Inputs&, double)> captionUpdate_;
    QLabel* laneStatus_ = nullptr;
    QWidget* cueRow_ = nullptr;
    QLabel* cueBadge_ = nullptr;
    HoldToTalkButton* holdToTalk_ = nullptr;
    PinToggle* pin_ = nullptr;
    IconButton* chevron_ = nullptr;
    QShortcut* pauseShortcut_ = nullptr;
    QShortcut* bookmarkShortcut_ = nullptr;
    PillCrossFade* rowFade_ = nullptr;
    PillCrossFade* statusFade_ = nullptr;
};

} // namespace pemmo
