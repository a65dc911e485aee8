#pragma once
// The calendar of the development service.
//
//   GET   "/calendar/events?start_date=…&end_date=…" → {"events": [...], "total": n}: the events
//         that overlap the range (ISO-8601 ends), cancelled ones included, in stored order.
//   GET   "/calendar/events/{id}" → the event; 404 when unknown, 410 when deleted; or the answer a
//         test set for that event (a status, late, or held until released).
//   GET   "/calendar/recording-readiness" → the workspace's recording policy.
//   PATCH "/calendar/recording-preferences" {"record_video": bool} → saves the video preference;
//         or the failure a test set, or held until released.
//   POST  "/calendar/recording-sessions" {"event_id" xor "title", ...} → {"session_id", "event",
//         "next_action", "recording_notice"}; a title makes a new event for a quick recording.
//   GET   "/calendar/events/{id}/context" → the event's account context: the body a test set for
//         the event (any JSON value), else the state's "calendar"/"contexts"/{id}, else a sample
//         with a "crm" deal whose "opportunity_id" is "opp-" and the event's identifier.
//   POST  "/calendar/recording-sessions/{id}/notice-ack" {"method": …} → 204; kept for tests.
//
// All want a bearer token the sign-in module honours (any bearer token without that module).
// The events come from the state's "calendar"/"events" list when seeded, otherwise they are made
// around the current hour of today so that a development run always has today's meetings: one on
// each of the four meeting services (the first ended with its notes written, the second under way
// for the whole current hour, the third next with six attendees), one without a link, one
// cancelled, one all-day and one with an attendee from outside the organizer's domain. Creating, changing or deleting an event through
// this module pushes {"type": "event_created"|"event_updated"|"event_deleted", "event_id": id}
// on "/ws/calendar".
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <utility>

#include "devservice/HttpExchange.h"

namespace pemmo::dev {

class DevService;

class CalendarModule : public QObject {
    Q_OBJECT

public:
    explicit CalendarModule(DevService& service);
    // The module of a service that registered it; null otherwise.
    static CalendarModule* of(DevService& service);

    // The development events for the local day of `now`.
    static QList<QJsonObject> sampleEvents(const QDateTime& now);
    // Meets of platform "pemmo_meet" around `now`: one under way, two that ended 14 and 16 minutes
    // ago, a cancelled one, an all-day one, and one with a code and no address.
    static QList<QJsonObject> meetSampleEvents(const QDateTime& now);

    // ---- Events (each change pushes its frame on "/ws/calendar").
    QList<QJsonObject> events() const { return events_; }
    std::optional<QJsonObject> event(const QString& eventId) const;
    bool isDeleted(const QString& eventId) const { return deleted_.contains(eventId); }
    // Adds an event; an "event_id" is made when it has none. Returns the identifier.
    QString createEvent(QJsonObject event);
    // Merges `changes` into the event; false when it is unknown or deleted.
    bool updateEvent(const QString& eventId, const QJsonObject& changes);
    // Deletes the event (later reads answer 410); false when it is unknown or deleted.
    bool deleteEvent(const QString& eventId);
    // Replaces every event without pushing anything.
    void setEvents(const QList<QJsonObject>& events);

    // ---- How the single-event route answers one event, for tests: `status` in place of the
    // event's own answer (0: its own), sent after `delay`, or held until releaseHeldEvents().
    struct EventAnswer {
        int status = 0;
        std::chrono::milliseconds delay{0};
        bool held = false;
    };
    void setEventAnswer(const QString& eventId, EventAnswer answer) { eventAnswers_.insert(eventId, answer); }
    void clearEventAnswers() { eventAnswers_.clear(); }
    int heldEventRequests() const { return int(held_.size()); }
    // Answers every held request, in arrival order.
    void releaseHeldEvents();

    // ---- Recording policy.
    QJsonObject readiness;
    // Makes the readiness want meeting video (available, enabled and preferred) in the formats
    // given: MP4 by default; a WebM-only list stands for a workspace that cannot take this
    // computer's videos.
    void wantVideo(const QStringList& acceptedMimeTypes = {QStringLiteral("video/mp4")});
    int preferenceUpdates() const { return preferenceUpdates_; }
    // The policies tests ask for: the notetaker not set up, screen context turned off by the
    // admin, meeting video not offered, or offered and already preferred.
    enum class ReadinessVariant { notetakerUnavailable, screenContextLocked, videoUnavailable, videoPreferred };
    void applyReadinessVariant(ReadinessVariant variant);
    // How the next preference saves answer: with this status (0: saved as asked), or held until
    // releaseHeldPreferences(), which then answers them (with the status set at that time).
    int preferenceFailure = 0;
    bool holdPreferences = false;
    int heldPreferenceRequests() const { return int(heldPreferences_.size()); }
    void releaseHeldPreferences();

    // ---- Recording sessions, for tests.
    // When set, the request is refused with this status and detail.
    std::optional<std::pair<int, QString>> refuseRecordingSessions;
    // Whether the answer carries the event (false: the client must fetch it).
    bool answerRecordingSessionEvent = true;
    // The notice sent with each answer; empty: none.
    QJsonObject recordingNotice{{QStringLiteral("mode"), QStringLiteral("verbal")},
                                {QStringLiteral("script"), QStringLiteral("This meeting is recorded by Pemmo.")}};
    // The request bodies received, in order.
    const QList<QJsonObject>& recordingSessionRequests() const { return recordingSessionRequests_; }

    // ---- Account context and the recording notice, for tests.
    // The context body answered for an event, in place of the seeded or sample one.
    QMap<QString, QJsonValue> eventContexts;
    int contextRequests() const { return contextRequests_; }
    struct NoticeAck {
        QString eventId;
        QJsonObject body;
    };
    const QList<NoticeAck>& noticeAcks() const { return noticeAcks_; }

private:
    void pushChange(const char* type, const QString& eventId);
    Reply eventReply(const QString& eventId, int status) const;

    DevService& service_;
    QList<QJsonObject> events_;
    QSet<QString> deleted_;
    int preferenceUpdates_ = 0;
    Reply savePreference(const QJsonValue& value);
    QList<std::pair<QJsonValue, Responder>> heldPreferences_;
    QList<QJsonObject> recordingSessionRequests_;
    int contextRequests_ = 0;
    QList<NoticeAck> noticeAcks_;
    QMap<QString, EventAnswer> eventAnswers_;
    QList<std::pair<QString, Responder>> held_;
};

void registerCalendar(DevService& service);

} // namespace pemmo::dev
