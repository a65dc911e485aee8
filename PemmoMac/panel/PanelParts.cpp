#include "panel/PanelParts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/ElidedLabel.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

QLabel* panelLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                   bool wrap) {
    // A one-line label ends with an ellipsis when the panel is narrower than its text: it never
    // widens its row past the panel's fixed width, nor is it cut mid-word at the panel's edge.
    QLabel* label = wrap ? new QLabel(text) : new ElidedLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readingFont(owner, size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

SymbolIcon* panelSymbol(const QString& name, qreal size, FontWeight weight, const QColor& color) {
    auto* icon = new SymbolIcon(name, size, weight);
    icon->setForeground(color);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

PanelFill::PanelFill(qreal radius, QColor fill, std::optional<QColor> stroke, bool dashed)
    : radius_(radius), fill_(fill), stroke_(stroke), dashed_(dashed) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelFill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(path, fill_);
    if (stroke_) {
        QPen pen(*stroke_, 1);
        if (dashed_) pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }
}

} // namespace pemmo
