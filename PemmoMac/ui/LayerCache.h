#pragma once
// Keeps what a widget and its children last painted, so that a repaint caused only by something
// moving beneath them (a drifting background) blends that picture over the new background instead
// of painting every child again. Anything that changes in the layer itself is painted the ordinary
// way (and kept): Qt repaints where a child asked to be, and the picture follows there.
//
// The layer is a QGraphicsEffect set on the widget, which then owns it. Main thread only.
#include <QGraphicsEffect>
#include <QImage>
#include <QRegion>

class QWidget;

namespace pemmo {

class LayerCache final : public QGraphicsEffect {
public:
    // Sets itself as `layer`'s graphics effect.
    explicit LayerCache(QWidget& layer);

    // Repaints `beneath` (a widget under the layer in the same window) at once, with the layer
    // blended from its picture. What was waiting to be painted in the window is painted first,
    // the ordinary way, so nothing that changed in the layer is drawn from an old picture.
    void repaintBeneath(QWidget& beneath);

    // How many of the layer's paints were drawn from the picture alone (for tests and benchmarks).
    int reusedPaints() const { return reused_; }

protected:
    void draw(QPainter* painter) override;
    // A hidden layer keeps no picture (the size of its widget; painted again when it shows).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& layer_;
    QImage picture_;        // the layer in device pixels, transparent where nothing is drawn
    QRegion kept_;          // where `picture_` holds what the layer paints now (layer coordinates)
    bool beneathOnly_ = false;
    int reused_ = 0;
};

} // namespace pemmo
