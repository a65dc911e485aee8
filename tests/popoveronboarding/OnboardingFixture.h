#pragma once
// Sample meetings for the onboarding cards' tests, at fixed instants.
#include <QDateTime>

#include "records/CalendarEvent.h"

namespace pemmo::test {

inline const QDateTime kOnboardingNow(QDate(2025, 3, 6), QTime(15, 0), Qt::UTC);

inline Attendee onboardingPerson(const QString& name, const QString& email, const QString& status = QStringLiteral("accepted")) {
    Attendee person;
    person.name = name;
    person.email = email;
    person.status = status;
    return person;
}

// A meeting starting `startSeconds` from now and lasting `seconds`, with `people` attendees of
// acme.test (the first is the organizer) and `url` as its link.
inline CalendarEvent onboardingEvent(const QString& id, qint64 startSeconds, qint64 seconds,
                                     std::optional<QString> url = QStringLiteral("https://zoom.us/j/1234567890"),
                                     int people = 2) {
    CalendarEvent event;
    event.eventId = id;
    event.title = QStringLiteral("Meeting ") + id;
    event.startTime = kOnboardingNow.addSecs(startSeconds);
    event.endTime = event.startTime.addSecs(seconds);
    event.meetingUrl = std::move(url);
    QList<Attendee> attendees;
    for (int i = 0; i < people; ++i)
        attendees << onboardingPerson(QStringLiteral("Person %1").arg(i), QStringLiteral("p%1@acme.test").arg(i));
    event.attendees = attendees;
    if (!attendees.isEmpty()) event.organizer = attendees.first();
    return event;
}

} // namespace pemmo::test
