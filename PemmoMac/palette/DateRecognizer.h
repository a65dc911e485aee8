#pragma once
// Finds a date written in English inside a typed line: weekdays ("friday", "on Fri", "next
// Tuesday": the next such day after today), month and day ("Mar 3", "March 3rd", "3 March", with
// an optional year), ISO days ("2025-03-14"), numeric days in the system locale's order ("3/14",
// "14.3.2025") and a time of day ("at 3pm", "3:30 pm", "15:00", "noon", "midnight") after a date
// or alone (today). Day arithmetic is Gregorian in the zone given at each call.
//
// Ranges are UTF-16 indices into the searched text. Pure and thread-safe.
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <optional>

namespace pemmo {

class DateRecognizer {
public:
    struct Hit {
        QDateTime date;     // the named day's start, or its time of day when one was named
        qsizetype start = 0;
        qsizetype length = 0;
        bool namesYear = false; // the words state the year
    };

    // The hit that starts first in `text` (the longest on a tie); none when no date is written.
    static std::optional<Hit> first(const QString& text, const QDateTime& now, const QTimeZone& zone);

    // The first moment at `time` on `day` in `zone`: a wall-clock time that a daylight-saving
    // change skips becomes the moment the clocks jump; one that happens twice takes its first
    // occurrence. Invalid when the day is invalid.
    static QDateTime at(const QDate& day, const QTime& time, const QTimeZone& zone);
};

} // namespace pemmo
