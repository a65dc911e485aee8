#include "popover/PopoverOrdering.h"

#include <algorithm>

#include "records/CalendarEvent.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/PemmoTask.h"

namespace pemmo {

namespace {
// Later than any date a task can carry, so undated tasks sort after every dated one.
QDateTime distantFuture() {
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}
} // namespace

void sortByStart(QList<CalendarEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startTime < b.startTime; });
}

QDateTime dueSortKey(const PemmoTask& task, const QTimeZone& zone) {
    return parseDayDate(task.string(QStringLiteral("due_date")), zone).value_or(distantFuture());
}

namespace {
template <typename Tasks>
void sortTasksByDueDate(Tasks& tasks, const QTimeZone& zone) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [&zone](const PemmoTask& a, const PemmoTask& b) { return dueSortKey(a, zone) < dueSortKey(b, zone); });
}
} // namespace

void sortByDueDate(QList<PemmoTask>& tasks, const QTimeZone& zone) {
    sortTasksByDueDate(tasks, zone);
}

void sortByDueDate(std::vector<PemmoTask>& tasks, const QTimeZone& zone) {
    sortTasksByDueDate(tasks, zone);
}

} // namespace pemmo
