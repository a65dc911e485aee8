#include "ui/IconButton.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kIconButtonMinTarget = 36;
} // namespace

IconButton::IconButton(const QString& symbol, AdaptiveColor tint, std::optional<AdaptiveColor> fill, qreal size,
                       const QString& help, std::function<void()> action_, QWidget* parent)
    : PemmoButton(parent), symbol_(symbol), tint_(std::move(tint)), fill_(std::move(fill)), size_(size) {
    action = std::move(action_);
    setToolTip(help);
    KitAccessibility::setName(this, help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setTint(AdaptiveColor tint) {
    // Owners set it on every refresh: the same tint paints nothing again.
    if (tint == tint_) return;
    tint_ = std::move(tint);
    update();
}

void IconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

QSize IconButton::sizeHint() const {
    const int side = int(std::ceil(std::max(size_, kIconButtonMinTarget)));
    return QSize(side, side);
}

void IconButton::changeEvent(QEvent* event) {
    PemmoButton::changeEvent(event);
    // Disabling while hovered drops the hot look at once.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) hoverValue_->jumpTo(0);
    if (event->type() == QEvent::EnabledChange && isEnabled() && isHovered()) hoverChanged();
}

qreal IconButton::currentScale() const {
    return isEnabled() ? Kit::lerp(1.0, 1.06, hoverAmount()) : 1.0;
}

void IconButton::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const qreal hot = isEnabled() ? hoverAmount() : 0;
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(currentScale(), currentScale());
    const QRectF disc(-size_ / 2, -size_ / 2, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_ ? fill_->resolve(env) : Color::ink().opacity(0.14 * hot).resolve(env));
    p.drawEllipse(disc);
    if (fill_ && hot > 0) Kit::strokeInside(p, disc, Color::ink().opacity(0.25 * hot).resolve(env), 1, true);
    const qreal glyph = 0.42 * size_;
    Symbols::paint(p, QRectF(-glyph / 2, -glyph / 2, glyph, glyph), symbol_, FontWeight::Medium, tint_.resolve(env));
}

} // namespace pemmo
