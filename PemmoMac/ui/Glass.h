#pragma once
// The see-through surfaces of panels: the glass background drawn behind a panel's content, and
// the glass plate that lays a soft opaque backing behind content on a see-through panel.
//
// Qt has no backdrop blur: a glass window is frameless and translucent, the compositor blurs what
// lies behind it where it can, and we paint the tint. A translucent window without a compositor
// would show garbage behind it, so there glass counts as Reduce Transparency and is drawn opaque.
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/AdaptiveColor.h"
#include "ui/PaintCache.h"

class QPainter;

namespace pemmo {

class HUDPrefs;

// Makes `window` a glass window: frameless, translucent, with the blur behind it asked of the
// compositor. Returns whether the compositor blurs it.
bool prepareGlassWindow(QWidget* window);
// Cuts the translucent top-level `window` to what it paints while no compositor runs. There the X
// server shows a translucent window's clear pixels black: rounded corners and the room around a
// shape would show as black blocks. The shape is read from the window's own picture (what it paints
// at least half opaque) each time it shows or changes size, and when a compositor comes or goes;
// with a compositor the window is whole again and its soft edges show. For windows that paint
// their shape anew at each show and size (not one that changes shape at the same size).
void cutToPaintedShapeWithoutCompositor(QWidget* window);
// For content whose painted shape changes at the same size (a reveal that grows from nothing):
// called at each step, before the step paints, it cuts the window around `inside` again at once
// (while no compositor runs, and when that window is cut at all). From the first call on, such a
// window that paints nothing shows nothing, rather than stay whole.
void reshapeToPaintedWithoutCompositor(QWidget* inside);
// Whether glass drawn in `widget` must be opaque: Reduce Transparency is on, or the widget's window
// is translucent and no compositor runs (glass inside an opaque window is always see-through).
bool glassDrawsOpaque(const QWidget* widget);

class GlassBackground final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kShadowRadius = 24;
    static constexpr double kShadowOffsetY = 12;

    GlassBackground(qreal cornerRadius, bool highlighted, bool drawsShadow, double translucency,
                    AdaptiveColor surface, QWidget* parent = nullptr);

    void setHighlighted(bool highlighted);
    bool highlighted() const { return highlighted_; }
    void setTranslucency(double translucency);
    double translucency() const { return translucency_; }
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return cornerRadius_; }

    // The opacity of the fill: 1 with Reduce Transparency or a non-finite translucency, otherwise
    // the translucency limited to 0.2…1.
    static double fillOpacity(double translucency, bool reduceTransparency);
    // The hairline border: amber when highlighted, else ink at 0.52 with Increase Contrast, 0.18
    // without.
    static QColor borderColor(bool highlighted, bool increaseContrast, Appearance appearance);
    // The room the shadow takes around the surface; the window is that much larger than the glass.
    // Content placed in the widget's layout sits on the surface.
    static QMargins shadowMargins(bool drawsShadow);

    QRectF surfaceRect() const;
    // How many times the surface was drawn anew (not copied), for tests.
    int draws() const { return picture_.draws(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A hidden surface keeps no pictures (its shadow and its surface): they are drawn again when it
    // shows.
    void hideEvent(QHideEvent* event) override;

private:
    qreal cornerRadius_;
    bool highlighted_;
    bool drawsShadow_;
    double translucency_;
    AdaptiveColor surface_;
    QImage shadow_; // the blurred shadow for the current size, made once per size
    // The surface as last drawn: whatever moves on the panel repaints its pixels through the glass,
    // which then copies them instead of filling and outlining the whole shape again.
    PaintCache<std::tuple<QRgb, QRgb, qreal>> picture_;
};

// Pads its content and, on a see-through panel, lays a soft backing of the canvas colour behind it
// so text stays legible: the lower the panel opacity, the stronger the backing.
class GlassPlate final : public QWidget {
    Q_OBJECT

public:
    // Takes `content` as its child. `opacity` overrides the panel opacity of `prefs` when given.
    GlassPlate(QWidget* content, qreal cornerRadius, qreal padding, std::optional<double> opacity, HUDPrefs& prefs,
               QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    void setOpacityOverride(std::optional<double> opacity);
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return cornerRadius_; }
    // The strength now used (0: no backing).
    double strength() const;
    // How many times the backing was drawn anew (not copied), for tests.
    int draws() const { return picture_.draws(); }

    // Backing opacity k for a panel opacity: 0 with Reduce Transparency; a non-finite opacity
    // counts as 1; (1 − clamp(o, 0.2, 1)) × 0.3 / 0.8, so 0 for an opaque panel and 0.3 at most.
    static double strength(double opacity, bool reduceTransparency);
    // The border's ink opacity for a strength: k × 0.08 / 0.3.
    static double borderOpacity(double strength);
    // Draws the backing of strength `k` in `rect` (nothing when k ≤ 0.001).
    static void paintBacking(QPainter& painter, const QRectF& rect, qreal cornerRadius, double k, Appearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;
    // As the glass background's: a hidden plate keeps no picture of its backing.
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> content_;
    QPointer<HUDPrefs> prefs_;
    qreal cornerRadius_;
    std::optional<double> opacity_;
    double paintedStrength_ = -1; // what the last paint drew; -1 before the first
    PaintCache<std::tuple<double, qreal, int>> picture_; // the backing as last drawn, as above
};

// The glass plate on the application's panel preferences (HUDPrefs::shared()); absent `opacity`
// follows the panel opacity.
GlassPlate* glassPlate(QWidget* content, qreal cornerRadius, qreal padding, std::optional<double> opacity = std::nullopt);

} // namespace pemmo
