#include "meetings/views/NotetakerMark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "meetings/views/EndlessAnimation.h"
#include "meetings/views/NotetakerViewColors.h"
#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

NotetakerMark::Halo NotetakerMark::haloAt(double seconds) {
    const qreal eased = EndlessAnimation::easedPhase(seconds, kBreathSeconds);
    return Halo{Kit::lerp(0.6, 1.0, eased), Kit::lerp(0.9, 0.0, eased)};
}

NotetakerMark::NotetakerMark(qreal size, bool animating, AdaptiveColor tint, QWidget* parent)
    : QWidget(parent), size_(size), animating_(animating), tint_(std::move(tint)),
      breath_(new EndlessAnimation(this, [this] { return showsHalo(); })) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

bool NotetakerMark::showsHalo() const {
    return animating_ && !ViewEnvironment::of(this).reduceMotion();
}

bool NotetakerMark::isBreathing() const {
    return breath_->isRunning();
}

QSize NotetakerMark::sizeHint() const {
    const int side = int(std::ceil(1.55 * size_));
    return QSize(side, side);
}

void NotetakerMark::paintEvent(QPaintEvent*) {
    const quint32 primary = ThemePalette::current().primaryHex;
    const QColor tint = tint_.resolve(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(rect()).center();

    if (showsHalo()) {
        const Halo halo = haloAt(FrameClock::now());
        const qreal r = 1.55 * size_ / 2 * halo.scale;
        p.setBrush(Kit::withOpacity(tint, 0.28 * halo.opacity));
        p.drawEllipse(c, r, r);
    }

    const QRectF tile(c.x() - size_ / 2, c.y() - size_ / 2, size_, size_);
    const qreal radius = 0.3 * size_;
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    Kit::paintShadow(p, shape, Kit::withOpacity(tint, shadowOpacity()), 0.25 * size_, QPointF(0, 0.08 * size_));

    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, tint);
    fill.setColorAt(1, Color::fromHex(mixHex(primary, 0x000000, 0.42)));
    p.setBrush(fill);
    p.drawPath(shape);

    const QColor border = Kit::withOpacity(Color::fromHex(mixHex(primary, 0x000000, 0.22)), 0.55);
    QPainterPath inner;
    inner.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 1));
    p.drawPath(inner);

    const qreal glyph = 0.46 * size_;
    Symbols::paint(p, QRectF(c.x() - glyph / 2, c.y() - glyph / 2, glyph, glyph), QStringLiteral("person.wave.2.fill"),
                   FontWeight::Medium, NotetakerViewColors::onAccent());
}

} // namespace pemmo
