#include "ui/SymbolIcon.h"

#include <QPainter>
#include <cmath>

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
    const QColor color = foreground_.value_or(Color::ink().resolve(this));
    const QRectF square(QPointF(width() / 2.0 - size_ / 2, height() / 2.0 - size_ / 2), QSizeF(size_, size_));
    if (drawsSignalBars(symbol_))
        SignalIcon::paintBars(p, square, color, std::nullopt);
    else
        Symbols::paint(p, square, symbol_, weight_, color);
}

} // namespace pemmo
