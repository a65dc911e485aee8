#pragma once
// Small pieces the popover's frame parts share: a plain-text label in the reading font whose
// colour follows the appearance, the popover's tinted background colour, and the columns' stack.
#include <QColor>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

namespace pemmo {

class ViewEnvironment;

// A scroller's column stack that is never laid out shorter than its rows need. Qt lays such a
// column out at the height it has (a row shows, a wrapped label settles its height) before the
// scroller can measure it again on a later turn; the rows would be squeezed below what they need,
// and a frame painted in between would show their lines crushed together. Asked to lay out in
// less, the column first grows to what its rows need at that width; the scroller takes back what
// it no longer needs.
class FittingColumnLayout final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void setGeometry(const QRect& rect) override;
};

// A plain-text label (one line unless told to wrap) in the reading font at `size` and `weight`, drawn in `color` in the
// label's appearance (re-applied when the appearance changes).
class PopoverLabel final : public QLabel {
    Q_OBJECT

public:
    PopoverLabel(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent = nullptr);
    void setColor(AdaptiveColor color);
    void setWeight(FontWeight weight);
    // One line that ends with an ellipsis when the label is narrower than its text (and may then
    // shrink to nothing); off by default.
    void setElides(bool elides);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A wrapping label asks for the height its lines take at its width, so a layout that sizes it
    // from its hint never cuts a line.
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    qreal size_;
    FontWeight weight_;
    AdaptiveColor color_;
    bool elides_ = false;
};

// The popover's background: light #F4F4F1 blended 2.5 % toward the accent; dark the accent's hue
// at a fifth of its tint and lightness 0.08.
QColor popoverBackground(quint32 primaryHex, bool dark);

} // namespace pemmo
