// The audio path against the main thread: the mixer's queue sends a chunk every few milliseconds
// while the main thread opens, drops, replaces and tears down sockets in a loop. Built with the
// sanitizers this shows the gate and the posted sends free of use-after-free and leaks.
#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>

#include "live/LiveSessionFixture.h"
#include "platform/SerialQueue.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

class LiveSessionThreadsTest : public LiveSessionFixture {};

TEST_F(LiveSessionThreadsTest, MixerQueueSendsWhileTheMainThreadReconnectsAndTearsDown) {
    SerialQueue mixer(QStringLiteral("app.pemmo.mac.mixer"));
    std::atomic<int> sent{0};
    const QByteArray bytes = chunk(1);
    LiveSessionClient* target = client.get();
    const auto timer = mixer.every(3ms, [&, target] {
        target->sendAudio(bytes);
        sent.fetch_add(1, std::memory_order_relaxed);
    });

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        goLive();
        ASSERT_TRUE(waitUntil([&] { return liveFrames(true).size() > 0; }));
        switch (round % 3) {
        case 0: // a drop, then the resumed session
            module->dropConnections();
            ASSERT_TRUE(waitForStatus(LiveSessionStatus::reconnecting()));
            clock.advance(1200ms);
            ASSERT_TRUE(waitForStatus(LiveSessionStatus::live()));
            break;
        case 1: // the socket replaced while chunks are on their way
            client->connect();
            ASSERT_TRUE(waitForStatus(LiveSessionStatus::live()));
            break;
        case 2:
            break;
        }
        client->setClosing(true);
        client->teardown();
        client->reset();
        QCoreApplication::processEvents();
        dev->clearLog();
    }
    mixer.cancel(timer);
    mixer.sync([] {});
    QCoreApplication::processEvents();
    EXPECT_GT(sent.load(), 0);
    EXPECT_FALSE(client->isAudioGateOpen());
}

} // namespace
} // namespace pemmo::test
