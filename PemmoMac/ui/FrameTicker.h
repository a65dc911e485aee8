#pragma once
// The timer of a clock-driven decoration: it repaints its widget at a fixed interval while the
// widget is shown and the decoration wants frames (`wanted`), and never while the frame clock is
// fixed (a still picture needs no frames). It re-decides on show, hide, a change of the widget's
// view environment and refresh().
#include <QObject>
#include <functional>

class QTimer;
class QWidget;

namespace pemmo {

class FrameTicker final : public QObject {
public:
    FrameTicker(QWidget* widget, int intervalMs, std::function<bool()> wanted);

    bool isActive() const;
    // Starts or stops the timer as things stand now.
    void refresh();
    // Runs on every tick; the default repaints the widget.
    std::function<void()> onTick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    std::function<bool()> wanted_;
    QTimer* timer_;
};

} // namespace pemmo
