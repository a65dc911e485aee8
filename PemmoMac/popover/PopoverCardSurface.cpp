#include "popover/PopoverCardSurface.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/CompanionCard.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

void PopoverCardSurface::paint(QPainter& painter, const QRectF& plate, Kind kind, const ViewEnvironment& environment) {
    if (kind == Kind::Meeting) {
        paintCompanionCard(painter, plate, kRadius, environment);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(plate, kRadius, kRadius);
    QColor tint = Color::fromHex(ThemePalette::current().primaryHex);
    tint.setAlphaF(0.11);
    painter.fillPath(shape, tint);
    painter.restore();
}

QMargins PopoverCardSurface::shadowRoom(Kind kind) {
    return kind == Kind::Meeting ? CompanionCard::kShadowRoom : QMargins();
}

PopoverCardSurface::PopoverCardSurface(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

QRectF PopoverCardSurface::plateRect() const {
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom(kind_)));
}

void PopoverCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, plateRect(), kind_, ViewEnvironment::of(this));
}

} // namespace pemmo
