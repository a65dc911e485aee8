#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "voice/PushToTalkMonitor.h"
#include "platform/x11/RawInputReader.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// Keycodes of the usual evdev map; the monitor without a reader takes 108 as right Alt.
constexpr quint32 kRightAlt = 108, kLeftAlt = 64, kShift = 50, kControl = 37, kCapsLock = 66, kLetterA = 38;
constexpr quint32 kAlt = RawModifierAlt, kShiftFlag = RawModifierShift, kControlFlag = RawModifierControl;

// One step of a key sequence: a key change (modifiers after it), a click, or time passing.
struct Step {
    enum Kind { press, release, click, wait } kind;
    quint32 code = 0;
    quint32 modifiers = 0;
    bool modifierKey = true;
};
Step down(quint32 code, quint32 modifiers, bool modifierKey = true) { return {Step::press, code, modifiers, modifierKey}; }
Step up(quint32 code, quint32 modifiers, bool modifierKey = true) { return {Step::release, code, modifiers, modifierKey}; }
Step click(quint32 button = 1) { return {Step::click, button}; }
Step wait(int ms) { return {Step::wait, quint32(ms)}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    int begins, ends, cancels;
};

struct HoldCounts {
    int begins = 0, ends = 0, cancels = 0;
};

HoldCounts play(PushToTalkMonitor& monitor, test::ManualClock& clock, const std::vector<Step>& steps) {
    HoldCounts run;
    monitor.onBegin = [&] { ++run.begins; };
    monitor.onEnd = [&] { ++run.ends; };
    QObject::connect(&monitor, &PushToTalkMonitor::holdCancelled, &monitor, [&] { ++run.cancels; });
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::press: monitor.handleKey(step.code, true, step.modifiers, step.modifierKey); break;
        case Step::release: monitor.handleKey(step.code, false, step.modifiers, step.modifierKey); break;
        case Step::click: monitor.handleButton(step.code); break;
        case Step::wait: clock.advance(std::chrono::milliseconds(step.code)); break;
        }
    }
    monitor.onBegin = nullptr;
    monitor.onEnd = nullptr;
    return run;
}

TEST(PushToTalkMonitor, HoldStateMachine) {
    const std::vector<Case> cases = {
        {"hold then release", {down(kRightAlt, kAlt), wait(300), up(kRightAlt, 0)}, 1, 1, 0},
        {"tap shorter than the delay", {down(kRightAlt, kAlt), wait(299), up(kRightAlt, 0), wait(500)}, 0, 0, 0},
        {"left Alt alone", {down(kLeftAlt, kAlt), wait(500), up(kLeftAlt, 0)}, 0, 0, 0},
        {"Shift held first", {down(kShift, kShiftFlag), down(kRightAlt, kAlt | kShiftFlag), wait(500),
                              up(kRightAlt, kShiftFlag)}, 0, 0, 0},
        {"Caps Lock pressed before", {down(kCapsLock, 0), up(kCapsLock, 0), down(kRightAlt, kAlt), wait(300),
                                      up(kRightAlt, 0)}, 1, 1, 0},
        {"letter in an armed hold", {down(kRightAlt, kAlt), wait(300), down(kLetterA, kAlt, false), up(kRightAlt, 0)},
         1, 0, 1},
        {"click in an armed hold", {down(kRightAlt, kAlt), wait(400), click(), up(kRightAlt, 0)}, 1, 0, 1},
        {"wheel in an armed hold", {down(kRightAlt, kAlt), wait(400), click(4), click(7), up(kRightAlt, 0)}, 1, 1, 0},
        {"Control in an armed hold", {down(kRightAlt, kAlt), wait(300), down(kControl, kAlt | kControlFlag),
                                      up(kControl, kAlt), up(kRightAlt, 0)}, 1, 0, 1},
        {"click while pending: silent, blocked", {down(kRightAlt, kAlt), wait(100), click(), wait(500),
                                                  up(kRightAlt, 0)}, 0, 0, 0},
        {"blocked until every Alt is up", {down(kLeftAlt, kAlt), down(kRightAlt, kAlt), wait(300), click(),
                                           up(kRightAlt, kAlt), down(kRightAlt, kAlt), wait(300), up(kRightAlt, kAlt),
                                           up(kLeftAlt, 0), down(kRightAlt, kAlt), wait(300), up(kRightAlt, 0)},
         2, 1, 1},
        {"left Alt changing during a hold", {down(kRightAlt, kAlt), wait(300), down(kLeftAlt, kAlt), up(kLeftAlt, kAlt),
                                             wait(100), up(kRightAlt, 0)}, 1, 1, 0},
        {"right released while left still down", {down(kRightAlt, kAlt), wait(300), down(kLeftAlt, kAlt),
                                                  up(kRightAlt, kAlt), up(kLeftAlt, 0)}, 1, 1, 0},
        {"two holds in a row", {down(kRightAlt, kAlt), wait(300), up(kRightAlt, 0), down(kRightAlt, kAlt), wait(300),
                                up(kRightAlt, 0)}, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDefaults defaults;
        test::ManualClock clock;
        PushToTalkMonitor monitor(*defaults, nullptr, clock);
        const HoldCounts run = play(monitor, clock, c.steps);
        EXPECT_EQ(run.begins, c.begins);
        EXPECT_EQ(run.ends, c.ends);
        EXPECT_EQ(run.cancels, c.cancels);
    }
}

TEST(PushToTalkMonitor, EnabledSettingIsStoredAndAbsentOrOddCountsAsOn) {
    test::TempDefaults defaults;
    EXPECT_TRUE(PushToTalkMonitor::savedEnabled(*defaults));
    defaults->set(PushToTalkMonitor::kEnabledKey, QStringLiteral("maybe"));
    EXPECT_TRUE(PushToTalkMonitor::savedEnabled(*defaults));

    test::ManualClock clock;
    PushToTalkMonitor monitor(*defaults, nullptr, clock);
    EXPECT_TRUE(monitor.enabled());
    EXPECT_FALSE(monitor.trusted());
    monitor.setEnabled(false);
    EXPECT_FALSE(PushToTalkMonitor::savedEnabled(*defaults));
    EXPECT_EQ(play(monitor, clock, {down(kRightAlt, kAlt), wait(500), up(kRightAlt, 0)}).begins, 0);

    // Switching off in the middle of an armed hold drops it without a word.
    monitor.setEnabled(true);
    const HoldCounts run = play(monitor, clock, {down(kRightAlt, kAlt), wait(300)});
    EXPECT_EQ(run.begins, 1);
    int ends = 0, cancels = 0;
    monitor.onEnd = [&] { ++ends; };
    QSignalSpy cancelled(&monitor, &PushToTalkMonitor::holdCancelled);
    monitor.setEnabled(false);
    monitor.setEnabled(true);
    monitor.handleKey(kRightAlt, false, 0, true);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(cancelled.count() + cancels, 0);

    PushToTalkMonitor reread(*defaults, nullptr, clock);
    EXPECT_TRUE(reread.enabled());
}

} // namespace
} // namespace pemmo
