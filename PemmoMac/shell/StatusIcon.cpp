#include "shell/StatusIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include "ui/PemmoMark.h"
#include "ui/Theme.h"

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

QColor statusMarkColour(const std::optional<QColor>& panelForeground, const std::optional<QColor>& panelBackground,
                        bool desktopDark) {
    if (panelForeground && panelForeground->isValid()) {
        QColor ink = *panelForeground;
        ink.setAlpha(255);
        return ink;
    }
    if (panelBackground && panelBackground->isValid()) {
        // Black and white stand out equally on a grey of relative luminance √(1.05 × 0.05) − 0.05.
        return relativeLuminance(panelBackground->rgb() & 0xFFFFFF) < 0.179 ? QColor(Qt::white) : QColor(Qt::black);
    }
    return desktopDark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor statusMarkHalo(const QColor& mark, bool panelKnown) {
    if (panelKnown) return {};
    return relativeLuminance(mark.rgb() & 0xFFFFFF) < 0.179 ? QColor(Qt::white) : QColor(Qt::black);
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
        if (style.halo.isValid()) {
            // The edge: the mark in the edge's colour, spread by about a unit each way beneath it.
            QImage edge(image.size(), QImage::Format_ARGB32_Premultiplied);
            edge.fill(Qt::transparent);
            QPainter e(&edge);
            paintPemmoMark(e, QRectF(0, 0, pixels, pixels), style.halo);
            e.end();
            const int spread = std::max(1, int(std::lround(pixels / kStatusIconSide)));
            for (int dy = -spread; dy <= spread; ++dy)
                for (int dx = -spread; dx <= spread; ++dx)
                    if (dx != 0 || dy != 0) m.drawImage(dx, dy, edge);
        }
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

namespace {

// The drawn sizes under a theme name: Qt's tray hands the name to the host with the pixels.
class NamedStatusIconEngine final : public QIconEngine {
public:
    NamedStatusIconEngine(QList<QPixmap> pixmaps, QString name) : pixmaps_(std::move(pixmaps)), name_(std::move(name)) {}

    QIconEngine* clone() const override { return new NamedStatusIconEngine(pixmaps_, name_); }
    QString iconName() override { return name_; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const QPixmap& p : pixmaps_) sizes << p.size();
        return sizes;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        for (const QPixmap& p : pixmaps_)
            if (p.size() == size) return p;
        const int side = std::min(size.width(), size.height());
        return QPixmap::fromImage(scaled(side));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->drawImage(rect, scaled(std::min(rect.width(), rect.height())));
    }

private:
    QImage scaled(int side) const {
        // The nearest drawn size at or above, scaled down smoothly.
        const QPixmap* best = &pixmaps_.last();
        for (const QPixmap& p : pixmaps_)
            if (p.width() >= side) {
                best = &p;
                break;
            }
        return best->toImage().scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QList<QPixmap> pixmaps_;
    QString name_;
};

} // namespace

QIcon statusIcon(const StatusIconStyle& style, const QString& themeName) {
    QList<QPixmap> pixmaps;
    for (int pixels : {16, 22, 24, 32, 48, 64}) pixmaps << QPixmap::fromImage(paintStatusIcon(pixels, style));
    if (!themeName.isEmpty()) return QIcon(new NamedStatusIconEngine(pixmaps, themeName));
    QIcon icon;
    for (const QPixmap& pixmap : pixmaps) icon.addPixmap(pixmap);
    return icon;
}

QString statusSymbolicName(const StatusIconStyle& style, bool tinted) {
    // A host that draws the theme's picture as it is (waybar) shows its grey on whatever panel: only
    // the drawn mark with its edge is sure to stand out where the panel is not known.
    if (tinted || style.badges.any() || style.halo.isValid()) return {};
    return QString::fromLatin1(style.disabled ? kStatusSignedOutSymbolicName : kStatusSymbolicName);
}

} // namespace pemmo
