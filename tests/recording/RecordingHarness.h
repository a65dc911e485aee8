#pragma once
// A recording coordinator signed in to a development service: the sign-in goes through the
// service's own sign-in page, and the capture engine records from the sound server the test
// environment provides. Shared by the recording tests and the recording-e2e driver (whose child
// process records against its parent's service).
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "capture/CaptureEngine.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/LanguageService.h"
#include "meetings/CalendarService.h"
#include "records/CalendarEvent.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "platform/audio/PulseContext.h"

namespace pemmo::dev {
class CalendarModule;
} // namespace pemmo::dev

namespace pemmo::test {

// Runs the event loop until `done` answers true or `limit` (a safety net, times
// PEMMO_TEST_TIME_SCALE) passed; whether it did.
bool recordingWait(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Runs the event loop for `duration` exactly (unscaled): for a scenario that lasts that long (a
// recording of so many seconds), never to wait for something to happen.
void recordingRunFor(std::chrono::milliseconds duration);

// The development environment of a service on these addresses.
Environment recordingEnvironment(const QUrl& rest, const QUrl& ws, const QUrl& web);

// A new half-hour event from `start` on the service's calendar, with a meeting link the notetaker
// can join, as the application reads it back (none when it does not read).
std::optional<CalendarEvent> seedNotetakerEvent(dev::CalendarModule& calendar, const QString& title,
                                                const QDateTime& start);

struct RecordingHarness {
    // Signs in on `environment` (false in signedIn() when that failed) and builds the coordinator
    // with the clock, spool folder and settings given; the capture engine records from `pulse`
    // (the default sound server when absent).
    RecordingHarness(Environment environment, Clock& clock, const QString& spoolRoot, UserDefaults& defaults,
                     bool screenGranted = true, bool keepNotices = true, PulseContext* pulse = nullptr);
    ~RecordingHarness();

    bool signedIn() const;
    QString userId() const;
    // The phases the coordinator went through, in order, without repeats.
    QStringList phases;
    // The notifications it posted, in order (with `keepNotices`; otherwise they go to the
    // desktop's notification server).
    QList<NotificationRequest> notices;

    MemorySecureStore store;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<CalendarService> calendar;
    std::unique_ptr<CaptureEngine> capture;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<RecordingCoordinator> coordinator;
};

} // namespace pemmo::test
