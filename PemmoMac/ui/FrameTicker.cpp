#include "ui/FrameTicker.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/FrameClock.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

FrameTicker::FrameTicker(QWidget* widget, int intervalMs, std::function<bool()> wanted)
    : QObject(widget), widget_(widget), wanted_(std::move(wanted)), timer_(new QTimer(this)) {
    timer_->setTimerType(intervalMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer_->setInterval(intervalMs);
    onTick = [widget] { widget->update(); };
    connect(timer_, &QTimer::timeout, this, [this] {
        if (onTick) onTick();
    });
    connect(&ViewEnvironment::of(widget), &ViewEnvironment::changed, this, [this] {
        refresh();
        widget_->update();
    });
    widget->installEventFilter(this);
}

bool FrameTicker::isActive() const {
    return timer_->isActive();
}

void FrameTicker::refresh() {
    const bool run = widget_->isVisible() && !FrameClock::isFixed() && wanted_();
    if (run && !timer_->isActive())
        timer_->start();
    else if (!run)
        timer_->stop();
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace pemmo
