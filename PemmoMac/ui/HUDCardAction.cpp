#include "ui/HUDCardAction.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/KitAccessibility.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

HUDCardAction::HUDCardAction(const QString& symbol, const QString& help, AdaptiveColor tint,
                             std::function<void()> action_, QWidget* parent)
    : PemmoButton(parent), symbol_(symbol), tint_(std::move(tint)) {
    action = std::move(action_);
    setFixedSize(kSide, kSide);
    setHelp(help);
}

void HUDCardAction::setSymbol(const QString& symbol) {
    if (symbol_ == symbol) return;
    symbol_ = symbol;
    update();
}

void HUDCardAction::setHelp(const QString& help) {
    setToolTip(help);
    KitAccessibility::setName(this, help);
}

void HUDCardAction::setContentOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity_, opacity)) return;
    opacity_ = opacity;
    update();
}

QColor HUDCardAction::symbolColor() const {
    return (isHovered() ? Color::textPrimary() : tint_).resolve(this);
}

QColor HUDCardAction::squareFill() const {
    QColor fill = Color::ink().resolve(this);
    fill.setAlphaF(isHovered() ? fill.alphaF() * kHoverFillOpacity : 0);
    return fill;
}

void HUDCardAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QRectF square(0, 0, kSide, kSide);
    if (isHovered()) {
        QPainterPath path;
        path.addRoundedRect(square, kCornerRadius, kCornerRadius);
        p.fillPath(path, squareFill());
    }
    const QRectF glyph(square.center().x() - kSymbolSize / 2, square.center().y() - kSymbolSize / 2, kSymbolSize,
                       kSymbolSize);
    Symbols::paint(p, glyph, symbol_, FontWeight::Medium, symbolColor());
}

} // namespace pemmo
