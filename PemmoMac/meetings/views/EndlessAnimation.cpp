#include "meetings/views/EndlessAnimation.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

EndlessAnimation::EndlessAnimation(QWidget* owner, std::function<bool()> moving)
    : QObject(owner), owner_(owner), moving_(std::move(moving)), timer_(new QTimer(this)) {
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, owner_, qOverload<>(&QWidget::update));
    connect(&ViewEnvironment::of(owner_), &ViewEnvironment::changed, this, &EndlessAnimation::refresh);
    owner_->installEventFilter(this);
}

bool EndlessAnimation::isRunning() const {
    return timer_->isActive();
}

void EndlessAnimation::refresh() {
    apply(owner_->isVisible());
}

void EndlessAnimation::apply(bool shown) {
    if (shown && !FrameClock::isFixed() && moving_())
        timer_->start();
    else
        timer_->stop();
}

bool EndlessAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        apply(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

double EndlessAnimation::phase(double seconds, double period) {
    const double fraction = std::fmod(seconds, period) / period;
    return fraction < 0 ? fraction + 1 : fraction;
}

double EndlessAnimation::easedPhase(double seconds, double period) {
    return Animation::quick().easing.valueForProgress(phase(seconds, period));
}

} // namespace pemmo
