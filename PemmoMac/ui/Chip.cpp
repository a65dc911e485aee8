#include "ui/Chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kChipSymbolSize = 9;
constexpr qreal kChipSpacing = 4;
constexpr qreal kChipPadX = 8;
constexpr qreal kChipPadY = 3.5;
} // namespace

Chip::Chip(const QString& text, AdaptiveColor tint, std::optional<QString> symbol, QWidget* parent)
    : QWidget(parent), text_(text), tint_(std::move(tint)), symbol_(std::move(symbol)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setName(this, text);
}

QFont Chip::textFont() const {
    return readingFont(this, 11, FontWeight::Medium);
}

QColor Chip::foreground() const {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor tint = tint_.resolve(env);
    const QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
    if (tint.rgba() == primary.rgba()) return Color::themeAccent().resolve(env);
    return tint;
}

QSize Chip::sizeHint() const {
    const QFontMetricsF fm(textFont());
    qreal w = numericTextWidth(text_, textFont()) + 2 * kChipPadX;
    if (symbol_) w += kChipSymbolSize + kChipSpacing;
    const qreal h = std::max(fm.height(), kChipSymbolSize) + 2 * kChipPadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void Chip::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QColor tint = tint_.resolve(env);
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::withOpacity(tint, 0.22));
    p.drawPath(Kit::capsule(bounds));
    Kit::strokeInside(p, bounds, Kit::withOpacity(tint, 0.35), 0.5, false);

    const QColor fg = foreground();
    const QFont f = textFont();
    const QFontMetricsF fm(f);
    qreal x = kChipPadX;
    const qreal cy = bounds.center().y();
    if (symbol_) {
        Symbols::paint(p, QRectF(x, cy - kChipSymbolSize / 2, kChipSymbolSize, kChipSymbolSize), *symbol_,
                       FontWeight::Semibold, fg);
        x += kChipSymbolSize + kChipSpacing;
    }
    p.setPen(fg);
    drawNumericText(p, QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), text_, f);
}

} // namespace pemmo
