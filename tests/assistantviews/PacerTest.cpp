// The paced reveal: the step table, whole runs of ticks after the stream ends, a stream reset to a
// shorter text, Reduce Motion, and the paced text's visible prefix counted in grapheme clusters.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "assistant/views/OruPacer.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

TEST(OruPacerTest, StepSizes) {
    struct Case {
        int backlog;
        bool streaming;
        int step;
    };
    const Case cases[] = {
        {0, true, 0},     {-3, false, 0},  {1, true, 1},      {22, true, 1},   {23, true, 2},
        {300, true, 20},  {50, false, 11}, {1, false, 1},     {89, false, 11}, {1000, false, 119},
        {5, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OruPacer::stepSize(c.backlog, c.streaming), c.step) << c.backlog << " " << c.streaming;
}

// Ticks until the reveal ends; the characters each revealing tick added.
struct PacerRun {
    std::vector<int> steps;
    int inkTicks = 0;
    int ticks = 0;
};

PacerRun pacerFinish(OruPacer& pacer) {
    PacerRun run;
    for (int guard = 0; guard < 1000; ++guard) {
        const int before = pacer.shown();
        const bool goOn = pacer.advance();
        ++run.ticks;
        if (before < pacer.count()) run.steps.push_back(pacer.shown() - before);
        else ++run.inkTicks;
        if (!goOn) break;
    }
    return run;
}

TEST(OruPacerTest, AfterTheStreamEndsItFinishesFastThenRunsTheInkPhase) {
    struct Case {
        int pending;
        int revealingTicks;
        std::vector<int> firstSteps;
    };
    const Case cases[] = {
        {50, 5, {11, 11, 11, 11, 6}},
        {1000, 28, {119, 105, 92, 81}},
        {0, 0, {}}, // caught up already: only the ink phase
    };
    for (const Case& c : cases) {
        OruPacer pacer;
        pacer.setTimerEnabled(false);
        pacer.feed(1000 - c.pending, true, false);
        while (pacer.shown() < 1000 - c.pending) pacer.advance();
        ASSERT_EQ(pacer.shown(), 1000 - c.pending);
        pacer.feed(1000, false, false);
        EXPECT_TRUE(pacer.running());
        const PacerRun run = pacerFinish(pacer);
        EXPECT_EQ(int(run.steps.size()), c.revealingTicks) << c.pending;
        for (size_t i = 0; i < c.firstSteps.size(); ++i) EXPECT_EQ(run.steps[i], c.firstSteps[i]) << c.pending;
        if (c.pending == 1000) {
            EXPECT_EQ(run.steps.back(), 1);
        }
        EXPECT_EQ(run.inkTicks, 7) << c.pending;
        EXPECT_EQ(pacer.shown(), 1014);
        EXPECT_FALSE(pacer.running());
    }
}

TEST(OruPacerTest, AShorterTextPullsTheRevealBackAndReduceMotionStopsIt) {
    OruPacer pacer;
    pacer.setTimerEnabled(false);
    pacer.feed(600, true, false);
    for (int i = 0; i < 5; ++i) pacer.advance();
    ASSERT_GT(pacer.shown(), 30);
    pacer.feed(12, true, false);
    EXPECT_TRUE(pacer.advance());
    EXPECT_EQ(pacer.shown(), 12);

    const int shown = pacer.shown();
    pacer.feed(400, true, true);
    EXPECT_FALSE(pacer.running());
    EXPECT_EQ(pacer.shown(), shown); // stopped where it was
}

TEST(OruPacedTextTest, RevealsGraphemeClustersAndIsDoneOnlyAfterTheInkPhase) {
    OruPacedText paced(8);
    paced.pacer().setTimerEnabled(false);
    std::vector<std::tuple<QString, std::optional<int>, bool>> seen;
    paced.setContent([&](const QString& visible, std::optional<int> ink, bool done) {
        seen.emplace_back(visible, ink, done);
    });
    // "é" as e + combining accent and a family emoji are one character each.
    const QString text = QStringLiteral("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467x");
    EXPECT_EQ(OruPacedText::characterCount(text), 3);
    paced.setText(text, true);
    EXPECT_EQ(paced.visibleText(), QString());
    EXPECT_EQ(paced.ink(), 0);
    EXPECT_FALSE(paced.done());
    paced.pacer().advance();
    EXPECT_EQ(paced.visibleText(), QStringLiteral("e\u0301"));

    paced.setText(text, false);
    while (paced.pacer().advance()) EXPECT_FALSE(paced.done());
    EXPECT_EQ(paced.visibleText(), text);
    EXPECT_EQ(paced.ink(), std::nullopt);
    EXPECT_TRUE(paced.done());
    // The last paced state was 12 past the end: the tick that reaches 14 also ends the reveal.
    EXPECT_EQ(std::get<1>(seen[seen.size() - 2]), 12);
}

TEST(OruPacedTextTest, CompleteTextsAndReduceMotionShowEverythingAtOnce) {
    ViewEnvironment still;
    still.setReduceMotion(true);
    struct Case {
        bool reduceMotion;
        bool streaming;
    };
    for (const Case c : {Case{false, false}, Case{true, true}, Case{true, false}}) {
        OruPacedText paced(8);
        if (c.reduceMotion) ViewEnvironment::setFor(&paced, &still);
        paced.pacer().setTimerEnabled(false);
        QSignalSpy changes(&paced.pacer(), &OruPacer::changed);
        paced.setText(QStringLiteral("Hello there"), c.streaming);
        EXPECT_EQ(paced.visibleText(), QStringLiteral("Hello there"));
        EXPECT_EQ(paced.ink(), std::nullopt);
        EXPECT_EQ(paced.done(), !c.streaming);
        EXPECT_FALSE(paced.pacer().running());
        // The same feed again changes nothing.
        paced.setText(QStringLiteral("Hello there"), c.streaming);
        EXPECT_EQ(changes.count(), 0);
        ViewEnvironment::setFor(&paced, nullptr);
    }
}

} // namespace
} // namespace pemmo
