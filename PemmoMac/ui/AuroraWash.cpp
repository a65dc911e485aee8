#include "ui/AuroraWash.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/KitDrawing.h"
#include "ui/PaintCache.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

AuroraWash::AuroraWash(double intensity, QWidget* parent)
    : QWidget(parent), intensity_(intensity), dateSource_(&FrameClock::date),
      ticker_(new FrameTicker(this, 200, [this] { return !ViewEnvironment::of(this).reduceMotion(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void AuroraWash::setDateSource(std::function<QDateTime()> source) {
    dateSource_ = source ? std::move(source) : std::function<QDateTime()>(&FrameClock::date);
    update();
}

double AuroraWash::phaseAt(const QDateTime& date) {
    return FrameClock::referenceSeconds(date) / 18.0;
}

std::array<AuroraWash::Blob, 4> AuroraWash::blobs(const QSizeF& size, double phase, double intensity,
                                                 Appearance appearance) {
    const ThemePalette& palette = ThemePalette::current();
    const bool dark = appearance == Appearance::Dark;
    struct Seed {
        QColor color;
        qreal x, y, opacity;
    };
    const std::array<Seed, 4> seeds{{
        {Color::fromHex(palette.primaryHex), 0.18, 0.16, 0.20},
        {Color::themeAccent().resolve(appearance), 0.80, 0.10, 0.14},
        {Color::fromHex(dark ? 0x98A4FF : 0x6672E0), 0.55, 0.85, 0.09},
        {Color::fromHex(dark ? 0xF08FE2 : 0xC460B8), 0.95, 0.70, 0.06},
    }};
    const double w = size.width();
    const double h = size.height();
    std::array<Blob, 4> out;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const double a = 1.7 * double(i) + 2 * M_PI * phase;
        Blob& blob = out[i];
        blob.color = seeds[i].color;
        blob.color.setAlphaF(1);
        blob.centre = QPointF(seeds[i].x * w + 14 * std::cos(a), seeds[i].y * h + 10 * std::sin(0.8 * a));
        blob.diameter = 0.62 * w;
        blob.opacity = seeds[i].opacity * intensity * (dark ? 1.25 : 1.0);
    }
    return out;
}

void AuroraWash::paintBlob(QPainter& painter, const Blob& blob) {
    if (blob.opacity <= 0) return;
    // A blurred disc: solid inside, half strength at its edge, gone one blur radius beyond it.
    const qreal r = blob.diameter / 2;
    const qreal outer = r + kBlurRadius;
    QRadialGradient gradient(blob.centre, outer);
    const QColor solid = Kit::withOpacity(blob.color, blob.opacity);
    gradient.setColorAt(0, solid);
    gradient.setColorAt(std::max<qreal>(0, (r - kBlurRadius) / outer), solid);
    gradient.setColorAt(r / outer, Kit::withOpacity(blob.color, blob.opacity / 2));
    gradient.setColorAt(1, Kit::withOpacity(blob.color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(blob.centre, outer, outer);
}

double AuroraWash::currentPhase() const {
    if (ViewEnvironment::of(this).reduceMotion()) return 0;
    return phaseAt(dateSource_());
}

void AuroraWash::setStepHandler(std::function<void()> step) {
    if (step)
        ticker_->onTick = std::move(step);
    else
        ticker_->onTick = [this] { update(); };
}

bool AuroraWash::isTicking() const {
    return ticker_->isActive();
}

void AuroraWash::hideEvent(QHideEvent* event) {
    sprites_ = {};
    spriteKeys_ = {};
    QWidget::hideEvent(event);
}

void AuroraWash::setDrawnByHost(bool drawnByHost) {
    drawnByHost_ = drawnByHost;
    update();
}

void AuroraWash::paintEvent(QPaintEvent*) {
    if (drawnByHost_) return;
    QPainter painter(this);
    paintWash(painter);
}

void AuroraWash::paintWash(QPainter& painter) {
    // Each circle's soft disc is rendered once into a picture of its own and then only moved from
    // frame to frame: a plain blend per frame instead of four gradients over the whole wash.
    // The scale of the pixels actually painted (a picture rendered at another ratio included).
    const qreal dpr = std::max<qreal>(0.25, std::abs(painter.deviceTransform().m11()));
    painter.save();
    painter.setClipRect(rect(), Qt::IntersectClip);
    const auto circles = blobs(QSizeF(size()), currentPhase(), intensity_, ViewEnvironment::of(this).appearance());
    for (std::size_t i = 0; i < circles.size(); ++i) {
        const Blob& blob = circles[i];
        if (blob.opacity <= 0) continue;
        const qreal outer = blob.diameter / 2 + kBlurRadius;
        SpriteKey key{blob.color.rgba(), blob.opacity, blob.diameter, dpr};
        if (!(spriteKeys_[i] == key)) {
            const int side = int(std::ceil(2 * outer * dpr));
            QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            sprite.setDevicePixelRatio(dpr);
            Blob centred = blob;
            centred.centre = QPointF(outer, outer);
            QPainter p(&sprite);
            p.setRenderHint(QPainter::Antialiasing);
            paintBlob(p, centred);
            p.end();
            sprites_[i] = sprite;
            spriteKeys_[i] = key;
        }
        // Whole device pixels keep the blend on its plain path.
        const QPointF at = blob.centre - QPointF(outer, outer);
        drawPictureInBands(painter, QPointF(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr), sprites_[i]);
    }
    painter.restore();
}

} // namespace pemmo
