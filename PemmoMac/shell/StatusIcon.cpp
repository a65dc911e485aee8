#include "shell/StatusIcon.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <algorithm>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include "ui/PemmoMark.h"

namespace pemmo {

namespace {

// The drawing square, in units; the geometry below is given bottom-up and flipped here.
constexpr qreal kStatusIconSide = 18.0;

QRectF statusIconRect(qreal x, qreal yFromBottom, qreal w, qreal h) {
    return QRectF(x, kStatusIconSide - yFromBottom - h, w, h);
}

void paintStatusBadge(QPainter& p, const QRectF& cleared, const QRectF& dot, const QColor& colour) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(cleared);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(dot);
}

} // namespace

QColor statusMarkColour(const std::optional<QColor>& panelForeground, bool desktopDark) {
    if (panelForeground && panelForeground->isValid()) {
        QColor ink = *panelForeground;
        ink.setAlpha(255);
        return ink;
    }
    return desktopDark ? QColor(Qt::white) : QColor(Qt::black);
}

QImage paintStatusIcon(int pixels, const StatusIconStyle& style) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / kStatusIconSide, pixels / kStatusIconSide);

    // The mark goes on a layer of its own so that the disabled look fades it as one piece.
    {
        QImage mark(image.size(), QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::transparent);
        QPainter m(&mark);
        paintPemmoMark(m, QRectF(0, 0, pixels, pixels), style.mark);
        m.end();
        p.save();
        p.resetTransform();
        p.setOpacity(style.disabled ? kStatusDisabledOpacity : 1.0);
        p.drawImage(0, 0, mark);
        p.restore();
    }

    if (style.badges.live || style.badges.call) {
        paintStatusBadge(p, statusIconRect(12, 0, 6, 6), statusIconRect(13, 1, 4, 4),
                         QColor::fromRgba(style.badges.live ? kStatusLiveColour : kStatusCallColour));
    }
    if (style.badges.news) {
        QColor accent = style.accent;
        accent.setAlpha(255);
        paintStatusBadge(p, statusIconRect(11.5, 11.5, 6.5, 6.5), statusIconRect(12.5, 12.5, 4.5, 4.5), accent);
    }
    return image;
}

QIcon statusIcon(const StatusIconStyle& style) {
    QIcon icon;
    for (int pixels : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(paintStatusIcon(pixels, style)));
    return icon;
}

} // namespace pemmo
