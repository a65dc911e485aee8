#include "ui/FrameClock.h"

#include <QElapsedTimer>

namespace pemmo {

namespace {
std::optional<double>& frameClockFixed() {
    static std::optional<double> fixed;
    return fixed;
}
const QElapsedTimer& frameClockTimer() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

double FrameClock::now() {
    if (frameClockFixed()) return *frameClockFixed();
    return double(frameClockTimer().nsecsElapsed()) / 1e9;
}

void FrameClock::fix(double seconds) {
    frameClockFixed() = seconds;
}

void FrameClock::release() {
    frameClockFixed().reset();
}

bool FrameClock::isFixed() {
    return frameClockFixed().has_value();
}

} // namespace pemmo
