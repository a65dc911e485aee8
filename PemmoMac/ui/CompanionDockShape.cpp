#include "ui/CompanionDockShape.h"

#include <algorithm>

namespace pemmo {

QPainterPath CompanionDockShape::path(const QRectF& rect) const {
    if (cameraWidth_ <= 0) {
        // No housing to grow out of: a plain rounded shape.
        QPainterPath plain;
        const qreal radius = std::min(rect.height() / 2, kMaxCornerRadius);
        plain.addRoundedRect(rect, radius, radius);
        return plain;
    }
    const qreal w = rect.width();
    const qreal h = rect.height();
    const qreal x0 = rect.left();
    const qreal y0 = rect.top();
    const qreal neck = std::max<qreal>(0, std::min(cameraWidth_, w - 2 * kSideAllowance));
    const qreal s = (w - neck) / 2;
    const qreal e = s + neck;
    const qreal r = std::min(h / 2, kMaxCornerRadius);
    const qreal d = kShoulderDepth;
    const auto at = [&](qreal x, qreal y) { return QPointF(x0 + x, y0 + y); };

    QPainterPath p;
    p.moveTo(at(s, 0));
    p.lineTo(at(e, 0));
    p.quadTo(at(e, d), at(w - r, d));
    p.quadTo(at(w, d), at(w, d + r));
    p.lineTo(at(w, h - r));
    p.quadTo(at(w, h), at(w - r, h));
    p.lineTo(at(r, h));
    p.quadTo(at(0, h), at(0, h - r));
    p.lineTo(at(0, d + r));
    p.quadTo(at(0, d), at(r, d));
    p.quadTo(at(s, d), at(s, 0));
    p.closeSubpath();
    return p;
}

} // namespace pemmo
