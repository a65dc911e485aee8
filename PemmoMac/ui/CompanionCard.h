#pragma once
// The card surface of the companion's sections and the glance cards: a rounded plate filled white
// in light appearance and, in dark, a very dark panel faintly tinted with the workspace primary,
// under two soft shadows and with a 1-point border drawn inside its edge.
//
// CompanionCard is a container that draws the surface behind its layout: the layout's margins are
// the card's padding plus a little room around the plate for the shadows.
#include <QColor>
#include <QMargins>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace pemmo {

class ViewEnvironment;

// White in light; hexFromHSL(h, s × 0.17, 0.12) of the current palette's primary in dark.
QColor companionCardFill(const ViewEnvironment& environment);
// Shadows, fill and border of a plate `rect` with corner radius `radius`.
void paintCompanionCard(QPainter& painter, const QRectF& rect, qreal radius, const ViewEnvironment& environment);

class CompanionCard : public QWidget {
    Q_OBJECT

public:
    // Room kept around the plate so its shadows are not clipped.
    static constexpr QMargins kShadowRoom{4, 2, 4, 10};

    CompanionCard(qreal padding, qreal radius, QWidget* parent = nullptr);
    qreal padding() const { return padding_; }
    qreal radius() const { return radius_; }
    // What a layout inside the card keeps as margins: the padding and the shadows' room.
    QMargins contentMargins() const;
    // The plate inside this widget.
    QRectF plateRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal padding_;
    qreal radius_;
};

} // namespace pemmo
