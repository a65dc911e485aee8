#pragma once
// The grip in a floating panel's bottom-right corner. It reports the drag's offset from where the
// button went down (right widens, down heightens); the owner adds it to the size it had when the
// drag began. A press on it never moves the window.
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

namespace pemmo {

class PanelResizeHandle final : public QWidget {
    Q_OBJECT

public:
    explicit PanelResizeHandle(QWidget* parent = nullptr);

    std::function<void(QSizeF)> onResize;
    std::function<void()> onEnd;

    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPointF> start_;
};

} // namespace pemmo
