#pragma once
// The application's side of meeting detection: makes the detector over the calendar, runs it
// while a user is signed in, registers its notification categories at launch and acts on the
// user's answers to its notifications through three operations, which the application state
// points at its routing (until then they only log).
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "meetings/MeetingDetector.h"
#include "records/CalendarEvent.h"
#include "platform/Notifications.h"

namespace pemmo {

class AuthState;
class CalendarService;
class UserDefaults;

// What an answer to a detected-meeting notification asks for.
struct DetectedAnswer {
    enum class Kind { nothing, decline, joinMeeting, recordDetected, listen };
    Kind kind = Kind::nothing;
    std::optional<MeetingDetector::Detected> detection; // decline, recordDetected
    std::optional<CalendarEvent> event;                 // joinMeeting; listen (none: without an event)

    // `detection` is the detection the answered notification announced (or the current one),
    // `todayEvent` today's event named by the answer.
    static DetectedAnswer decide(const QString& action, const std::optional<MeetingDetector::Detected>& detection,
                                 const std::optional<CalendarEvent>& todayEvent);
};

class MeetingDetection final : public QObject {
    Q_OBJECT

public:
    // `screenRecordingGranted` defaults to what the desktop allows (X11 granted, Wayland denied).
    // The notifications are the session bus's unless given.
    MeetingDetection(CalendarService& calendar, UserDefaults& defaults,
                     std::function<bool()> screenRecordingGranted = {},
                     std::unique_ptr<Notifications> notifications = {}, QObject* parent = nullptr);
    // For tests: a detector made elsewhere.
    MeetingDetection(CalendarService& calendar, std::unique_ptr<MeetingDetector> detector,
                     std::unique_ptr<Notifications> notifications, QObject* parent = nullptr);
    ~MeetingDetection() override;

    MeetingDetector& detector() { return *detector_; }
    Notifications& notifications() { return *notifications_; }

    // Posts one notification on this connection (its answers come back through onResponse);
    // a failure is logged.
    void post(NotificationRequest request);

    // Polls while signed in; stops otherwise (what was found stays published).
    void applySignInState(const AuthState& state);

    // A notification answer; answers of other kinds than "detected" are left alone.
    void handleResponse(const NotificationResponse& response);

    // Capture on this machine for a detected meeting (also the detector's automatic start).
    std::function<void(const MeetingDetector::Detected&)> recordDetectedMeeting;
    // Capture on this machine for an event, or a quick recording without one.
    std::function<void(const std::optional<CalendarEvent>&)> listenToEvent;
    // Send the service's notetaker into the meeting, optionally opening its link too.
    std::function<void(const CalendarEvent&, bool openLink)> joinMeeting;

private:
    void wire();

    CalendarService& calendar_;
    std::unique_ptr<MeetingDetector> detector_;
    std::unique_ptr<Notifications> notifications_;
};

} // namespace pemmo
