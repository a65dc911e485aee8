#pragma once
// A widget's still drawing kept as a picture: drawn again only when what it depends on changes
// (its key: size, colours, state), copied otherwise. For large antialiased shapes that repaint
// because something beside or under them moves (a background that drifts, a caret): the raster
// engine splits each large shape fill or outline across the global thread pool, waking its
// threads at every frame, while copying a picture stays on the painting thread and costs a
// fraction of the fill.
//
// Main thread only, like the widget that owns it. The picture is at the painter's own pixel ratio,
// so a widget rendered at another ratio (a snapshot) draws it anew rather than scaling.
#include <QImage>
#include <QPainter>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace pemmo {

// Draws `picture` with its top left at `at`, in bands of rows: the raster engine hands a blend of
// more than about 96 rows to its worker threads and waits for them, which for a picture copied at
// every frame of a decoration costs more in wake-ups than the copy itself. The pixels are those of
// one drawImage.
void drawPictureInBands(QPainter& painter, const QPointF& at, const QImage& picture);

// Counts every kept picture drawn anew or dropped, in any window: a view that keeps a picture of
// what others draw under it (ui/KeptBackdrop.h) knows its picture may be stale when this moved.
namespace PaintCacheGeneration {
int current();
void bump();
} // namespace PaintCacheGeneration

template <typename Key>
class PaintCache {
public:
    // Draws at the origin what `paint` draws into a `size` picture for `key`, painting it anew
    // only when the key, the size or the painter's pixel ratio changed. `paint` gets a painter on
    // a clear picture with the same logical coordinates as the widget's.
    template <typename Paint>
    void draw(QPainter& painter, const QSize& size, const Key& key, Paint&& paint) {
        if (size.isEmpty()) return;
        const qreal dpr = std::max<qreal>(0.25, std::abs(painter.deviceTransform().m11()));
        if (!key_ || !(*key_ == key) || size != size_ || dpr != dpr_) {
            QImage picture(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                           QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(dpr);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            std::forward<Paint>(paint)(p);
            p.end();
            picture_ = std::move(picture);
            key_ = key;
            size_ = size;
            dpr_ = dpr;
            draws_ += 1;
            PaintCacheGeneration::bump();
        }
        drawPictureInBands(painter, QPointF(0, 0), picture_);
    }

    // Drops the picture (the next draw paints anew).
    void clear() {
        if (key_) PaintCacheGeneration::bump();
        key_.reset();
        picture_ = QImage();
    }

    // How many times a picture was painted anew.
    int draws() const { return draws_; }

private:
    std::optional<Key> key_;
    QSize size_;
    qreal dpr_ = 0;
    QImage picture_;
    int draws_ = 0;
};

} // namespace pemmo
