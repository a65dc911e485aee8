#pragma once
// A soft background of four large, blurred circles in the workspace colours drifting slowly on
// small loops. The drift follows the wall clock (one loop every 18 s), so every wash on screen is
// in step; it redraws five times a second while shown and stands still at its start under Reduce
// Motion. Decorative: it ignores the mouse and has no name.
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <functional>

#include "ui/ViewEnvironment.h"

class QPainter;

namespace pemmo {

class FrameTicker;

class AuroraWash final : public QWidget {
    Q_OBJECT

public:
    // The radius over which a circle's edge fades out.
    static constexpr qreal kBlurRadius = 38;

    struct Blob {
        QColor color; // alpha 1; `opacity` applies on top
        QPointF centre;
        qreal diameter = 0;
        qreal opacity = 0;
    };

    explicit AuroraWash(double intensity, QWidget* parent = nullptr);

    double intensity() const { return intensity_; }
    // The wall clock the drift follows (FrameClock::date by default).
    void setDateSource(std::function<QDateTime()> source);

    // The phase at `date`: seconds since 2001-01-01 00:00 UTC / 18.
    static double phaseAt(const QDateTime& date);
    // The four circles for a W × H wash at `phase`, from the current palette.
    static std::array<Blob, 4> blobs(const QSizeF& size, double phase, double intensity, Appearance appearance);
    // Paints one circle as a soft disc.
    static void paintBlob(QPainter& painter, const Blob& blob);

    // The phase drawn now (0 under Reduce Motion).
    double currentPhase() const;
    bool isTicking() const;
    // Runs at every step in place of the plain repaint (nothing resets the plain one): a host
    // whose content lies over the wash repaints the wash with that content kept as it was.
    void setStepHandler(std::function<void()> step);
    // With a host, the wash is drawn by its parent inside a picture of the parent's own
    // (paintWash), beneath what the parent lays over it and under what it does to the whole; the
    // widget then keeps the clock and asks for frames (its repaints reach the parent, under it),
    // and paints nothing itself.
    void setDrawnByHost(bool drawnByHost);
    // Draws the wash over this widget's rectangle at the current phase with `painter`, whose
    // origin is the widget's top left.
    void paintWash(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A hidden wash keeps none of its discs (large pictures, drawn again when it shows).
    void hideEvent(QHideEvent* event) override;

private:
    double intensity_;
    std::function<QDateTime()> dateSource_;
    struct SpriteKey {
        QRgb color = 0;
        qreal opacity = -1;
        qreal diameter = 0;
        qreal dpr = 0;
        bool operator==(const SpriteKey&) const = default;
    };
    // Each circle's disc as last rendered, and what it was rendered for.
    std::array<QImage, 4> sprites_;
    std::array<SpriteKey, 4> spriteKeys_;
    FrameTicker* ticker_;
    bool drawnByHost_ = false;
};

} // namespace pemmo
