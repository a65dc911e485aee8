#pragma once
// The two surfaces the popover's cards stand on, both rounded plates with a 20-point corner:
// - Prompt (notifications prompt, detected meeting, permissions): the current palette's primary
//   colour at 11 % opacity, no shadow.
// - Meeting (focus, live): the companion card plate (white in light; in dark the primary's hue at
//   17 % of its saturation and 12 % lightness, two deep-ink shadows).
// PopoverCardSurface is a container that paints its surface behind its layout; the layout's
// margins are the card's insets plus, for the meeting surface, the room its shadows need.
#include <QMargins>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace pemmo {

class ViewEnvironment;

class PopoverCardSurface : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Prompt, Meeting };
    static constexpr qreal kRadius = 20;

    // Paints the surface of `kind` on `plate`.
    static void paint(QPainter& painter, const QRectF& plate, Kind kind, const ViewEnvironment& environment);
    // Room around the plate that the surface needs for its shadows (none for Prompt).
    static QMargins shadowRoom(Kind kind);

    explicit PopoverCardSurface(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    // What a layout inside keeps as margins: `insets` plus the shadows' room.
    QMargins contentMargins(const QMargins& insets) const { return shadowRoom(kind_) + insets; }
    QRectF plateRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace pemmo
