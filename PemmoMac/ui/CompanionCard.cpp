#include "ui/CompanionCard.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

QColor companionCardFill(const ViewEnvironment& environment) {
    if (!environment.isDark()) return QColor(255, 255, 255);
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    return Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12));
}

void paintCompanionCard(QPainter& painter, const QRectF& rect, qreal radius, const ViewEnvironment& environment) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    QColor near = Color::deepInk();
    near.setAlphaF(0.04);
    QColor far = Color::deepInk();
    far.setAlphaF(0.08);
    Kit::paintShadow(painter, shape, near, 1, QPointF(0, 1));
    Kit::paintShadow(painter, shape, far, 9, QPointF(0, 6));
    painter.fillPath(shape, companionCardFill(environment));
    // A 1-point line inside the edge: the shape inset by half the line.
    QPainterPath border;
    border.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    QPen pen(Color::tintedPanel(environment).resolve(environment), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.restore();
}

CompanionCard::CompanionCard(qreal padding, qreal radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius) {
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

QMargins CompanionCard::contentMargins() const {
    const int p = qRound(padding_);
    return kShadowRoom + QMargins(p, p, p, p);
}

QRectF CompanionCard::plateRect() const {
    return QRectF(rect()).marginsRemoved(QMarginsF(kShadowRoom));
}

void CompanionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCompanionCard(painter, plateRect(), radius_, ViewEnvironment::of(this));
}

} // namespace pemmo
