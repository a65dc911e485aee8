#pragma once
// A notetaker recording driven on the test clock against a development service: the service's
// notetaker follows a script of steps (one per poll), and the clock is moved on in small steps so
// that polls, the live-session wait and the ticker run without sleeping.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/LiveSession.h"
#include "devservice/modules/Notetaker.h"
#include "records/CalendarEvent.h"
#include "recording/RecordingHarness.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class NotetakerLives {
public:
    // With `keepNotices` the coordinator's notices are kept in harness->notices; otherwise they go
    // to the desktop's notification server.
    explicit NotetakerLives(bool keepNotices = true);
    ~NotetakerLives();

    RecordingCoordinator& coordinator() { return *harness->coordinator; }
    dev::NotetakerModule& notetakers() { return *dev::NotetakerModule::of(dev.service()); }
    dev::LiveSessionModule& live() { return *dev::LiveSessionModule::of(dev.service()); }
    dev::CalendarModule& calendar() { return *dev::CalendarModule::of(dev.service()); }

    // A new event on the service with a meeting link, as the calendar reads it.
    CalendarEvent makeEvent(const QString& title = QStringLiteral("Acme pilot review"));
    // One step of a script: a status, with `recording_started_at` at the test clock's now for
    // "in_call_recording".
    QJsonObject step(const QString& status, QJsonObject more = {}) const;

    // Moves the clock on by `by` at a time, running the event loop between moves, until `done`
    // (at most `limit` moves); whether it came true.
    bool drive(const std::function<bool()>& done, std::chrono::milliseconds by = std::chrono::milliseconds(100),
               int limit = 600);
    // Polls the notetaker has been asked for (the sleeps before them, counted as requested).
    int pollsScheduled() const;
    // Moves on to the next poll and waits until its answer was applied (the poll after it is
    // scheduled, or the session ended).
    bool nextPoll();
    // Sends the notetaker for `event` and waits until the send was answered and applied.
    bool send(const CalendarEvent& event);
    bool reachPhase(RecordingCoordinator::Phase::Kind kind);
    // The DELETE requests the service got for notetakers.
    int recalls();

    dev::DevServiceTestHarness dev;
    ManualClock clock;
    QTemporaryDir spool;
    TempDefaults defaults;
    std::unique_ptr<RecordingHarness> harness;
};

} // namespace pemmo::test
