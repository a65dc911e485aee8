#include "popover/MenuBarKit.h"

#include <QLayout>

#include "ui/ElidedLabel.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/WrappedLabel.h"

namespace pemmo {

PopoverLabel::PopoverLabel(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent)
    : QLabel(text, parent), size_(size), weight_(weight), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    apply();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &PopoverLabel::apply);
}

void PopoverLabel::setColor(AdaptiveColor color) {
    color_ = std::move(color);
    apply();
}

void PopoverLabel::setWeight(FontWeight weight) {
    weight_ = weight;
    apply();
}

void PopoverLabel::setElides(bool elides) {
    elides_ = elides;
    setProperty(kElidesProperty, elides);
    if (elides) setWordWrap(false);
    updateGeometry();
    update();
}

QSize PopoverLabel::minimumSizeHint() const {
    return elides_ ? elidedLineMinimumSize(*this) : QLabel::minimumSizeHint();
}

void PopoverLabel::paintEvent(QPaintEvent* event) {
    if (elides_) paintElidedLine(*this);
    else QLabel::paintEvent(event);
}

void PopoverLabel::apply() {
    setFont(readingFont(this, size_, weight_));
    // Inside a button a label draws with the button's text role: both carry the colour.
    const QColor color = color_.resolve(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void PopoverLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!fitWrappedHeight(*this)) return;
    // Lay the window out again now rather than on a later turn, so no frame shows the cut line.
    if (QLayout* top = window()->layout()) top->activate();
}

QColor popoverBackground(quint32 primaryHex, bool dark) {
    if (!dark) return Color::fromHex(mixHex(0xF4F4F1, primaryHex, 0.025));
    const HueSaturation tint = tintHue(primaryHex);
    return Color::fromHex(hexFromHSL(tint.hue, tint.saturation * 0.2, 0.08));
}

void FittingColumnLayout::setGeometry(const QRect& rect) {
    QWidget* column = parentWidget();
    const int needed = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
    if (!column || rect.height() >= needed) return QVBoxLayout::setGeometry(rect);
    // The column's new size may lay it out again from inside the resize; the stack then lays out
    // at the same rectangle once more.
    column->resize(column->width(), column->height() + needed - rect.height());
    QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(rect.width(), needed)));
}

} // namespace pemmo
