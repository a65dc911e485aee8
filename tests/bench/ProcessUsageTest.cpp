// What ran between two readings: never below zero, the threads and processes that began or ended
// in between counted (an ended process's CPU through the parent that waited for it), and what
// cannot be known said so.
#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <thread>

#include "bench/support/ProcessUsage.h"
#include "support/TestSupport.h"

namespace pemmo::bench {
namespace {

constexpr qint64 kSelf = 100;

UsageReading::Thread thread(const char* name, double cpu, qint64 switches) {
    return {QString::fromLatin1(name), {cpu, switches}};
}

UsageReading::Process process(qint64 parent, qint64 started, double cpu, std::map<qint64, qint64> threads = {}) {
    return {parent, started, cpu, std::move(threads)};
}

UsageReading reading() {
    UsageReading r;
    r.pid = kSelf;
    return r;
}

TEST(ProcessUsage, ThreadsThatEndOrBeginInTheSpanCountWhatTheyRanInIt) {
    UsageReading before = reading(), after = reading();
    // The kernel's sums for the whole process go on growing whatever threads end.
    before.self = {1.0, 5000};
    after.self = {1.3, 5400};
    before.service = {0.5, 1000};
    after.service = {0.55, 1100};
    before.threads = {{100, thread("surfaces-app", 0.2, 2000)}, {101, thread("devservice", 0.5, 1000)},
                      {102, thread("ThreadPoolForeg", 0.25, 1900)}};
    after.threads = {{100, thread("surfaces-app", 0.4, 2200)}, {101, thread("devservice", 0.55, 1100)},
                     {103, thread("QNetworkAccessM", 0.01, 20)}};
    const SpanUsage s = usageBetween(before, after);
    EXPECT_NEAR(s.self.cpuSeconds, 0.25, 1e-9); // 0.3 in all, 0.05 of it the service's
    EXPECT_EQ(s.self.switches, 300);
    EXPECT_NEAR(s.threads.at(QStringLiteral("surfaces-app #100")).cpuSeconds, 0.2, 1e-9);
    EXPECT_EQ(s.threads.at(QStringLiteral("QNetworkAccessM #103")).switches, 20); // began: from zero
    EXPECT_FALSE(s.threads.count(QStringLiteral("devservice #101")));
    EXPECT_EQ(s.threadsBegan, 1);
    EXPECT_EQ(s.threadsEnded, 1);
    // What the live threads do not account for ran on the one that ended.
    EXPECT_NEAR(s.endedThreads.cpuSeconds, 0.04, 1e-9);
    EXPECT_EQ(s.endedThreads.switches, 80);
}

TEST(ProcessUsage, AnEndedProcessCountsThroughTheParentThatWaitedForIt) {
    struct Case {
        const char* what;
        qint64 parent;          // of the process that ends: 7 (a zygote), kSelf, or 9 (outside)
        bool otherChildEnded;   // a child of this process outside the family ended too
        double cpu;             // the family's CPU in the span (the zygote's alone when the rest is unknown)
        bool cpuPartial;
    };
    // Before: the zygote (7, 1 s so far) and a renderer (8, 2 s so far, ends having run 2.5 s).
    // After: the renderer is gone; its 2.5 s went to whoever waited for it.
    for (const Case& c : {Case{"waited for by the zygote", 7, false, 0.6, false},
                          Case{"waited for by this process", kSelf, false, 0.6, false},
                          Case{"waited for by this process beside another child that ended", kSelf, true, 0.1, true},
                          Case{"waited for outside the family", 9, false, 0.1, true}}) {
        SCOPED_TRACE(c.what);
        UsageReading before = reading(), after = reading();
        before.family[7] = process(kSelf, 50, 1.0, {{7, 10}});
        before.family[8] = process(c.parent, 60, 2.0, {{8, 300}, {81, 40}});
        before.children = {{7, 50}};
        if (c.parent == kSelf) before.children[8] = 60;
        if (c.otherChildEnded) before.children[30] = 20;
        after.family[7] = process(kSelf, 50, 1.0 + 0.1 + (c.parent == 7 ? 2.5 : 0), {{7, 12}});
        after.children = {{7, 50}};
        if (c.parent == kSelf) after.reaped = {2.5 + (c.otherChildEnded ? 0.7 : 0), 900};
        const SpanUsage s = usageBetween(before, after);
        EXPECT_NEAR(s.family.cpuSeconds, c.cpu, 1e-9);
        EXPECT_EQ(s.familyCpuPartial, c.cpuPartial);
        EXPECT_EQ(s.familyEnded, 1);
        // An ended process's wake-ups after the start are not kept: a lower bound, said so.
        EXPECT_EQ(s.family.switches, 2);
        EXPECT_TRUE(s.familySwitchesPartial);
    }
}

TEST(ProcessUsage, AReusedIdIsAnotherProcessAndABegunOneCountsFromZero) {
    UsageReading before = reading(), after = reading();
    before.family[7] = process(kSelf, 50, 1.0, {{7, 10}});
    before.children = {{7, 50}};
    after.family[7] = process(kSelf, 90, 0.2, {{7, 4}}); // the id again, started later
    after.family[12] = process(7, 95, 0.1, {{12, 6}});
    after.children = {{7, 90}};
    after.reaped = {1.0, 30}; // the first one, waited for by this process
    const SpanUsage s = usageBetween(before, after);
    EXPECT_EQ(s.familyBegan, 2);
    EXPECT_EQ(s.familyEnded, 1);
    EXPECT_NEAR(s.family.cpuSeconds, 0.3, 1e-9);
    EXPECT_EQ(s.family.switches, 10);
    EXPECT_FALSE(s.familyCpuPartial);
}

// The kernel's own figures: a thread that works and ends within the span, and a child process
// that works and is waited for, are counted.
TEST(ProcessUsage, ReadsWhatRanOnAnEndedThreadAndAnEndedChild) {
    const UsageReading before = readUsage({}, ReadingOf::start);
    std::thread([] {
        std::atomic<unsigned> x = 0;
        for (unsigned i = 0; i < 30'000'000; ++i) x.fetch_add(i, std::memory_order_relaxed);
    }).join();
    const SpanUsage threads = usageBetween(before, readUsage());
    EXPECT_GT(threads.self.cpuSeconds, 0.005);
    EXPECT_GE(threads.endedThreads.cpuSeconds, 0.005);
    EXPECT_EQ(threads.threadsEnded, 0); // it began and ended in the span

    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done")});
    ASSERT_TRUE(child.waitForStarted());
    const UsageReading running = readUsage({QStringLiteral("sh")}, ReadingOf::start);
    ASSERT_EQ(running.family.size(), 1u);
    child.write("go\n");
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
    const SpanUsage ended = usageBetween(running, readUsage({QStringLiteral("sh")}));
    EXPECT_EQ(ended.familyEnded, 1);
    EXPECT_FALSE(ended.familyCpuPartial);
    EXPECT_GT(ended.family.cpuSeconds, 0.01);
}

} // namespace
} // namespace pemmo::bench
