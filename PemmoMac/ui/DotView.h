#pragma once
// A small filled circle: the bullets, presence and status dots of many rows. Its colour is asked
// for at every paint, so a dot that follows the appearance or the theme repaints right without its
// owner tracking them. The dot sits at the top of its box unless a taller box places it lower.
#include <QColor>
#include <QWidget>
#include <functional>

namespace pemmo {

class AdaptiveColor;

class DotView final : public QWidget {
public:
    using ColorSource = std::function<QColor(const QWidget*)>;

    DotView(qreal diameter, ColorSource color, QWidget* parent = nullptr);
    DotView(qreal diameter, const QColor& color, QWidget* parent = nullptr);
    DotView(qreal diameter, const AdaptiveColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setColor(ColorSource color);
    // A box `height` tall with the dot `top` points down (a bullet lined up with a text's first line).
    void setBox(int height, qreal top);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal diameter_;
    qreal top_ = 0;
    ColorSource color_;
};

} // namespace pemmo
