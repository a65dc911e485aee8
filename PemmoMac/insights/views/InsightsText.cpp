#include "insights/views/InsightsText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"

namespace pemmo {

QColor insightsInk(const QWidget* widget, qreal contrast, qreal regular) {
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    return Color::ink().opacity(environment.increaseContrast() ? contrast : regular).resolve(environment);
}

InsightsText::InsightsText(const QString& text, std::function<qreal()> size, FontWeight weight,
                           std::function<QColor(const QWidget*)> color, QWidget* parent)
    : QWidget(parent), text_(text), size_(std::move(size)), weight_(weight), color_(std::move(color)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    KitAccessibility::setName(this, text_);
}

void InsightsText::setText(const QString& text) {
    text_ = text;
    KitAccessibility::setName(this, text_);
    updateGeometry();
    update();
}

void InsightsText::setDot(std::function<QColor(const QWidget*)> color, qreal diameter, qreal gap) {
    dotColor_ = std::move(color);
    dotDiameter_ = diameter;
    dotGap_ = gap;
    updateGeometry();
}

QFont InsightsText::font() const {
    return readingFont(this, size_(), weight_);
}

QSize InsightsText::sizeHint() const {
    const QFontMetricsF metrics(font());
    const qreal lead = dotColor_ ? dotDiameter_ + dotGap_ : 0;
    return QSize(int(std::ceil(lead + metrics.horizontalAdvance(text_) + 1)), int(std::ceil(metrics.height())));
}

void InsightsText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    if (dotColor_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor_(this));
        painter.drawEllipse(QRectF(0, (height() - dotDiameter_) / 2, dotDiameter_, dotDiameter_));
        x = dotDiameter_ + dotGap_;
    }
    painter.setFont(font());
    painter.setPen(color_(this));
    const QRectF rect(x, 0, width() - x, height());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, rect.width()));
}

} // namespace pemmo
