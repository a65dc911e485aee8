#pragma once
// What lies under a widget in its window, kept as a picture, for a small widget that repaints often
// over see-through glass (a level meter's steps, a caption's push). Its owner marks itself opaque
// to the window's painting (WA_OpaquePaintEvent) and lays this picture under what it draws: then
// its repaint is its own, while without it every step repaints each translucent widget beneath
// (the glass plate, the capsule, the panel) through the same pixels.
//
// The picture is what the window draws there without the owner and its children: each ancestor's
// own drawing and the lower siblings on the way down, in their stacking order, copied in Source
// mode so that what lay in the window's buffer (cleared, or the glass a sibling painted) is
// replaced by exactly the pixels the window would have composed. A picture of the window taken
// with render() or grab() keeps what its caller drew first: there only the ancestors' drawing it
// lacks is laid over it. It is made again when the owner's
// place or size in the window changes, the window's size or pixel ratio changes, or any kept
// drawing of the kit (PaintCache: the glass, the plate, the dock outline) is drawn anew or dropped,
// which is how a change of look (appearance, opacity, the dock) reaches it.
//
// Main thread only, like its owner.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <optional>
#include <tuple>

class QPainter;
class QWidget;

namespace pemmo {

class KeptBackdrop {
public:
    // `owner` paints with the backdrop; it is made opaque to the window's painting here.
    explicit KeptBackdrop(QWidget* owner);

    // Draws the backdrop over the whole owner with `painter` (a painter on the owner), making it
    // first when stale. Call it first in the owner's paintEvent.
    void draw(QPainter& painter);
    // Drops the picture (a hidden owner keeps none).
    void clear();

    // How many times the picture was made, for tests.
    int renders() const { return renders_; }

    // What the window (or `root`, an ancestor) draws under `widget` (without it and its
    // children), at `ratio`: all of it, or only the ancestors' own drawing above the topmost lower
    // sibling that reaches under it (what a picture taken with render() lacks there: its parents
    // skip an opaque child's place).
    enum class Layers { all, aboveLowerSiblings };
    static QImage render(QWidget* widget, qreal ratio, Layers layers = Layers::all, QWidget* root = nullptr);

private:
    using Key = std::tuple<QPoint, QSize, QSize, qreal, int>;
    Key currentKey(qreal ratio) const;

    QWidget* owner_;
    QImage picture_;
    std::optional<Key> key_;
    int renders_ = 0;
};

} // namespace pemmo
