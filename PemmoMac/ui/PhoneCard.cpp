#include "ui/PhoneCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/Tokens.h"

namespace pemmo {

PhoneCard::PhoneCard(qreal padding, bool raised, QWidget* content, QWidget* parent)
    : QWidget(parent), raised_(raised), content_(content) {
    auto* layout = new QVBoxLayout(this);
    const int pad = qRound(padding);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
    layout->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content) content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
}

void PhoneCard::paintEvent(QPaintEvent*) {
    const Appearance appearance = ViewEnvironment::of(this).appearance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 18, 18);
    p.fillPath(path, Color::ink().opacity(raised_ ? 0.075 : 0.04).resolve(appearance));
    p.setPen(QPen(Color::ink().opacity(raised_ ? 0.10 : 0.06).resolve(appearance), 1));
    p.drawPath(path);
}

} // namespace pemmo
