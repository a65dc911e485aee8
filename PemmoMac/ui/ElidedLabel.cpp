#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace pemmo {

void paintElidedLine(QLabel& label) {
    QPainter painter(&label);
    const int margin = label.margin();
    const QRect area = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    const QString shown = label.fontMetrics().elidedText(label.text(), Qt::ElideRight, area.width());
    const Qt::Alignment alignment = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    label.style()->drawItemText(&painter, area, int(alignment) | Qt::TextSingleLine, label.palette(), label.isEnabled(),
                                shown, label.foregroundRole());
}

QSize elidedLineMinimumSize(const QLabel& label) {
    const QMargins m = label.contentsMargins();
    const int margin = 2 * label.margin();
    return {m.left() + m.right() + margin, label.fontMetrics().height() + m.top() + m.bottom() + margin};
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setProperty(kElidesProperty, true);
}

QSize ElidedLabel::minimumSizeHint() const {
    return elidedLineMinimumSize(*this);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    paintElidedLine(*this);
}

} // namespace pemmo
