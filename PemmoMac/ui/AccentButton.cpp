#include "ui/AccentButton.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kAccentSpacing = 6;
constexpr qreal kAccentMinHeight = 36;
// Dimmed, yet its title still reads at 3:1 on its own fill (at 0.45 it did not).
constexpr qreal kAccentDisabledOpacity = 0.55;
} // namespace

AccentButtonColors accentButtonColors(bool destructive, Appearance appearance) {
    if (destructive) {
        const QColor white(Qt::white);
        return {Color::destructive(), Color::destructiveHover(), white, white};
    }
    const quint32 primary = ThemePalette::current().primaryHex;
    // In the dark the fill is the accent itself, so the text takes whichever of white, slate or
    // black reads on it; in the light the fill is a dark ink and the text is always white.
    const AdaptiveColor resting(Qt::white, Color::fromHex(contrastingTextHex(primary)));
    const AdaptiveColor hovered(Qt::white, Color::fromHex(contrastingTextHex(mixHex(primary, 0x000000, 0.14))));
    return {Color::accentInk().resolve(appearance), Color::accentFill().resolve(appearance),
            resting.resolve(appearance), hovered.resolve(appearance)};
}

AccentButton::AccentButton(const QString& title, std::optional<QString> symbol, bool destructive, bool compact,
                           bool loading, bool expands, std::function<void()> action_, QWidget* parent)
    : PemmoButton(parent), symbol_(std::move(symbol)), destructive_(destructive), compact_(compact),
      loading_(loading), expands_(expands), loadingValue_(new AnimatedValue(this, loading ? 1 : 0)),
      spinnerTimer_(new QTimer(this)) {
    action = std::move(action_);
    setText(title);
    setSizePolicy(expands_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    spinnerTimer_->setInterval(33);
    connect(spinnerTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void AccentButton::setTitle(const QString& title) {
    // Callers set the title on every refresh of what they show: the same one asks for nothing, or
    // a see-through window under it would be drawn again each time.
    if (title == text()) return;
    setText(title);
    updateGeometry();
    update();
}

void AccentButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    update();
}

void AccentButton::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    if (loading_) setDown(false);
    loadingValue_->animateTo(loading ? 1 : 0, Animation::quick(), reduceMotion());
    updateSpinner();
    update();
}

void AccentButton::updateSpinner() {
    if (loading_ && isVisible())
        spinnerTimer_->start();
    else
        spinnerTimer_->stop();
}

void AccentButton::showEvent(QShowEvent* event) {
    PemmoButton::showEvent(event);
    updateSpinner();
}

void AccentButton::hideEvent(QHideEvent* event) {
    PemmoButton::hideEvent(event);
    updateSpinner();
}

void AccentButton::handleClick() {
    if (loading_) return;
    PemmoButton::handleClick();
}

bool AccentButton::hitButton(const QPoint& pos) const {
    if (loading_) return false;
    return Kit::capsuleContains(rect(), pos);
}

void AccentButton::keyPressEvent(QKeyEvent* event) {
    if (loading_) {
        event->ignore();
        return;
    }
    PemmoButton::keyPressEvent(event);
}

QFont AccentButton::titleFont() const {
    return readingFont(this, compact_ ? 12 : 13, FontWeight::Medium);
}

QMargins AccentButton::padding() const {
    const int h = expands_ ? 10 : compact_ ? 14 : 18;
    const int v = compact_ ? 6 : 9;
    return QMargins(h, v, h, v);
}

qreal AccentButton::contentWidth(const QFont& font) const {
    qreal w = QFontMetricsF(font).horizontalAdvance(text());
    if (symbol_) w += symbolSize() + kAccentSpacing;
    return w;
}

QSize AccentButton::sizeHint() const {
    const QFont f = titleFont();
    const QMargins m = padding();
    const qreal content = std::max<qreal>(QFontMetricsF(f).height(), symbol_ ? symbolSize() : 0);
    const qreal w = contentWidth(f) + m.left() + m.right();
    const qreal h = std::max(content + m.top() + m.bottom(), kAccentMinHeight);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize AccentButton::minimumSizeHint() const {
    if (!expands_) return sizeHint();
    return QSize(int(kAccentMinHeight), sizeHint().height());
}

QColor AccentButton::currentFill() const {
    const AccentButtonColors c = accentButtonColors(destructive_, ViewEnvironment::of(this).appearance());
    // Loading holds the resting fill whatever the pointer does.
    const qreal hover = hoverAmount() * (1 - loadingValue_->value());
    return Kit::mix(c.restingFill, c.hoverFill, hover);
}

QColor AccentButton::currentTextColor() const {
    const AccentButtonColors c = accentButtonColors(destructive_, ViewEnvironment::of(this).appearance());
    return hoverAmount() > 0.5 ? c.hoverText : c.text;
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(kAccentDisabledOpacity);
    const QRectF bounds(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(currentFill());
    p.drawPath(Kit::capsule(bounds));

    const QColor fg = currentTextColor();
    const qreal contentOpacity = 1 - loadingValue_->value();
    if (contentOpacity > 0) {
        p.save();
        p.setOpacity(p.opacity() * contentOpacity);
        QFont f = titleFont();
        const QMargins m = padding();
        const qreal available = bounds.width() - m.left() - m.right();
        // An expanding button may shrink its title to 85 % before it elides it.
        if (expands_ && contentWidth(f) > available) {
            const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
            const qreal textWidth = QFontMetricsF(f).horizontalAdvance(text());
            const qreal room = available - (symbol_ ? symbolSize() + kAccentSpacing : 0);
            const qreal scale = std::clamp(room / std::max<qreal>(textWidth, 1), 0.85, 1.0);
            if (f.pointSizeF() > 0)
                f.setPointSizeF(base * scale);
            else
                f.setPixelSize(int(std::lround(base * scale)));
        }
        const QFontMetricsF fm(f);
        const qreal symbolPart = symbol_ ? symbolSize() + kAccentSpacing : 0;
        const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, available - symbolPart));
        const qreal total = symbolPart + fm.horizontalAdvance(shown);
        qreal x = bounds.center().x() - total / 2;
        const qreal cy = bounds.center().y();
        if (symbol_) {
            Symbols::paint(p, QRectF(x, cy - symbolSize() / 2, symbolSize(), symbolSize()), *symbol_,
                           FontWeight::Semibold, fg);
            x += symbolPart;
        }
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), shown);
        p.restore();
    }
    if (loading_ || loadingValue_->value() > 0) {
        p.save();
        p.setOpacity(p.opacity() * loadingValue_->value());
        Kit::paintSpinner(p, bounds.center(), Kit::kSpinnerDiameter, fg, FrameClock::now());
        p.restore();
    }
}

} // namespace pemmo
