#pragma once
// The quarter's quota attainment of the signed-in representative, with the forecast of the same
// quarter, every amount in one currency.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace pemmo {

struct QuotaSnapshot {
    QString period;   // "2025-Q3"
    double quota = 0; // above 0 in a published snapshot
    double closed = 0;
    double percent = 0; // 100: the target is met
    double gap = 0;
    QString pacing; // the service's pacing status as sent; empty when absent
    std::optional<double> commit;
    std::optional<double> bestCase;
    std::optional<double> weighted;
    QString currency = QStringLiteral("USD");

    // The part of `period` after its last "-" that is not empty ("2025-Q3" gives "Q3"); the whole
    // period when it has no such part.
    QString quarterLabel() const;

    bool operator==(const QuotaSnapshot&) const = default;
};

// The calendar quarter of `date` in `zone`: the year, "-Q" and the quarter ("2025-Q1").
QString quotaPeriod(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace pemmo
