#include "ui/RoundControl.h"

#include <QPainter>
#include <cmath>

#include "ui/CallColors.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

RoundControl::RoundControl(const QString& symbol, const QString& help, Flags flags, qreal size, const QString& keys,
                           std::function<void()> action_, QWidget* parent)
    : PemmoButton(parent), symbol_(symbol), help_(help), flags_(flags), size_(size) {
    action = std::move(action_);
    setToolTip(tooltipFor(help, keys));
    KitAccessibility::setName(this, help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(!flags.disabled);
}

void RoundControl::setFlags(Flags flags) {
    if (flags_ == flags) return;
    flags_ = flags;
    setEnabled(!flags.disabled);
    update();
}

void RoundControl::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    update();
}

RoundControl::Look RoundControl::lookFor(const Flags& f) {
    if (f.danger) return Look::danger;
    if (f.off) return Look::off;
    if (f.warn) return Look::warn;
    if (f.on) return Look::on;
    return Look::plain;
}

QString RoundControl::tooltipFor(const QString& help, const QString& keys) {
    return keys.isEmpty() ? help : help + QStringLiteral(" (") + keys + u')';
}

QSize RoundControl::sizeHint() const {
    const int side = int(std::ceil(size_ * 1.05)) + 2;
    return QSize(side, side);
}

qreal RoundControl::currentScale() const {
    return isEnabled() ? Kit::lerp(1.0, 1.05, hoverAmount()) : 1.0;
}

void RoundControl::handleClick() {
    if (flags_.disabled) return;
    PemmoButton::handleClick();
}

void RoundControl::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const Appearance appearance = env.appearance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const qreal hot = isEnabled() ? hoverAmount() : 0;
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(currentScale(), currentScale());
    const QRectF disc(-size_ / 2, -size_ / 2, size_, size_);

    QColor fill;
    QColor symbol;
    std::optional<QColor> border;
    switch (lookFor(flags_)) {
    case Look::danger:
        fill = Color::callRedColor();
        symbol = Qt::white;
        break;
    case Look::off: {
        fill = Color::liveRed();
        fill.setAlphaF(Kit::lerp(0.16, 0.24, hot));
        symbol = Color::danger().resolve(appearance);
        QColor edge = symbol;
        edge.setAlphaF(0.35);
        border = edge;
        break;
    }
    case Look::warn:
        fill = Color::warning().resolve(appearance);
        fill.setAlphaF(0.9);
        symbol = appearance == Appearance::Dark ? Color::fromHex(0x1A1400) : Color::fromHex(0x3D2E00);
        break;
    case Look::on:
        fill = Color::fromHex(0x84CC16);
        symbol = Color::fromHex(contrastingTextHex(0x84CC16));
        break;
    case Look::plain:
        fill = Color::ink().opacity(Kit::lerp(0.08, 0.14, hot)).resolve(appearance);
        symbol = Color::textPrimary().resolve(appearance);
        border = Color::callWashColor().resolve(appearance);
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    if (border) Kit::strokeInside(p, disc, *border, 1, true);
    const qreal glyph = 0.4 * size_;
    Symbols::paint(p, QRectF(-glyph / 2, -glyph / 2, glyph, glyph), symbol_, FontWeight::Medium, symbol);
}

} // namespace pemmo
