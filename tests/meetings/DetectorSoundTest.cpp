// The meeting detector without a window list, on this machine's process table and the test sound
// server: a meeting application that connects to the sound server is looked at when it connects,
// not at the minute's sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../capture/audio/AudioTestSupport.h"
#include "meetings/MeetingDetector.h"
#include "platform/audio/PulseContext.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// Shared with a read in flight, which may end after the test's locals are gone.
struct SoundReads {
    std::optional<qint64> playerPid;
    int reads = 0;
};

// The real process table, narrowed to the player this test starts: tests running beside it start
// meeting applications of their own. A free coroutine taking its state by value.
QCoro::Task<MeetingDetector::Snapshot> readOwnPlayer(std::function<QCoro::Task<MeetingDetector::Snapshot>(bool)> read,
                                                     std::shared_ptr<SoundReads> state, bool withWindows) {
    ++state->reads;
    MeetingDetector::Snapshot snapshot = co_await read(withWindows);
    std::erase_if(snapshot.applications, [&](const RunningApplication& app) { return app.pid != state->playerPid; });
    co_return snapshot;
}

TEST(DetectorSound, AMeetingApplicationThatConnectsIsLookedAtAtOnceAndNotOnlyAtTheSweep) {
    ASSERT_TRUE(test::runTask(PulseContext::shared().waitUntilSynced(test::scaled(30s))));
    test::ManualClock clock;
    test::TempDefaults defaults;
    auto state = std::make_shared<SoundReads>();
    // The wiring the application uses, without the window list (as on Wayland).
    MeetingDetector::Inputs inputs;
    inputs.screenRecordingGranted = [] { return false; };
    inputs.watchApplications = MeetingDetector::soundClientWatch();
    inputs.todayEvents = [] { return QList<CalendarEvent>(); };
    inputs.readiness = [] { return std::optional<RecordingReadiness>(); };
    inputs.readMachine = [read = MeetingDetector::machineReader(), state](bool withWindows) {
        return readOwnPlayer(read, state, withWindows);
    };
    MeetingDetector detector(std::move(inputs), *defaults, clock);
    detector.start();
    ASSERT_TRUE(detector.isWatchingApplications());
    // The first look; then only the minute's sweep is asleep.
    clock.advance(MeetingDetector::lookDelay);
    ASSERT_TRUE(test::waitUntil([&] { return state->reads == 1 && clock.pendingSleeps() == 1; }));

    // Each look waits half a second after the clients changed; the sweep is never reached.
    std::chrono::milliseconds moved{0};
    const auto lookUntil = [&](const std::function<bool()>& done) {
        return test::waitUntil([&] {
            if (clock.pendingSleeps() > 1) {
                clock.advance(MeetingDetector::lookDelay);
                moved += MeetingDetector::lookDelay;
            }
            return done();
        });
    };
    auto zoom = std::make_unique<test::TonePlayer>(440, QStringLiteral("Zoom"), QStringLiteral("zoom"));
    state->playerPid = zoom->pid();
    ASSERT_TRUE(lookUntil([&] { return detector.detected().has_value(); }));
    EXPECT_EQ(detector.detected()->platform, MeetingLink::Platform::zoom);
    ASSERT_TRUE(detector.detected()->app);
    EXPECT_EQ(detector.detected()->app->pid, zoom->pid());
    EXPECT_LT(moved, std::chrono::milliseconds(MeetingDetector::restInterval));
}

} // namespace
} // namespace pemmo
