#include <QThread>
#include <atomic>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsInOrderOnItsOwnNamedThread) {
    SerialQueue queue(QStringLiteral("app.pemmo.mac.test"));
    std::vector<int> seen;
    QString threadName;
    for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
    queue.sync([&] { threadName = QThread::currentThread()->objectName(); });
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(threadName, QStringLiteral("app.pemmo.mac.test"));
    EXPECT_FALSE(queue.isCurrent());
    // sync from the queue itself runs inline instead of deadlocking.
    bool inner = false;
    queue.sync([&] { queue.sync([&] { inner = queue.isCurrent(); }); });
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, TheThreadStartsWithTheFirstWork) {
    SerialQueue idle(QStringLiteral("app.pemmo.mac.test.idle"));
    EXPECT_FALSE(idle.isStarted());
    idle.cancel(1); // nothing to stop, and no thread started for it
    EXPECT_FALSE(idle.isStarted());
    bool ran = false;
    idle.sync([&] { ran = idle.isCurrent(); });
    EXPECT_TRUE(idle.isStarted());
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, DestructionRunsWhatIsQueued) {
    std::atomic<int> count{0};
    {
        SerialQueue queue(QStringLiteral("app.pemmo.mac.test.drain"));
        for (int i = 0; i < 50; ++i) queue.async([&] { count++; });
    }
    EXPECT_EQ(count.load(), 50);
}

TEST(SerialQueue, TimersFireOnTheQueueAndStopWhenCancelled) {
    SerialQueue queue(QStringLiteral("app.pemmo.mac.test.timers"));
    std::atomic<int> ticks{0};
    std::atomic<bool> onQueue{true};
    std::atomic<bool> once{false};
    queue.after(5ms, [&] { once = true; });
    auto id = queue.every(10ms, [&] {
        if (!queue.isCurrent()) onQueue = false;
        ticks++;
    });
    ASSERT_TRUE(test::waitUntil([&] { return ticks.load() >= 5 && once.load(); }));
    queue.cancel(id);
    queue.sync([] {});
    const int stopped = ticks.load();
    // A one-shot due after two periods of the cancelled timer: on the queue's timers, which fire in
    // the order they fall due, any tick still armed would have come first.
    std::atomic<bool> later{false};
    queue.after(25ms, [&] { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later.load(); }));
    queue.sync([] {});
    EXPECT_EQ(ticks.load(), stopped);
    EXPECT_TRUE(onQueue.load());
}

TEST(SerialQueue, RepeatingTimerKeepsItsDeadlinesWhenATickRunsLong) {
    // The first tick runs on past the second's deadline and sets a one-shot due half a period after
    // it ends. A timer that keeps its deadlines (start + n × period) has the second tick overdue by
    // then, so it comes first; one that waited a period from the end of a tick would come after the
    // one-shot. The queue fires what is due in the order it fell due, however late it gets a turn.
    SerialQueue queue(QStringLiteral("app.pemmo.mac.test.drift"));
    constexpr auto period = 50ms;
    std::vector<QString> order; // touched on the queue only
    int ticks = 0;
    std::atomic<bool> done{false};
    const auto id = queue.every(period, [&] {
        order.push_back(QStringLiteral("tick %1").arg(++ticks));
        if (ticks != 1) return;
        queue.after(period / 2, [&] {
            order.push_back(QStringLiteral("one-shot"));
            done = true;
        });
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + 2 * period);
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    queue.cancel(id);
    queue.sync([] {});
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], QStringLiteral("tick 1"));
    EXPECT_EQ(order[1], QStringLiteral("tick 2")) << "the tick after a long one waited a whole period";
}
