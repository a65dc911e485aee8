#include "ui/AdaptiveColor.h"

namespace pemmo {

AdaptiveColor AdaptiveColor::opacity(qreal opacity) const {
    QColor l = light_;
    QColor d = dark_;
    l.setAlphaF(float(l.alphaF() * opacity));
    d.setAlphaF(float(d.alphaF() * opacity));
    return AdaptiveColor(l, d);
}

} // namespace pemmo
