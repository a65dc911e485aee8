#pragma once
// The small views the collapsed pill places beside its clock: a notice lane (a warning, the reveal
// hint, a bookmark note or a cue, with an optional count, open action and action button), the lane
// of a private spoken question, the two stacked level meters (microphone above, meeting below) and
// the press-and-hold button that asks the assistant privately. They keep nothing but their inputs
// and report back only through the actions they are given. Main thread only.
//
// FittedText is the text the lanes share: at most N lines, shrunk to 85 % before it is cut.
// PillCrossFade cross-fades a part of the pill when what it stands for changes.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "voice/OruWhisperSession.h"
#include "ui/KeptBackdrop.h"
#include "ui/PemmoButton.h"

class QHBoxLayout;
class QLabel;
class QTimeLine;
class QTimer;

namespace pemmo {

class BeatTimer;
class SignalIcon;
class SymbolIcon;

struct PillNotice {
    std::optional<QString> symbol;
    std::optional<QString> label;
    QString text;
    QColor tint;
    int count = 0;
    QString help;
    std::function<void()> onOpen;
    std::optional<QString> actionTitle;
    std::function<void()> onAction;

    // The label (when not empty) and the text joined by " · ".
    QString leadIn() const;
    // What assistive technologies read: the label and the text joined by ". ".
    QString accessibleLabel() const;
    bool showsAction() const { return actionTitle.has_value() && bool(onAction); }
};

// A lead-in and a text laid out as one paragraph of at most `maxLines` lines: at full size when it
// fits, else at 85 %, else cut with an ellipsis at the end of the last line.
class FittedText final : public QWidget {
public:
    explicit FittedText(QWidget* parent = nullptr);

    void setContent(const QString& lead, const QFont& leadFont, const QColor& leadColor, const QString& text,
                    const QFont& textFont, const QColor& textColor, int maxLines);
    QString plainText() const { return lead_ + text_; }

    struct Fit {
        qreal scale = 1; // 1 or 0.85
        bool elided = false;
        int lines = 0;
        bool operator==(const Fit&) const = default;
    };
    // How `text` set in `font` fits in `width` within `maxLines` lines.
    static Fit fit(const QString& text, const QFont& font, qreal width, int maxLines);
    Fit currentFit() const { return fit(plainText(), textFont_, width(), maxLines_); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString lead_;
    QFont leadFont_;
    QColor leadColor_;
    QString text_;
    QFont textFont_;
    QColor textColor_;
    int maxLines_ = 2;
};

class PillNoticeLane final : public QWidget {
    Q_OBJECT

public:
    explicit PillNoticeLane(QWidget* parent = nullptr);

    void setNotice(PillNotice notice, bool onDark, double scale);
    const PillNotice& notice() const { return notice_; }

    PemmoButton* body() const { return body_; }
    PemmoButton* actionButton() const { return action_; }
    FittedText* text() const { return text_; }
    // The count badge (hidden below 1).
    QLabel* badge() const { return badge_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    PillNotice notice_;
    bool onDark_ = false;
    double scale_ = 1;
    PemmoButton* body_ = nullptr;
    SymbolIcon* symbol_ = nullptr;
    QLabel* badge_ = nullptr;
    FittedText* text_ = nullptr;
    PemmoButton* action_ = nullptr;
    QString shownSymbol_;
};

class WhisperLaneView final : public PemmoButton {
    Q_OBJECT

public:
    explicit WhisperLaneView(std::function<void()> onOpen, QWidget* parent = nullptr);

    void setLane(WhisperLane lane, bool onDark, double scale);
    const WhisperLane& lane() const { return lane_; }
    // "Tip", "You" or "Oru", localized.
    static QString prefix(WhisperLane::Kind kind);
    QLabel* prefixLabel() const { return prefix_; }
    FittedText* text() const { return text_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    WhisperLane lane_;
    bool onDark_ = false;
    double scale_ = 1;
    QLabel* prefix_ = nullptr;
    FittedText* text_ = nullptr;
};

// Two five-bar meters in an 18 × 22 frame, each drawn at three quarters of the kit meter's size.
// Like the kit meter, the lit bars follow a new level linearly over 0.12 s (at once under Reduce
// Motion, while hidden and while the frame clock is fixed).
//
// The meter shows for as long as a meeting records, and its levels change about three times a
// second. In the see-through panel each of its frames costs a wake-up and a round trip to the
// display server, whatever it draws: the two rows move together in kSteps steps (the middle of the
// course and its end) on the main thread's frame beat (ui/FrameBeat.h), so that a step that falls
// with the caption's push or the caret's blink shares its repaint; nothing runs between changes.
// It lays a kept picture of the glass under its bars (ui/KeptBackdrop.h), so that a step repaints
// its own pixels and nothing of the panel beneath.
class PillLevelMeter final : public QWidget {
public:
    static constexpr int kDurationMs = 120;
    static constexpr int kSteps = 2;

    explicit PillLevelMeter(QWidget* parent = nullptr);

    void setLevels(float mic, float meeting, bool onDark);
    float mic() const { return mic_; }
    float meeting() const { return meeting_; }
    // The bars lit now, fractional while moving (0 to 5).
    qreal shownMic() const { return micRow_.shown; }
    qreal shownMeeting() const { return meetingRow_.shown; }
    bool isMoving() const;
    // The steps' timer (for a test to follow the steps).
    BeatTimer* stepTimer() const { return stepper_; }
    // How many times the picture under the bars was made, for tests.
    int backdropRenders() const { return backdrop_.renders(); }

    QSize sizeHint() const override { return {18, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        qreal from = 0;
        qreal to = 0;
        qreal shown = 0;
    };
    void step();
    struct Picture {
        qreal mic;
        qreal meeting;
        QRgb lit;
        QRgb unlit;
        qreal ratio;
        QSize size;
        QPixmap pixmap;
        bool sameAs(const Picture& o) const {
            return mic == o.mic && meeting == o.meeting && lit == o.lit && unlit == o.unlit && ratio == o.ratio && size == o.size;
        }
    };
    static constexpr size_t kPictures = 32;

    float mic_ = 0;
    float meeting_ = 0;
    bool onDark_ = false;
    bool seeded_ = false;
    Row micRow_;
    Row meetingRow_;
    int stepsTaken_ = 0;
    BeatTimer* stepper_;
    std::vector<Picture> pictures_;
    KeptBackdrop backdrop_;
};

// Press to start a private question, release to end it. A release anywhere ends it, and so does
// anything that takes the press away (the button hidden, the pointer grabbed elsewhere).
class HoldToTalkButton final : public QWidget {
    Q_OBJECT

public:
    explicit HoldToTalkButton(QWidget* parent = nullptr);

    void setInputs(bool active, const QColor& tint, const QColor& activeTint, std::function<void(bool)> onChange);
    bool isPressing() const { return pressing_; }
    bool isActive() const { return active_; }
    SignalIcon* icon() const { return icon_; }

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setPressing(bool pressing);

    bool active_ = false;
    bool pressing_ = false;
    QColor tint_;
    QColor activeTint_;
    std::function<void(bool)> onChange_;
    SignalIcon* icon_ = nullptr;
};

// Cross-fades `target` when the key it is shown for changes: a picture of what it showed stays in
// its old place and fades out while the new content fades in, both on the kit's quick ease-out
// (0.18 s). The fade moves in a few steps on a slow timer of its own rather than at the screen's
// rate: every step renders the target offscreen through its opacity effect, and in the
// see-through panel also the glass under it, while the eye sees no difference in so short a fade.
// The content switches at once under Reduce Motion, while the target is hidden and while the
// frame clock is fixed (a still picture shows the settled state). The fade sits over the target
// as a sibling, so it must share the target's parent; it lets the pointer through.
class PillCrossFade final : public QWidget {
    Q_OBJECT

public:
    PillCrossFade(QWidget* target, const QString& name);

    // Call with the key of what is about to show, before the target's content changes for it.
    // The first key only starts the record; a fade still running ends where it was going.
    void prepare(const QString& key);

    bool isFading() const;
    // 0 → 1 while the new content fades in (the old picture is drawn at 1 − this); 1 at rest.
    qreal progress() const { return progress_; }
    const QPixmap& outgoing() const { return outgoing_; }
    // The steps' time line (for a test to hold or move it).
    QTimeLine* timeLine() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();
    void applyProgress(qreal value);

    QWidget* target_;
    std::optional<QString> key_;
    QPixmap outgoing_;
    QTimeLine* line_;
    qreal progress_ = 1;
};

} // namespace pemmo
