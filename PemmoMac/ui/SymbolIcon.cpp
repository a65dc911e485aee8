#include "ui/SymbolIcon.h"

#include <QPainter>
#include <cmath>

#include "ui/InkText.h"
#include "ui/SignalIcon.h"
#include "ui/Symbols.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

SymbolIcon::SymbolIcon(const QString& symbol, qreal size, FontWeight weight, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), weight_(weight) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void SymbolIcon::setForeground(const QColor& color) {
    foreground_ = color;
    update();
}

void SymbolIcon::setForeground(const AdaptiveColor& color) {
    foreground_ = color;
    update();
}

void SymbolIcon::setForeground(inktext::Ink ink) {
    foreground_ = ink;
    update();
}

bool SymbolIcon::drawsSignalBars(const QString& symbol) {
    return symbol == QLatin1String("sparkles") || symbol == QLatin1String("signal");
}

QSize SymbolIcon::sizeHint() const {
    const int s = int(std::ceil(size_));
    return QSize(s, s);
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color;
    if (const auto* fixed = std::get_if<QColor>(&foreground_)) color = *fixed;
    else if (const auto* adaptive = std::get_if<AdaptiveColor>(&foreground_)) color = adaptive->resolve(this);
    else if (const auto* ink = std::get_if<inktext::Ink>(&foreground_)) color = inktext::inkColor(*ink, this);
    else color = Color::ink().resolve(this);
    const QRectF square(QPointF(width() / 2.0 - size_ / 2, height() / 2.0 - size_ / 2), QSizeF(size_, size_));
    if (drawsSignalBars(symbol_))
        SignalIcon::paintBars(p, square, color, std::nullopt);
    else
        Symbols::paint(p, square, symbol_, weight_, color);
}

} // namespace pemmo
