#include "recording/NotetakerLives.h"

#include <QJsonDocument>

#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo::test {

using namespace std::chrono_literals;

NotetakerLives::NotetakerLives(bool keepNotices) {
    L10n::setLanguage(QStringLiteral("en"));
    announcer::setScreenReaderActiveForTesting(false);
    const Environment environment = recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase());
    harness = std::make_unique<RecordingHarness>(environment, clock, spool.path(), *defaults, true, keepNotices);
}

NotetakerLives::~NotetakerLives() = default;

CalendarEvent NotetakerLives::makeEvent(const QString& title) {
    return *seedNotetakerEvent(calendar(), title, clock.now());
}

QJsonObject NotetakerLives::step(const QString& status, QJsonObject more) const {
    more.insert(QStringLiteral("status"), status);
    if (status == u"in_call_recording" && !more.contains(QStringLiteral("recording_started_at")))
        more.insert(QStringLiteral("recording_started_at"), formatISODatePlain(clock.now()));
    return more;
}

bool NotetakerLives::drive(const std::function<bool()>& done, std::chrono::milliseconds by, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (waitUntil(done, 10ms)) return true;
        clock.advance(by);
    }
    // The clock has moved far enough; what is left is a reply on its way.
    return waitUntil(done);
}

int NotetakerLives::pollsScheduled() const {
    int polls = 0;
    for (const auto sleep : clock.requestedSleeps())
        if (sleep == 5s || sleep == 15s) ++polls;
    return polls;
}

bool NotetakerLives::nextPoll() {
    // Every poll request follows one poll sleep of its own, and once applied the poll schedules
    // the next sleep: the n-th request is applied when n + 1 sleeps were asked for.
    const auto asked = [this] { return dev->requestCount(QStringLiteral("GET"), QStringLiteral("/recall/bot/{id}")); };
    const int n = asked() + 1;
    return drive([&] {
        if (asked() < n) return false;
        if (pollsScheduled() > n) return true;
        // A poll that ended the session schedules no other.
        return coordinator().isFinished() || coordinator().phase().kind() == RecordingCoordinator::Phase::Kind::idle;
    });
}

bool NotetakerLives::send(const CalendarEvent& event) {
    coordinator().startNotetaker(event);
    return drive([&] { return coordinator().phase().kind() != RecordingCoordinator::Phase::Kind::preparing; });
}

bool NotetakerLives::reachPhase(RecordingCoordinator::Phase::Kind kind) {
    return drive([&] { return coordinator().phase().kind() == kind; });
}

int NotetakerLives::recalls() {
    return dev->requestCount(QStringLiteral("DELETE"), QStringLiteral("/recall/bot/{id}"));
}

} // namespace pemmo::test
