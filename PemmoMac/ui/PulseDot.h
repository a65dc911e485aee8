#pragma once
// A coloured dot with a halo that grows and fades every 1.6 s, signalling something live. Under
// Reduce Motion, or when not animating, the halo stands still at its starting size.
//
// The pulse repaints only when the halo looks different: its eased course is cut into a few
// steps (more for a large dot, whose halo travels further), and one timer wakes exactly when the
// next step is due; nothing runs between steps. A dot out of sight (a row scrolled away: the step
// it asked for was never painted) stops there and wakes no more until it is painted again.
//
// A dot on a backdrop that stays still while it pulses (a window's plain header) can keep a copy
// of what lies under it (setStillBackdrop): its frames then paint the dot's own few pixels only,
// not every widget under it, each step from a picture made once (the copy with that step's dot
// on it). The copy is taken again when something under the dot may have changed: a widget
// between the window and the dot painting next to it or a paint of the dot it did not ask for
// (what a change under it brings), the dot moving or resizing, the appearance changing.
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/AdaptiveColor.h"

class QTimer;

namespace pemmo {

class PulseDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPeriodSeconds = 1.6;
    struct Halo {
        qreal scale = 0.55;
        qreal opacity = 0.9;
    };
    // The halo at `seconds` into the pulse (repeating every period, eased out, never reversing).
    static Halo haloAt(double seconds);

    PulseDot(AdaptiveColor color, qreal size, bool animating, QWidget* parent = nullptr);

    bool isPulsing() const;
    Halo currentHalo() const;
    // How many different halos one pulse of a dot of `size` points shows: 8 to 24.
    static int stepsPerPulse(qreal size);
    // The step shown at `seconds` into the pulse (0 to stepsPerPulse - 1), its halo, and the
    // seconds until the next step is due (never below a 60 Hz frame).
    static int stepAt(double seconds, qreal size);
    static Halo haloOfStep(int step, qreal size);
    static double secondsToNextStep(double seconds, qreal size);

    // Keep a copy of the backdrop under the dot (see the opening comment). Only for a dot whose
    // backdrop does not animate: a stale copy would show for up to a period.
    void setStillBackdrop(bool still);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // How many times the backdrop was copied, and how many step pictures were drawn (tests).
    int backdropCopies() const { return backdropCopies_; }
    int framesDrawn() const { return framesDrawn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTimer();
    void frame();
    void dropBackdrop();
    void takeBackdrop();
    // Takes the copy again soon (once, however many paints asked), repainting when it changed.
    void backdropMayHaveChanged();
    void watch(const QList<QWidget*>& widgets);
    void paintDot(QPainter& p, const QColor& color, const Halo& halo) const;

    AdaptiveColor color_;
    qreal size_;
    bool animating_;
    QTimer* timer_;
    int paintedStep_ = -1;
    bool paintAsked_ = false; // the next paint is the dot's own step
    bool stepUnpainted_ = false; // a step was asked for and not painted yet
    bool stillBackdrop_ = false;
    QPixmap backdrop_;
    QPoint backdropAt_; // the dot's place in its window when the copy was taken
    bool taking_ = false;
    bool retakeQueued_ = false;
    QList<QPointer<QWidget>> watched_; // the widgets whose paints may change what lies under the dot
    std::vector<QPixmap> frames_;      // per step: the copy with that step's dot on it
    QRgb framesColor_ = 0;
    int backdropCopies_ = 0;
    int framesDrawn_ = 0;
};

} // namespace pemmo
