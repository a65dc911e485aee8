#include "ui/Glass.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "panelmodel/HUDPrefs.h"
#include "platform/x11/WindowBlur.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// One horizontal and one vertical box pass over the alpha channel of a premultiplied image.
void glassBoxBlurAlpha(QImage& image, int radius) {
    if (radius < 1) return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(std::max(w, h));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) line[j] = qAlpha(*at(i, j));
            int sum = 0;
            for (int j = -radius; j <= radius; ++j) sum += line[std::clamp(j, 0, length - 1)];
            for (int j = 0; j < length; ++j) {
                *at(i, j) = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[std::min(j + radius + 1, length - 1)] - line[std::max(j - radius, 0)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(h, w, [&](int y, int x) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
        pass(w, h, [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
    }
}

// A soft black shadow of a rounded rectangle: three box passes approximate a Gaussian whose
// spread is the shadow radius.
QImage glassShadowImage(const QSize& size, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }
    glassBoxBlurAlpha(image, std::max(1, int(std::lround(radius / 3.0))));
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawImage(0, 0, image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), color);
    return tinted;
}

// What `picture` paints at least half opaque, with every clear hole inside it filled: only clear
// pixels that reach the picture's edge are cut away. A part that paints nothing for a moment (a
// meter or clock drawn over a kept picture not yet made) must not become a hole in the window,
// which would show the desktop there and leave what it paints later unseen.
QRegion paintedOutline(const QImage& picture) {
    const int w = picture.width();
    const int h = picture.height();
    const auto clear = [&](int x, int y) {
        return qAlpha(reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x]) < 128;
    };
    std::vector<uint8_t> outside(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> pending;
    const auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t& seen = outside[size_t(y) * size_t(w) + size_t(x)];
        if (seen || !clear(x, y)) return;
        seen = 1;
        pending.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        reach(x + 1, y);
        reach(x - 1, y);
        reach(x, y + 1);
        reach(x, y - 1);
    }
    QImage inside(w, h, QImage::Format_MonoLSB);
    inside.setColorCount(2);
    inside.setColor(0, qRgb(255, 255, 255)); // color0: not in the shape
    inside.setColor(1, qRgb(0, 0, 0));       // color1: in it
    inside.fill(0);
    for (int y = 0; y < h; ++y) {
        uchar* line = inside.scanLine(y);
        for (int x = 0; x < w; ++x)
            if (!outside[size_t(y) * size_t(w) + size_t(x)]) line[x >> 3] |= uchar(1 << (x & 7));
    }
    return QRegion(QBitmap::fromImage(inside));
}

// Keeps its window cut to what the window paints while no compositor runs (see
// cutToPaintedShapeWithoutCompositor). Lives as the window's child, found by its name.
class PaintedShape final : public QObject {
public:
    static constexpr const char* kName = "pemmoPaintedShape";

    explicit PaintedShape(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
        if (CompositorPresence* compositor = CompositorPresence::shared())
            connect(compositor, &CompositorPresence::changed, this, [this] {
                if (window_->isVisible()) apply(); // a hidden window is cut anew when it shows
            });
    }

    static PaintedShape* of(QWidget* window) {
        return window ? static_cast<PaintedShape*>(window->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
                      : nullptr;
    }

    // The window's content said its shape changes at the same size: cut again now, before the
    // content paints its next step, and from now on let a window that paints nothing show nothing.
    void reshape() {
        followed_ = true;
        // A hidden window is cut as it shows; the picture taken while cutting lays the window out,
        // which may ask again from inside.
        if (window_->isVisible() && !applying_) apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show comes before the window is mapped, so its first frame on screen is already cut.
        if (watched == window_ && (event->type() == QEvent::Show || (event->type() == QEvent::Resize && window_->isVisible())))
            apply();
        return false;
    }

private:
    void apply() {
        const QScopedValueRollback<bool> applying(applying_, true);
        if (isCompositing() || !window_->testAttribute(Qt::WA_TranslucentBackground) || window_->size().isEmpty()) {
            if (cut_) window_->clearMask();
            cut_ = false;
            return;
        }
        // A picture of a cut window is cut to its old shape, so the old cut goes first.
        if (cut_) window_->clearMask();
        QImage picture(window_->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        window_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        QRegion shape = paintedOutline(picture);
        if (shape.isEmpty()) {
            // A window that paints nothing yet stays whole rather than vanish, unless its content
            // says when its shape changes (a reveal that starts from nothing): a mask outside the
            // window then hides every pixel until the first step paints.
            cut_ = false;
            if (!followed_) return;
            shape = QRegion(-2, -2, 1, 1);
        }
        window_->setMask(shape);
        cut_ = true;
    }

    QWidget* window_;
    bool cut_ = false;
    bool followed_ = false;
    bool applying_ = false;
};

} // namespace

void cutToPaintedShapeWithoutCompositor(QWidget* window) {
    if (window) new PaintedShape(window);
}

void reshapeToPaintedWithoutCompositor(QWidget* inside) {
    if (!inside || isCompositing()) return;
    if (PaintedShape* shape = PaintedShape::of(inside->window())) shape->reshape();
}

bool prepareGlassWindow(QWidget* window) {
    if (!window) return false;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->setAttribute(Qt::WA_NoSystemBackground, true);
    // The blur needs a native window; without a compositor it is refused and glass is opaque.
    window->winId();
    return setWindowBackgroundBlur(window, 24);
}

bool glassDrawsOpaque(const QWidget* widget) {
    if (ViewEnvironment::of(widget).reduceTransparency()) return true;
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window || !window->testAttribute(Qt::WA_TranslucentBackground)) return false;
    return !isCompositing();
}

// MARK: GlassBackground

GlassBackground::GlassBackground(qreal cornerRadius, bool highlighted, bool drawsShadow, double translucency,
                                 AdaptiveColor surface, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), highlighted_(highlighted), drawsShadow_(drawsShadow),
      translucency_(translucency), surface_(std::move(surface)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargins(drawsShadow));
    layout->setSpacing(0);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    if (CompositorPresence* compositor = CompositorPresence::shared())
        connect(compositor, &CompositorPresence::changed, this, qOverload<>(&QWidget::update));
}

void GlassBackground::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void GlassBackground::setTranslucency(double translucency) {
    translucency_ = translucency;
    update();
}

double GlassBackground::fillOpacity(double translucency, bool reduceTransparency) {
    if (reduceTransparency || !std::isfinite(translucency)) return 1.0;
    return std::clamp(translucency, 0.2, 1.0);
}

QColor GlassBackground::borderColor(bool highlighted, bool increaseContrast, Appearance appearance) {
    if (highlighted) return Color::warning().opacity(0.75).resolve(appearance);
    return Color::ink().opacity(increaseContrast ? 0.52 : 0.18).resolve(appearance);
}

QMargins GlassBackground::shadowMargins(bool drawsShadow) {
    if (!drawsShadow) return {};
    const int r = int(kShadowRadius);
    const int dy = int(kShadowOffsetY);
    return QMargins(r, r - dy, r, r + dy);
}

QRectF GlassBackground::surfaceRect() const {
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins(drawsShadow_)));
}

void GlassBackground::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QRectF shape = surfaceRect();
    QColor fill = surface_.resolve(env);
    fill.setAlphaF(fill.alphaF() * fillOpacity(translucency_, glassDrawsOpaque(this)));
    const QColor border = borderColor(highlighted_, env.increaseContrast(), env.appearance());
    QPainter painter(this);
    picture_.draw(painter, size(), std::tuple(fill.rgba(), border.rgba(), cornerRadius_), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        if (drawsShadow_ && !shape.isEmpty()) {
            if (shadow_.size() != size())
                shadow_ = glassShadowImage(size(), shape, cornerRadius_, QColor(0, 0, 0, 51), kShadowRadius);
            p.drawImage(QPointF(0, kShadowOffsetY), shadow_);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(shape, cornerRadius_, cornerRadius_);
        QPen pen(border, 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal inner = std::max<qreal>(0, cornerRadius_ - 0.5);
        p.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    });
}

// MARK: GlassPlate

GlassPlate::GlassPlate(QWidget* content, qreal cornerRadius, qreal padding, std::optional<double> opacity,
                       HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), content_(content), prefs_(&prefs), cornerRadius_(cornerRadius), opacity_(opacity) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    const int pad = int(std::lround(padding));
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
    // The preferences change for many reasons; the plate repaints only when its backing does.
    const auto follow = [this] {
        const double now = strength();
        if (now == paintedStrength_) return;
        paintedStrength_ = now;
        update();
    };
    connect(&prefs, &HUDPrefs::changed, this, follow);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    if (CompositorPresence* compositor = CompositorPresence::shared())
        connect(compositor, &CompositorPresence::changed, this, follow);
}

void GlassPlate::setOpacityOverride(std::optional<double> opacity) {
    opacity_ = opacity;
    update();
}

double GlassPlate::strength() const {
    const double o = opacity_ ? *opacity_ : (prefs_ ? prefs_->opacity() : 1.0);
    return strength(o, glassDrawsOpaque(this));
}

double GlassPlate::strength(double opacity, bool reduceTransparency) {
    if (reduceTransparency) return 0;
    const double o = std::isfinite(opacity) ? opacity : 1.0;
    const double c = std::min(std::max(o, 0.2), 1.0);
    return (1.0 - c) * 0.3 / 0.8;
}

double GlassPlate::borderOpacity(double strength) {
    return strength * 0.08 / 0.3;
}

void GlassPlate::paintBacking(QPainter& painter, const QRectF& rect, qreal cornerRadius, double k, Appearance appearance) {
    if (k <= 0.001) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::canvas().opacity(k).resolve(appearance));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    painter.setPen(QPen(Color::ink().opacity(borderOpacity(k)).resolve(appearance), 1));
    painter.setBrush(Qt::NoBrush);
    const qreal inner = std::max<qreal>(0, cornerRadius - 0.5);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    painter.restore();
}

void GlassBackground::hideEvent(QHideEvent* event) {
    shadow_ = QImage();
    picture_.clear();
    QWidget::hideEvent(event);
}

void GlassPlate::hideEvent(QHideEvent* event) {
    picture_.clear();
    QWidget::hideEvent(event);
}

void GlassPlate::paintEvent(QPaintEvent*) {
    paintedStrength_ = strength();
    if (paintedStrength_ <= 0.001) return;
    const Appearance appearance = ViewEnvironment::of(this).appearance();
    QPainter painter(this);
    picture_.draw(painter, size(), std::tuple(paintedStrength_, cornerRadius_, int(appearance)), [&](QPainter& p) {
        paintBacking(p, QRectF(rect()), cornerRadius_, paintedStrength_, appearance);
    });
}

GlassPlate* glassPlate(QWidget* content, qreal cornerRadius, qreal padding, std::optional<double> opacity) {
    return new GlassPlate(content, cornerRadius, padding, opacity, HUDPrefs::shared());
}

void GlassBackground::setCornerRadius(qreal radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    shadow_ = QImage();
    update();
}

void GlassPlate::setCornerRadius(qreal radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    update();
}

} // namespace pemmo
