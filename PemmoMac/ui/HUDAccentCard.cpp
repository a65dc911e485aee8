#include "ui/HUDAccentCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/Glass.h"

namespace pemmo {

HUDAccentCard::HUDAccentCard(AdaptiveColor tint, QWidget* content, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The plate pads nothing itself: the wash is painted here, under the padded content.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    const int pad = int(kPadding);
    innerLayout->setContentsMargins(pad, pad, pad, pad);
    innerLayout->addWidget(content_);
    outer->addWidget(glassPlate(inner, kCornerRadius, 0));
}

QColor HUDAccentCard::washColor() const {
    return tint_.opacity(kWashOpacity).resolve(this);
}

void HUDAccentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, washColor());
}

} // namespace pemmo
