#include "ui/PinToggle.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kPinMinTarget = 36;
} // namespace

PinToggle::PinToggle(bool isOn, qreal size, const QString& help, std::function<void()> action_, QWidget* parent)
    : PemmoButton(parent), on_(isOn), size_(size), onValue_(new AnimatedValue(this, isOn ? 1 : 0)) {
    action = std::move(action_);
    setCheckable(true);
    setToolTip(help);
    KitAccessibility::setName(this, help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleState();
}

void PinToggle::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    onValue_->animateTo(on ? 1 : 0, Animation::panelSpring(), reduceMotion());
    updateAccessibleState();
    update();
}

void PinToggle::updateAccessibleState() {
    setChecked(on_);
    KitAccessibility::setDescription(this, L10n::string(on_ ? QStringLiteral("On") : QStringLiteral("Off")));
}

QString PinToggle::symbol() const {
    return on_ ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

qreal PinToggle::iconRotation() const {
    return 45 * (1 - onValue_->value());
}

QColor PinToggle::iconColor() const {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    if (on_) return Color::themeAccent().resolve(env);
    if (isHovered()) return Color::textPrimary().resolve(env);
    return Color::ink().opacity(env.increaseContrast() ? 0.9 : 0.76).resolve(env);
}

QSize PinToggle::sizeHint() const {
    const int side = int(std::ceil(std::max(size_, kPinMinTarget)));
    return QSize(side, side);
}

void PinToggle::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hover = hoverAmount();
    const qreal on = std::clamp(onValue_->value(), 0.0, 1.0);
    const QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
    const QPointF c = QRectF(rect()).center();
    const qreal scale = Kit::lerp(1.0, 1.06, hover);
    p.translate(c);
    p.scale(scale, scale);
    const QRectF disc(-size_ / 2, -size_ / 2, size_, size_);
    const QColor onFill = Kit::withOpacity(primary, Kit::lerp(0.22, 0.32, hover));
    const QColor offFill = Color::ink().opacity(0.14 * hover).resolve(env);
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::mix(offFill, onFill, on));
    p.drawEllipse(disc);
    if (on > 0) Kit::strokeInside(p, disc, Kit::withOpacity(primary, 0.45 * on), 1, true);
    const qreal glyph = 0.42 * size_;
    p.rotate(iconRotation());
    Symbols::paint(p, QRectF(-glyph / 2, -glyph / 2, glyph, glyph), symbol(), FontWeight::Medium, iconColor());
}

} // namespace pemmo
