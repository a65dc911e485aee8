#include "ui/SwitchToggle.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/KitAccessibility.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr qreal kSwitchTrackWidth = 28;
constexpr qreal kSwitchTrackHeight = 16;
constexpr qreal kSwitchKnobInset = 2;
constexpr int kSwitchGap = 10;
} // namespace

SwitchToggle::SwitchToggle(const QString& title, std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent), tint_(std::move(tint)) {
    setCheckable(true);
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    KitAccessibility::setName(this, title);
}

void SwitchToggle::setTint(std::optional<QColor> tint) {
    tint_ = std::move(tint);
    update();
}

void SwitchToggle::setTitleFont(const QFont& font) {
    if (this->font() == font) return;
    setFont(font);
    updateGeometry();
}

QSize SwitchToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text()) + kSwitchGap + int(kSwitchTrackWidth);
    return QSize(width, std::max(metrics.height(), int(kSwitchTrackHeight) + 4));
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QRectF track(width() - kSwitchTrackWidth, (height() - kSwitchTrackHeight) / 2, kSwitchTrackWidth,
                       kSwitchTrackHeight);
    QColor ink = palette().color(QPalette::WindowText);
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5f);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(0, 0, track.left() - kSwitchGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

    QColor fill;
    if (isChecked()) {
        fill = tint_.value_or(Color::themeAccent().resolve(environment));
    } else {
        fill = Color::ink().resolve(environment);
        fill.setAlphaF(0.18f);
    }
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, kSwitchTrackHeight / 2, kSwitchTrackHeight / 2);
    const qreal knob = kSwitchTrackHeight - 2 * kSwitchKnobInset;
    const qreal x = isChecked() ? track.right() - kSwitchKnobInset - knob : track.left() + kSwitchKnobInset;
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(x, track.top() + kSwitchKnobInset, knob, knob));
    if (hasFocus()) {
        QColor ring = Color::themeAccent().resolve(environment);
        ring.setAlphaF(0.6f);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 1.5));
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kSwitchTrackHeight / 2 + 1.5, kSwitchTrackHeight / 2 + 1.5);
    }
}

} // namespace pemmo
