// The call-analysis loader against the development service on a manual clock: its two retry
// schedules, the failures that end it, and loads that replace or repeat one another.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "InsightsHarness.h"
#include "insights/CallAnalysis.h"

namespace pemmo {
namespace {

using test::InsightsHarness;

const QString kAnalysisPattern = QStringLiteral("/calendar/events/{id}/recordings/{rec}/conversation-intelligence");

QJsonObject loaderReady() {
    return QJsonObject{{QStringLiteral("talk_time"),
                        QJsonObject{{QStringLiteral("interaction"), QJsonObject{{QStringLiteral("interactivity"), 6}}}}}};
}

// Request times (seconds on the clock) of every analysis request while the loader runs out.
std::vector<double> loaderRun(InsightsHarness& h, CallAnalysisLoader& loader) {
    std::vector<double> times;
    int seen = 0;
    auto note = [&] {
        const int count = h.dev->requestCount(QStringLiteral("GET"), kAnalysisPattern);
        for (; seen < count; ++seen) times.push_back(h.seconds());
    };
    EXPECT_TRUE(test::waitUntil([&] { return !loader.hasRequestInFlight(); }));
    note();
    while (auto next = h.clock.nextDeadline()) {
        h.clock.advance(*next);
        EXPECT_TRUE(test::waitUntil([&] { return !loader.hasRequestInFlight(); }));
        note();
    }
    return times;
}

TEST(CallAnalysisLoader, MissingAnalysisFollowsItsScheduleThenStops) {
    InsightsHarness h(QJsonObject{{QStringLiteral("analyses"), QJsonObject()}});
    CallAnalysisLoader loader(*h.api, h.clock);
    loader.load(QStringLiteral("ev/1"), QStringLiteral("a/b"));
    const std::vector<double> expected{0, 5, 15, 30, 50, 80, 110, 155, 200, 260, 320, 380};
    EXPECT_EQ(loaderRun(h, loader), expected);
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
    EXPECT_FALSE(loader.isPolling());
    // Identifiers go in as single segments: "/" and ".." cannot reshape the path.
    EXPECT_EQ(h.dev->requests().last().encodedPath,
              QStringLiteral("/calendar/events/ev%2F1/recordings/a%2Fb/conversation-intelligence"));
    loader.load(QStringLiteral("e1"), QStringLiteral(".."));
    EXPECT_TRUE(test::waitUntil([&] { return !loader.isPolling(); }));
    EXPECT_EQ(h.dev->requests().size(), 12); // the client refuses a ".." segment, escaped or not
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
}

TEST(CallAnalysisLoader, RunningAnalysisPollsUntilItsLimit) {
    InsightsHarness h(QJsonObject{
        {QStringLiteral("analyses"), QJsonObject{{QStringLiteral("r1"), QJsonObject{{QStringLiteral("analysis_status"), QStringLiteral("pending")}}}}}});
    CallAnalysisLoader loader(*h.api, h.clock);
    loader.load(QStringLiteral("e1"), QStringLiteral("r1"));
    ASSERT_TRUE(test::waitUntil([&] { return !loader.hasRequestInFlight(); }));
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::analysing);
    const auto times = loaderRun(h, loader);
    EXPECT_EQ(times.size(), 61u);
    EXPECT_DOUBLE_EQ(times.back(), 300);
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
}

TEST(CallAnalysisLoader, ReadyAfterRunningAndRepeatedLoadsStartNothing) {
    InsightsHarness h(QJsonObject{{QStringLiteral("analyses"),
                                   QJsonObject{{QStringLiteral("r1"), QJsonObject{{QStringLiteral("analysis_status"), QStringLiteral("processing")}}}}}});
    CallAnalysisLoader loader(*h.api, h.clock);
    loader.load(QStringLiteral("e1"), QStringLiteral("r1"));
    ASSERT_TRUE(test::waitUntil([&] { return !loader.hasRequestInFlight(); }));
    loader.load(QStringLiteral("e1"), QStringLiteral("r1")); // already polling
    h.dev->state().setValue({QStringLiteral("analyses"), QStringLiteral("r1")}, loaderReady());
    loaderRun(h, loader);
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("GET"), kAnalysisPattern), 2);
    ASSERT_EQ(loader.state().kind(), CallAnalysis::Kind::ready);
    EXPECT_EQ(loader.state().stats().tiles.size(), 1);
    loader.load(QStringLiteral("e1"), QStringLiteral("r1")); // ready: kept
    EXPECT_FALSE(loader.isPolling());
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("GET"), kAnalysisPattern), 2);
}

TEST(CallAnalysisLoader, OtherFailuresEndAtOnceAndALaterLoadRetries) {
    InsightsHarness h(QJsonObject{{QStringLiteral("analyses"), QJsonObject{{QStringLiteral("r1"), loaderReady()}}}});
    h.dev->injectFault(QStringLiteral("GET"), kAnalysisPattern, dev::Fault::status(500));
    CallAnalysisLoader loader(*h.api, h.clock);
    loader.load(QStringLiteral("e1"), QStringLiteral("r1"));
    EXPECT_EQ(loaderRun(h, loader).size(), 1u);
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
    loader.load(QStringLiteral("e1"), QStringLiteral("r1"));
    loaderRun(h, loader);
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::ready);
    // No recording: a reset, nothing sent.
    loader.load(QStringLiteral("e1"), QString());
    EXPECT_FALSE(loader.eventId());
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
    EXPECT_EQ(h.dev->requestCount(QStringLiteral("GET"), kAnalysisPattern), 2);
}

TEST(CallAnalysisLoader, AReplacedLoadsLateAnswerIsDropped) {
    InsightsHarness h(QJsonObject{{QStringLiteral("analyses"), QJsonObject{{QStringLiteral("old"), loaderReady()}}}});
    const int held = h.dev->injectFault(QStringLiteral("GET"),
                                        QStringLiteral("/calendar/events/{id}/recordings/old/conversation-intelligence"),
                                        dev::Fault::hold());
    CallAnalysisLoader loader(*h.api, h.clock);
    loader.load(QStringLiteral("e1"), QStringLiteral("old"));
    ASSERT_TRUE(test::waitUntil([&] { return h.dev->heldReplies(held) == 1; }));
    loader.load(QStringLiteral("e1"), QStringLiteral("new")); // 404s
    ASSERT_TRUE(h.dev.waitForRequest(QStringLiteral("GET"), kAnalysisPattern, 2));
    h.dev->release(held); // the old answer comes last
    test::roundTrip(*h.api);
    // Both requests are over: the replaced one was cancelled, the new one answered 404.
    EXPECT_TRUE(test::waitUntil([&] { return !loader.hasRequestInFlight(); }));
    EXPECT_EQ(loader.state().kind(), CallAnalysis::Kind::none);
    EXPECT_EQ(loader.recordingId(), QStringLiteral("new"));
}

} // namespace
} // namespace pemmo
