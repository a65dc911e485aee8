// Meetings recorded by the service's notetaker: sending it, following one already there, and
// following its transcript without capturing any audio on this computer.
#include <optional>

#include <QCoroTask>

#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {

void RecordingCoordinator::startNotetaker(const CalendarEvent&) {}

QCoro::Task<std::optional<CalendarEvent>> RecordingCoordinator::adoptNotetaker() {
    co_return std::nullopt;
}

} // namespace pemmo
