#include "ui/PemmoMark.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The drawing square, in units; the geometry below is given bottom-up and flipped here.
constexpr qreal kMarkSide = 18.0;

QPointF markPoint(qreal x, qreal yFromBottom) {
    return QPointF(x, kMarkSide - yFromBottom);
}

} // namespace

void paintPemmoMark(QPainter& p, const QRectF& rect, const QColor& colour, qreal minRingWidth) {
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center() - QPointF(side / 2, side / 2));
    const qreal scale = side / kMarkSide;
    p.scale(scale, scale);
    // The device scale decides how thin one pixel is in units.
    const qreal deviceScale = std::max(1e-6, std::abs(p.deviceTransform().m11()));
    const qreal ringWidth = std::max(0.74, minRingWidth / deviceScale);
    p.setPen(QPen(colour, ringWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.63, kMarkSide - 1.88 - 14.75, 14.75, 14.75));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Two slanted bars, the second shorter, rising left to right inside the ring.
    p.drawPolygon(QPolygonF({markPoint(5.1, 4.9), markPoint(8.4, 13.4), markPoint(10.3, 13.4), markPoint(7.0, 4.9)}));
    p.drawPolygon(QPolygonF({markPoint(9.2, 4.9), markPoint(11.2, 10.2), markPoint(13.1, 10.2), markPoint(11.1, 4.9)}));
    p.restore();
}

PemmoMark::PemmoMark(qreal size, std::optional<QColor> monochrome, QWidget* parent)
    : QWidget(parent), size_(size), monochrome_(std::move(monochrome)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

QColor PemmoMark::colour() const {
    if (monochrome_) return *monochrome_;
    return Color::themeAccent().resolve(ViewEnvironment::of(this));
}

QSize PemmoMark::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void PemmoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPemmoMark(p, QRectF(0, 0, size_, size_), colour());
}

} // namespace pemmo
