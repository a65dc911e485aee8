#pragma once
// The two orders the popover lists in: today's meetings by start, tasks by due date with the
// undated ones last. Both sort in place and keep the arrival order of equal keys (the calendar
// service's order, the task service's order).
#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <vector>

namespace pemmo {

struct CalendarEvent;
struct PemmoTask;

void sortByStart(QList<CalendarEvent>& events);

// The key of sortByDueDate: the text member "due_date" read as a day date in `zone` (a bare day
// is that day's local midnight, anything longer an ISO-8601 instant); the far future when the
// member is missing, not a text or unreadable.
QDateTime dueSortKey(const PemmoTask& task, const QTimeZone& zone = QTimeZone::systemTimeZone());
void sortByDueDate(QList<PemmoTask>& tasks, const QTimeZone& zone = QTimeZone::systemTimeZone());
void sortByDueDate(std::vector<PemmoTask>& tasks, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace pemmo
