#include "assistant/views/OruPersonaChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kPersonaPadX = 8;
constexpr qreal kPersonaPadY = 3.5;
constexpr qreal kPersonaSpacing = 5;
} // namespace

namespace OruChipLook {
QColor stroke(const QWidget* widget) {
    return Color::ink().opacity(ViewEnvironment::of(widget).increaseContrast() ? 0.36 : 0.1).resolve(widget);
}
QColor fill(const QWidget* widget) {
    return Color::ink().opacity(0.05).resolve(widget);
}
QColor text(const QWidget* widget) {
    return Color::ink().opacity(ViewEnvironment::of(widget).increaseContrast() ? 0.9 : 0.76).resolve(widget);
}
void paintCapsule(QPainter& painter, const QRectF& rect, const QWidget* widget) {
    painter.fillPath(Kit::capsule(rect), fill(widget));
    painter.setPen(QPen(stroke(widget), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Kit::capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
}
} // namespace OruChipLook

OruPersonaChip::OruPersonaChip(OruPersona persona, bool inferred, qreal size, bool working, QWidget* parent)
    : QWidget(parent), persona_(persona), inferred_(inferred), size_(size), working_(working) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPlainToolTip(this, persona_.summary());
    KitAccessibility::setName(this, title());
}

int OruPersonaChip::textSize(qreal size) {
    return std::max(11, int(std::round(size - 2)));
}

QString OruPersonaChip::title() const {
    if (!working_) return persona_.title();
    return L10n::format(L10n::string(QStringLiteral("%@ as %@")), {persona_.workingVerb(), persona_.title()});
}

QFont OruPersonaChip::textFont() const {
    return readingFont(this, textSize(size_), FontWeight::Medium);
}

QSize OruPersonaChip::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    const qreal w = kPersonaPadX * 2 + symbolSize() + kPersonaSpacing + metrics.horizontalAdvance(title());
    const qreal h = kPersonaPadY * 2 + std::max(symbolSize(), metrics.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void OruPersonaChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(chipOpacity());
    OruChipLook::paintCapsule(p, QRectF(rect()), this);
    const qreal glyph = symbolSize();
    const QRectF glyphRect(kPersonaPadX, (height() - glyph) / 2, glyph, glyph);
    const QColor tint = persona_.tint().resolve(this);
    const QString symbol = persona_.symbol();
    if (SymbolIcon::drawsSignalBars(symbol)) SignalIcon::paintBars(p, glyphRect, tint, std::nullopt);
    else Symbols::paint(p, glyphRect, symbol, FontWeight::Semibold, tint);
    p.setFont(textFont());
    p.setPen(OruChipLook::text(this));
    p.drawText(QRectF(glyphRect.right() + kPersonaSpacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
               title());
}

} // namespace pemmo
