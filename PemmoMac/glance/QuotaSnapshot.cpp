#include "glance/QuotaSnapshot.h"

#include <QStringList>

namespace pemmo {

QString QuotaSnapshot::quarterLabel() const {
    const QStringList pieces = period.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return period;
    return pieces.last();
}

QString quotaPeriod(const QDateTime& date, const QTimeZone& zone) {
    const QDate day = date.toTimeZone(zone).date();
    const int month = day.isValid() ? day.month() : 1;
    const int year = day.isValid() ? day.year() : 0;
    return QString::number(year) + QStringLiteral("-Q") + QString::number((month - 1) / 3 + 1);
}

} // namespace pemmo
