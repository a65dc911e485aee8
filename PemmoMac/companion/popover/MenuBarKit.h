#pragma once
// Small pieces the popover's frame parts share: a plain-text label in the reading font whose
// colour follows the appearance, and the popover's tinted background colour.
#include <QColor>
#include <QLabel>

#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

namespace pemmo {

class ViewEnvironment;

// A one-line plain-text label in the reading font at `size` and `weight`, drawn in `color` in the
// label's appearance (re-applied when the appearance changes).
class PopoverLabel final : public QLabel {
    Q_OBJECT

public:
    PopoverLabel(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent = nullptr);
    void setColor(AdaptiveColor color);
    void setWeight(FontWeight weight);

private:
    void apply();

    qreal size_;
    FontWeight weight_;
    AdaptiveColor color_;
};

// The popover's background: light #F4F4F1 blended 2.5 % toward the accent; dark the accent's hue
// at a fifth of its tint and lightness 0.08.
QColor popoverBackground(quint32 primaryHex, bool dark);

} // namespace pemmo
