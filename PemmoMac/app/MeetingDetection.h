#pragma once
// The application's side of meeting detection: makes the detector over the calendar, runs it
// while a user is signed in and registers its notification categories at launch. The answers to
// its notifications are the application's events (ApplicationEvents); an automatic start goes to
// recordDetectedMeeting, which the application state points at its routing.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "meetings/MeetingDetector.h"
#include "meetings/records/CalendarEvent.h"
#include "platform/Notifications.h"

namespace pemmo {

class AuthState;
class CalendarService;
class Notifications;
class UserDefaults;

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

    // Capture on this machine for a detection the policy starts at once.
    std::function<void(const MeetingDetector::Detected&)> recordDetectedMeeting;

private:
    void wire();

    std::unique_ptr<MeetingDetector> detector_;
    std::unique_ptr<Notifications> notifications_;
};

} // namespace pemmo
