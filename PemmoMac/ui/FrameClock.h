#pragma once
// The time views animate by. Normally the monotonic clock; tests and the gallery fix it so that a
// picture of an animated view is always the same frame.
//
// It also gives the wall date for what follows the calendar or the absolute time (a season, a
// wash that stays in step across windows); tests fix the date to pick a month or an instant.
#include <QDateTime>
#include <optional>

namespace pemmo {

class FrameClock {
public:
    // Seconds since an arbitrary origin (the fixed value while fixed).
    static double now();
    static void fix(double seconds);
    static void release();
    static bool isFixed();

    // The wall date, UTC (the fixed one while fixed).
    static QDateTime date();
    static void fixDate(const QDateTime& date);
    static void releaseDate();
    // Seconds from 2001-01-01 00:00 UTC to `date`: the time base of the clock-driven decorations.
    static double referenceSeconds(const QDateTime& date);
};

} // namespace pemmo
