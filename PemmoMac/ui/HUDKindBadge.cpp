#include "ui/HUDKindBadge.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kBadgePadX = 6;
constexpr qreal kBadgePadY = 3;
} // namespace

HUDKindBadge::HUDKindBadge(const QString& text, QColor tint, QWidget* parent)
    : QWidget(parent), text_(text), tint_(std::move(tint)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setName(this, text_);
}

int HUDKindBadge::textSize(double textScale) {
    return std::max(static_cast<int>(std::round(10 * textScale)), 10);
}

QColor HUDKindBadge::drawnColor() const {
    const ThemePalette& palette = ThemePalette::current();
    if (tint_ == Color::fromHex(palette.primaryHex))
        return Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(this);
    return tint_;
}

QColor HUDKindBadge::washColor() const {
    QColor wash = tint_;
    wash.setAlphaF(wash.alphaF() * kWashOpacity);
    return wash;
}

QFont HUDKindBadge::textFont() const {
    QFont font = readingFont(this, textSize(hudTextScale(this)), FontWeight::Semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QSize HUDKindBadge::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + 2 * kBadgePadX + 1)),
                 int(std::ceil(metrics.height() + 2 * kBadgePadY)));
}

void HUDKindBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, washColor());
    p.setFont(textFont());
    p.setPen(drawnColor());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

void HUDKindBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace pemmo
