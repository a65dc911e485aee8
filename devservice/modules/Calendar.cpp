#include "Calendar.h"

#include <QJsonArray>
#include <utility>

#include "Auth.h"
#include "Realtime.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const QString kCalendarEventId = QStringLiteral("event_id");

QString calendarIsoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> calendarParseTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
    return time.toUTC();
}

QJsonObject calendarPerson(const QString& name, const QString& email, bool organizer = false) {
    QJsonObject person{{QStringLiteral("name"), name},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("status"), QStringLiteral("accepted")}};
    if (organizer) person.insert(QStringLiteral("is_organizer"), true);
    return person;
}

QJsonObject calendarReadiness(const QString& workspaceId) {
    const QJsonObject video{
        {QStringLiteral("available"), true},
        {QStringLiteral("enabled"), false},
        {QStringLiteral("preference"), false},
        {QStringLiteral("accepted"), QJsonArray{QJsonObject{{QStringLiteral("mime_type"), QStringLiteral("video/mp4")}}}},
        {QStringLiteral("part_size_bytes"), 8 * 1024 * 1024},
        {QStringLiteral("min_part_size_bytes"), 5 * 1024 * 1024},
        {QStringLiteral("max_parts"), 10000},
        {QStringLiteral("max_bytes"), 2.0 * 1024 * 1024 * 1024},
    };
    return QJsonObject{
        {QStringLiteral("workspace_id"), workspaceId},
        {QStringLiteral("notetaker_available"), true},
        {QStringLiteral("notetaker_managed"), false},
        {QStringLiteral("auto_join"), QStringLiteral("external")},
        {QStringLiteral("screen_context_available"), true},
        {QStringLiteral("first_recording_saved"), false},
        {QStringLiteral("setup_dismissed"), false},
        {QStringLiteral("blockers"), QJsonArray()},
        {QStringLiteral("video_capture"), video},
    };
}

// An account context with a deal, so that a development run can show and write CRM updates.
QJsonObject calendarSampleContext(const QString& eventId) {
    const QJsonObject deal{{QStringLiteral("opportunity_id"), QString(QStringLiteral("opp-") + eventId)},
                           {QStringLiteral("name"), QStringLiteral("Acme expansion")},
                           {QStringLiteral("stage"), QStringLiteral("discovery")},
                           {QStringLiteral("value"), QJsonValue(120000)},
                           {QStringLiteral("probability"), QJsonValue(40)}};
    return QJsonObject{{QStringLiteral("crm"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("development")},
                                                           {QStringLiteral("account"), QStringLiteral("Acme")},
                                                           {QStringLiteral("deal"), deal}}}};
}

} // namespace

QList<QJsonObject> CalendarModule::sampleEvents(const QDateTime& now) {
    // Around the current hour, kept inside today so that every timed sample is one of today's.
    const QDate date = now.toLocalTime().date();
    const QDateTime dayStart = date.startOfDay();
    const QDateTime dayEnd = date.addDays(1).startOfDay();
    QDateTime anchor = now.toLocalTime();
    anchor.setTime(QTime(anchor.time().hour(), 0));
    if (anchor < dayStart.addSecs(3600)) anchor = dayStart.addSecs(3600);
    if (anchor > dayEnd.addSecs(-7 * 3600)) anchor = dayEnd.addSecs(-7 * 3600);

    const QJsonObject organizer = calendarPerson(QStringLiteral("Dev User"), QStringLiteral("dev@pemmo.test"), true);
    const QJsonObject colleague = calendarPerson(QStringLiteral("Ada Colleague"), QStringLiteral("ada@pemmo.test"));
    const auto timed = [&](const QString& id, const QString& title, int startMinutes, int minutes) {
        return QJsonObject{
            {kCalendarEventId, id},
            {QStringLiteral("title"), title},
            {QStringLiteral("start_time"), calendarIsoText(anchor.addSecs(qint64(startMinutes) * 60))},
            {QStringLiteral("end_time"), calendarIsoText(anchor.addSecs(qint64(startMinutes + minutes) * 60))},
            {QStringLiteral("status"), QStringLiteral("confirmed")},
            {QStringLiteral("organizer"), organizer},
            {QStringLiteral("attendees"), QJsonArray{organizer, colleague}},
        };
    };

    QJsonObject zoom = timed(QStringLiteral("dev-event-zoom"), QStringLiteral("Pipeline review"), -60, 30);
    zoom.insert(QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/1234567890"));
    zoom.insert(QStringLiteral("meeting_platform"), QStringLiteral("zoom"));
    // Ended, with its notes written.
    zoom.insert(QStringLiteral("has_notes"), true);

    QJsonObject meet = timed(QStringLiteral("dev-event-meet"), QStringLiteral("Team stand-up"), 0, 60);
    meet.insert(QStringLiteral("location"), QStringLiteral("Join at https://meet.google.com/abc-defg-hij."));

    QJsonObject teams = timed(QStringLiteral("dev-event-teams"), QStringLiteral("Forecast call"), 60, 45);
    // Six people: more faces than a card shows.
    QJsonArray forecastPeople{organizer, colleague};
    for (const auto& [name, email] : {std::pair{"Bo Planner", "bo@pemmo.test"}, std::pair{"Cy Finance", "cy@pemmo.test"},
                                      std::pair{"Di Sales", "di@pemmo.test"}, std::pair{"Ed Ops", "ed@pemmo.test"}})
        forecastPeople.append(calendarPerson(QString::fromUtf8(name), QString::fromUtf8(email)));
    teams.insert(QStringLiteral("attendees"), forecastPeople);
    teams.insert(QStringLiteral("description"),
                 QStringLiteral("Microsoft Teams meeting\nJoin: <https://teams.microsoft.com/l/meetup-join/19%3ameeting>"));

    QJsonObject webex = timed(QStringLiteral("dev-event-webex"), QStringLiteral("Partner sync"), 120, 30);
    webex.insert(QStringLiteral("meeting_url"), QStringLiteral("https://acme.webex.com/meet/dev"));

    QJsonObject noLink = timed(QStringLiteral("dev-event-no-link"), QStringLiteral("Desk time"), 180, 30);
    noLink.insert(QStringLiteral("location"), QStringLiteral("Room 4"));

    QJsonObject cancelled = timed(QStringLiteral("dev-event-cancelled"), QStringLiteral("Cancelled check-in"), 240, 30);
    cancelled.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    cancelled.insert(QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/555"));

    const QJsonObject allDay{
        {kCalendarEventId, QStringLiteral("dev-event-all-day")},
        {QStringLiteral("title"), QStringLiteral("Quarter close")},
        {QStringLiteral("start_time"), calendarIsoText(dayStart)},
        {QStringLiteral("end_time"), calendarIsoText(dayEnd)},
        {QStringLiteral("all_day"), true},
    };

    QJsonObject external = timed(QStringLiteral("dev-event-external"), QStringLiteral("Discovery call with Globex"), 300, 60);
    external.insert(QStringLiteral("meeting_url"), QStringLiteral("https://meet.google.com/xyz-uvwx-rst"));
    external.insert(QStringLiteral("attendees"),
                    QJsonArray{organizer, calendarPerson(QStringLiteral("Hank Buyer"), QStringLiteral("hank@globex.example"))});
    external.insert(QStringLiteral("deal_id"), QStringLiteral("dev-deal-1"));

    return {zoom, meet, teams, webex, noLink, cancelled, allDay, external};
}

QList<QJsonObject> CalendarModule::meetSampleEvents(const QDateTime& now) {
    const QDate date = now.toLocalTime().date();
    const auto meet = [&](const char* id, const char* title, qint64 fromMinutes, qint64 toMinutes, const char* code) {
        QJsonObject event{
            {kCalendarEventId, QString::fromUtf8(id)},
            {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("start_time"), calendarIsoText(now.addSecs(fromMinutes * 60))},
            {QStringLiteral("end_time"), calendarIsoText(now.addSecs(toMinutes * 60))},
            {QStringLiteral("status"), QStringLiteral("confirmed")},
            {QStringLiteral("meeting_platform"), QStringLiteral("pemmo_meet")},
        };
        if (code) {
            event.insert(QStringLiteral("meet_code"), QString::fromUtf8(code));
            event.insert(QStringLiteral("meeting_url"), QString(QStringLiteral("http://127.0.0.1:5173/meet/") + QString::fromUtf8(code)));
        }
        return event;
    };
    QJsonObject underWay = meet("dev-meet-now", "Deal desk", -10, 20, "DEVM-EET1");
    QJsonObject ended14 = meet("dev-meet-ended-14", "Morning huddle", -44, -14, "ENDE-D014");
    QJsonObject ended16 = meet("dev-meet-ended-16", "Early sync", -46, -16, "ENDE-D016");
    QJsonObject cancelled = meet("dev-meet-cancelled", "Cancelled review", 90, 120, nullptr);
    cancelled.insert(QStringLiteral("status"), QStringLiteral("Cancelled"));
    QJsonObject allDay = meet("dev-meet-all-day", "Meet-a-thon", 0, 0, nullptr);
    allDay.insert(QStringLiteral("start_time"), calendarIsoText(date.startOfDay()));
    allDay.insert(QStringLiteral("end_time"), calendarIsoText(date.addDays(1).startOfDay()));
    allDay.insert(QStringLiteral("all_day"), true);
    QJsonObject codeOnly = meet("dev-meet-code-only", "Customer onboarding", 150, 180, "onbo-ard1");
    codeOnly.remove(QStringLiteral("meeting_url"));
    return {ended16, ended14, underWay, cancelled, codeOnly, allDay};
}

void CalendarModule::wantVideo(const QStringList& acceptedMimeTypes) {
    QJsonObject video = readiness.value(QStringLiteral("video_capture")).toObject();
    QJsonArray accepted;
    for (const QString& type : acceptedMimeTypes) accepted.append(QJsonObject{{QStringLiteral("mime_type"), type}});
    video.insert(QStringLiteral("available"), true);
    video.insert(QStringLiteral("enabled"), true);
    video.insert(QStringLiteral("preference"), true);
    video.insert(QStringLiteral("accepted"), accepted);
    readiness.insert(QStringLiteral("video_capture"), video);
}

CalendarModule::CalendarModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("CalendarModule"));
    const QJsonValue seeded = service.state().value({QStringLiteral("calendar"), QStringLiteral("events")});
    if (seeded.isArray()) {
        for (const QJsonValue& event : seeded.toArray()) events_.append(event.toObject());
    } else {
        events_ = sampleEvents(QDateTime::currentDateTimeUtc());
    }
    const QJsonValue seededReadiness = service.state().value({QStringLiteral("calendar"), QStringLiteral("readiness")});
    readiness = seededReadiness.isObject() ? seededReadiness.toObject() : calendarReadiness(QStringLiteral("dev-workspace-1"));

    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/events"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const auto start = calendarParseTime(request.queryItem(QStringLiteral("start_date")));
        const auto end = calendarParseTime(request.queryItem(QStringLiteral("end_date")));
        if (!start || !end) return Reply::error(422, QStringLiteral("start_date and end_date must be ISO-8601 times."));
        QJsonArray found;
        for (const QJsonObject& event : events_) {
            if (deleted_.contains(event.value(kCalendarEventId).toString())) continue;
            const auto eventStart = calendarParseTime(event.value(QStringLiteral("start_time")).toString());
            const auto eventEnd = calendarParseTime(event.value(QStringLiteral("end_time")).toString());
            if (eventStart && eventEnd && *eventEnd > *start && *eventStart < *end) found.append(event);
        }
        return Reply::json(QJsonObject{{QStringLiteral("events"), found}, {QStringLiteral("total"), found.size()}});
    });

    service.routeDeferred(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}"), [this](const Request& request, Responder responder) {
        if (!AuthModule::authorizes(service_, request)) {
            responder.reply(Reply::error(401, QStringLiteral("Not authenticated.")));
            return;
        }
        const QString id = request.param(QStringLiteral("id"));
        const EventAnswer answer = eventAnswers_.value(id);
        if (answer.held) {
            held_.append({id, responder});
            return;
        }
        responder.reply(eventReply(id, answer.status), answer.delay);
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/recording-readiness"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        return Reply::json(readiness);
    });

    service.routeDeferred(QStringLiteral("PATCH"), QStringLiteral("/calendar/recording-preferences"),
                          [this](const Request& request, Responder responder) {
        if (!AuthModule::authorizes(service_, request)) {
            responder.reply(Reply::error(401, QStringLiteral("Not authenticated.")));
            return;
        }
        const QJsonValue value = request.jsonObject().value(QStringLiteral("record_video"));
        if (!value.isBool()) {
            responder.reply(Reply::error(422, QStringLiteral("record_video must be a boolean.")));
            return;
        }
        ++preferenceUpdates_;
        if (holdPreferences) {
            heldPreferences_.append({value, responder});
            return;
        }
        responder.reply(savePreference(value));
    });

    // A recording session names one event: an existing one ("event_id"), or a new quick one made
    // from "title". Both or neither is a bad request.
    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        if (refuseRecordingSessions) return Reply::error(refuseRecordingSessions->first, refuseRecordingSessions->second);
        const QJsonObject body = request.jsonObject();
        recordingSessionRequests_.append(body);
        const QJsonValue eventId = body.value(QStringLiteral("event_id"));
        const QJsonValue title = body.value(QStringLiteral("title"));
        if (eventId.isString() == title.isString())
            return Reply::error(422, QStringLiteral("Give either event_id or title."));
        QJsonObject answered;
        if (eventId.isString()) {
            std::optional<QJsonObject> found = event(eventId.toString());
            if (!found || deleted_.contains(eventId.toString())) return Reply::error(404, QStringLiteral("Event not found."));
            answered = *found;
        } else {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QJsonObject quick{{QStringLiteral("title"), title.toString()},
                              {QStringLiteral("start_time"), now.toString(Qt::ISODate)},
                              {QStringLiteral("end_time"), now.addSecs(3600).toString(Qt::ISODate)}};
            answered = *event(createEvent(quick));
        }
        QJsonObject answer{{QStringLiteral("session_id"), answered.value(kCalendarEventId).toString()},
                           {QStringLiteral("next_action"), QStringLiteral("start_capture")}};
        if (answerRecordingSessionEvent) answer.insert(QStringLiteral("event"), answered);
        if (!recordingNotice.isEmpty()) answer.insert(QStringLiteral("recording_notice"), recordingNotice);
        return Reply::json(answer);
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/context"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        ++contextRequests_;
        const QString id = request.param(QStringLiteral("id"));
        if (eventContexts.contains(id)) return Reply::json(eventContexts.value(id));
        const QJsonValue seeded = service_.state().value({QStringLiteral("calendar"), QStringLiteral("contexts"), id});
        if (!seeded.isUndefined()) return Reply::json(seeded);
        return Reply::json(calendarSampleContext(id));
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions/{id}/notice-ack"),
                  [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        noticeAcks_.append({request.param(QStringLiteral("id")), request.jsonObject()});
        return Reply::empty();
    });
}

CalendarModule* CalendarModule::of(DevService& service) {
    return service.findChild<CalendarModule*>(QStringLiteral("CalendarModule"), Qt::FindDirectChildrenOnly);
}

std::optional<QJsonObject> CalendarModule::event(const QString& eventId) const {
    if (deleted_.contains(eventId)) return std::nullopt;
    for (const QJsonObject& event : events_)
        if (event.value(kCalendarEventId).toString() == eventId) return event;
    return std::nullopt;
}

QString CalendarModule::createEvent(QJsonObject event) {
    QString id = event.value(kCalendarEventId).toString();
    if (id.isEmpty()) {
        id = service_.state().nextId(QStringLiteral("event"));
        event.insert(kCalendarEventId, id);
    }
    events_.append(event);
    pushChange("event_created", id);
    return id;
}

bool CalendarModule::updateEvent(const QString& eventId, const QJsonObject& changes) {
    if (deleted_.contains(eventId)) return false;
    for (QJsonObject& event : events_) {
        if (event.value(kCalendarEventId).toString() != eventId) continue;
        for (auto it = changes.begin(); it != changes.end(); ++it) event.insert(it.key(), it.value());
        event.insert(kCalendarEventId, eventId);
        pushChange("event_updated", eventId);
        return true;
    }
    return false;
}

bool CalendarModule::deleteEvent(const QString& eventId) {
    if (!event(eventId)) return false;
    deleted_.insert(eventId);
    pushChange("event_deleted", eventId);
    return true;
}

void CalendarModule::setEvents(const QList<QJsonObject>& events) {
    events_ = events;
    deleted_.clear();
}

Reply CalendarModule::eventReply(const QString& eventId, int status) const {
    if (status == 0) {
        if (deleted_.contains(eventId)) return Reply::error(410, QStringLiteral("Event was deleted."));
        if (auto found = event(eventId)) return Reply::json(*found);
        return Reply::error(404, QStringLiteral("Event not found."));
    }
    if (status >= 200 && status < 300) {
        if (auto found = event(eventId)) return Reply::json(*found, status);
        return Reply::json(QJsonObject{{kCalendarEventId, eventId}}, status);
    }
    return Reply::error(status, QStringLiteral("Scripted answer."));
}

Reply CalendarModule::savePreference(const QJsonValue& value) {
    if (preferenceFailure != 0) return Reply::error(preferenceFailure, QStringLiteral("Could not save the preference."));
    QJsonObject video = readiness.value(QStringLiteral("video_capture")).toObject();
    const bool available = video.value(QStringLiteral("available")).toBool();
    video.insert(QStringLiteral("preference"), value.toBool());
    video.insert(QStringLiteral("enabled"), available && value.toBool());
    readiness.insert(QStringLiteral("video_capture"), video);
    return Reply::json(QJsonObject{{QStringLiteral("record_video"), value.toBool()}});
}

void CalendarModule::releaseHeldPreferences() {
    const auto held = std::exchange(heldPreferences_, {});
    for (auto [value, responder] : held) responder.reply(savePreference(value));
}

void CalendarModule::applyReadinessVariant(ReadinessVariant variant) {
    QJsonObject video = readiness.value(QStringLiteral("video_capture")).toObject();
    switch (variant) {
    case ReadinessVariant::notetakerUnavailable:
        readiness.insert(QStringLiteral("notetaker_available"), false);
        return;
    case ReadinessVariant::screenContextLocked:
        readiness.insert(QStringLiteral("screen_context_available"), false);
        return;
    case ReadinessVariant::videoUnavailable:
        video.insert(QStringLiteral("available"), false);
        video.insert(QStringLiteral("enabled"), false);
        break;
    case ReadinessVariant::videoPreferred:
        video.insert(QStringLiteral("available"), true);
        video.insert(QStringLiteral("enabled"), true);
        video.insert(QStringLiteral("preference"), true);
        break;
    }
    readiness.insert(QStringLiteral("video_capture"), video);
}

void CalendarModule::releaseHeldEvents() {
    const auto held = std::exchange(held_, {});
    for (const auto& [eventId, responder] : held) {
        Responder copy = responder;
        copy.reply(eventReply(eventId, eventAnswers_.value(eventId).status));
    }
}

void CalendarModule::pushChange(const char* type, const QString& eventId) {
    if (RealtimeChannels* channels = RealtimeChannels::of(service_)) {
        channels->push(QStringLiteral("/ws/calendar"),
                       QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {kCalendarEventId, eventId}});
    }
}

void registerCalendar(DevService& service) {
    if (!CalendarModule::of(service)) new CalendarModule(service);
}

} // namespace pemmo::dev
