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
std::optional<QDateTime>& frameClockFixedDate() {
    static std::optional<QDateTime> fixed;
    return fixed;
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

QDateTime FrameClock::date() {
    if (frameClockFixedDate()) return *frameClockFixedDate();
    return QDateTime::currentDateTimeUtc();
}

void FrameClock::fixDate(const QDateTime& date) {
    frameClockFixedDate() = date.toUTC();
}

void FrameClock::releaseDate() {
    frameClockFixedDate().reset();
}

double FrameClock::referenceSeconds(const QDateTime& date) {
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(date.toMSecsSinceEpoch() - reference) / 1000.0;
}

} // namespace pemmo
