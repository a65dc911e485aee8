#pragma once
// The surface the command bar grows out of when it docks under the top-centre band of the screen,
// and shrinks back into when it hides: one value, `progress` (0 collapsed into the band, 1 fully
// revealed), drives the outline (OruDockReveal), the fill (opaque black like the band at first,
// the dock colour at the requested opacity once revealed), the content's fade, the hairline and
// the mask. Floating (no camera width) the content sits on a plain glass background instead.
//
// The grab strip above docked content hands a drag to the window (OruDockDragRegion): on X11 the
// handle keeps the pointer and moves the window by the pointer's travel, calling onBegin at the
// first move and onEnd at release; on Wayland the compositor moves it (startSystemMove) and onEnd
// comes with the next pointer event the window gets. A click without movement calls neither.
//
// Geometry is in logical pixels, origin top-left, y down. Main thread only.
#include <QColor>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace pemmo {

class GlassBackground;

// clamp01 with a non-finite value counting as 1.
qreal dockClamp01(qreal value);
// The rect the revealed silhouette occupies at `progress`: a band of the housing's width and no
// height at the top centre at 0, the whole rect from 0.86 on (the width leading the height).
QRectF revealRect(const QRectF& rect, qreal cameraWidth, qreal progress);
// 0 up to progress 0.1, 1 from 0.45.
qreal contentPhase(qreal progress);
// 0 up to about 0.168, 1 from about 0.488.
qreal surfacePhase(qreal progress);

// With no camera width (a band of no height stands in for the housing) the outline has no neck and
// no shoulders: a rounded shape growing from the top centre.
class OruDockReveal {
public:
    OruDockReveal(qreal cameraWidth, qreal progress) : cameraWidth_(cameraWidth), progress_(progress) {}
    // Empty while the reveal rect has no area.
    QPainterPath path(const QRectF& rect) const;

private:
    qreal cameraWidth_;
    qreal progress_;
};

// The dock's colour: white mixed 1.5 % toward the palette primary in light, #0F172A mixed 14 %
// toward it in dark.
QColor dockSurfaceColor(bool dark);
// The surface opacity drawn: 1 with Reduce Transparency, else the setting clamped to 0.2…1 (a
// non-finite setting gives 1).
double dockOpacity(double opacity, bool reduceTransparency);
// The reveal's fill at surface phase p: black at 0, the surface colour at `opacity` at 1.
QColor dockFill(const QColor& surface, double opacity, qreal p);

class OruDockDragRegion final : public QWidget {
    Q_OBJECT

public:
    explicit OruDockDragRegion(QWidget* parent = nullptr);

    std::function<void()> onBegin;
    std::function<void()> onEnd;

    bool isDragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    std::optional<QPointF> pressGlobal_;
    QPoint windowStart_;
    bool dragging_ = false;
    bool systemMove_ = false;
};

class OruDockSurface final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kStripHeight = 26;
    static constexpr int kRevealMs = 280;
    static constexpr int kHideMs = 200;

    // Takes over `content`.
    explicit OruDockSurface(QWidget* content, QWidget* parent = nullptr);
    ~OruDockSurface() override;

    std::function<void()> onDragBegin;
    std::function<void()> onDragEnd;

    // None: floating on glass.
    void setCameraWidth(std::optional<qreal> width);
    std::optional<qreal> cameraWidth() const { return cameraWidth_; }
    // Animated (linear, 0.28 s in and 0.2 s out), at once with Reduce Motion.
    void setRevealed(bool revealed);
    bool revealed() const { return revealed_; }
    void setOpacity(double opacity);
    // The morph's position now; setting it stops the animation (the gallery shows frames).
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

    QWidget* content() const { return content_; }
    QWidget* strip() const { return strip_; }
    OruDockDragRegion* dragRegion() const { return drag_; }
    GlassBackground* glass() const { return glass_; }
    // The opacity the content is drawn at now.
    qreal contentOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();
    void applyMask();

    QWidget* content_ = nullptr;
    QWidget* strip_ = nullptr;
    OruDockDragRegion* drag_ = nullptr;
    GlassBackground* glass_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    std::optional<qreal> cameraWidth_;
    bool revealed_ = false;
    double opacity_ = 1;
    qreal progress_ = 0;
};

} // namespace pemmo
