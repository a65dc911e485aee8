#include "ui/HUDSectionLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr const char* kHUDTextScaleProperty = "pemmoHudTextScale";
constexpr qreal kSectionLabelSpacing = 5;
} // namespace

double hudTextScale(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kHUDTextScaleProperty);
        if (value.isValid()) return value.toDouble();
    }
    return 1.0;
}

void setHUDTextScale(QWidget* widget, double scale) {
    widget->setProperty(kHUDTextScaleProperty, scale);
    widget->updateGeometry();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->updateGeometry();
    widget->update();
}

HUDSectionLabel::HUDSectionLabel(const QString& title, std::optional<QString> symbol, QColor tint, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(std::move(symbol)), tint_(std::move(tint)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setName(this, title_);
}

int HUDSectionLabel::labelSize(double textScale) {
    return std::max(static_cast<int>(std::round(11 * textScale)), 10);
}

QColor HUDSectionLabel::drawnColor() const {
    const ThemePalette& palette = ThemePalette::current();
    if (tint_ == Color::fromHex(palette.primaryHex))
        return Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(this);
    return tint_;
}

QFont HUDSectionLabel::titleFont() const {
    QFont font = readingFont(this, labelSize(hudTextScale(this)), FontWeight::Semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QSize HUDSectionLabel::sizeHint() const {
    const int size = labelSize(hudTextScale(this));
    const QFontMetricsF metrics(titleFont());
    const qreal glyph = symbol_ ? size - 1 : size;
    const qreal width = glyph + kSectionLabelSpacing + metrics.horizontalAdvance(title_) + 1;
    return QSize(int(std::ceil(width)), int(std::ceil(std::max<qreal>(glyph, metrics.height()))));
}

void HUDSectionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = labelSize(hudTextScale(this));
    const QColor color = drawnColor();
    const qreal glyph = symbol_ ? size - 1 : size;
    const QRectF glyphRect(0, (height() - glyph) / 2, glyph, glyph);
    if (symbol_) Symbols::paint(painter, glyphRect, *symbol_, FontWeight::Semibold, color);
    else SignalIcon::paintBars(painter, glyphRect, color, std::nullopt);
    painter.setFont(titleFont());
    painter.setPen(color);
    const QRectF textRect(glyph + kSectionLabelSpacing, 0, width() - glyph - kSectionLabelSpacing, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title_);
}

void HUDSectionLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace pemmo
