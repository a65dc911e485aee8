#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include "voice/PushToTalkMonitor.h"
#include "platform/Clock.h"
#include "platform/x11/RawInputReader.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

class RawInputTest : public ::testing::Test {
protected:
    // One reader for the whole program: Xvfb resets itself when its last client leaves, and a
    // connection attempted during the reset fails.
    static void SetUpTestSuite() {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) shared_ = new RawInputReader();
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        if (!shared_) GTEST_SKIP() << "no X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "no xdotool";
        reader_ = shared_;
        ASSERT_TRUE(reader_->available());
    }

    // Runs one xdotool command line (its own `sleep` steps keep the timing) while the events are
    // read, and waits until the program has ended and its last key change has been seen.
    void xdotool(const QStringList& arguments) {
        QSignalSpy released(reader_, &RawInputReader::keyReleased);
        QSignalSpy clicked(reader_, &RawInputReader::buttonPressed);
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Every command ends with a key release or a click: wait for it to arrive.
        ASSERT_TRUE(test::waitUntil([&] { return !released.isEmpty() || !clicked.isEmpty(); }));
        QCoreApplication::processEvents();
    }

    static inline RawInputReader* shared_ = nullptr;
    RawInputReader* reader_ = nullptr;
};

TEST_F(RawInputTest, ReadsKeysButtonsAndModifierState) {
    const std::vector<quint32> shiftKeys = reader_->keycodesOf(0xffe1); // Shift_L
    const std::vector<quint32> letterKeys = reader_->keycodesOf(0x61);  // a
    ASSERT_FALSE(shiftKeys.empty());
    ASSERT_FALSE(letterKeys.empty());
    EXPECT_TRUE(reader_->isModifierKey(shiftKeys.front()));
    EXPECT_FALSE(reader_->isModifierKey(letterKeys.front()));

    QSignalSpy pressed(reader_, &RawInputReader::keyPressed);
    QSignalSpy released(reader_, &RawInputReader::keyReleased);
    QSignalSpy clicked(reader_, &RawInputReader::buttonPressed);
    xdotool({"keydown", "Shift_L", "key", "a", "keyup", "Shift_L", "click", "3"});
    ASSERT_TRUE(test::waitUntil([&] { return clicked.size() == 1; }));

    ASSERT_EQ(pressed.size(), 2);
    EXPECT_EQ(pressed[0][0].toUInt(), shiftKeys.front());
    EXPECT_EQ(pressed[0][1].toUInt(), quint32(RawModifierShift));
    EXPECT_EQ(pressed[1][0].toUInt(), letterKeys.front());
    EXPECT_EQ(pressed[1][1].toUInt(), quint32(RawModifierShift));
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released[1][0].toUInt(), shiftKeys.front());
    EXPECT_EQ(released[1][1].toUInt(), 0u);
    EXPECT_EQ(clicked[0][0].toUInt(), 3u);
    EXPECT_EQ(reader_->modifiers(), 0u);
}

TEST_F(RawInputTest, RightAltHoldDrivesThePushToTalkKey) {
    test::TempDefaults defaults;
    PushToTalkMonitor monitor(*defaults, reader_, Clock::system());
    ASSERT_TRUE(monitor.trusted());
    ASSERT_FALSE(monitor.holdKeycodes().empty());
    int begins = 0, ends = 0;
    monitor.onBegin = [&] { ++begins; };
    monitor.onEnd = [&] { ++ends; };
    QSignalSpy cancelled(&monitor, &PushToTalkMonitor::holdCancelled);

    struct Case {
        const char* name;
        QStringList command;
        int begins, ends, cancels;
    };
    const std::vector<Case> cases = {
        {"700 ms hold", {"keydown", "Alt_R", "sleep", "0.7", "keyup", "Alt_R"}, 1, 1, 0},
        {"80 ms tap", {"keydown", "Alt_R", "sleep", "0.08", "keyup", "Alt_R"}, 0, 0, 0},
        {"letter in an armed hold", {"keydown", "Alt_R", "sleep", "0.6", "key", "x", "keyup", "Alt_R"}, 1, 0, 1},
        {"click in an armed hold", {"keydown", "Alt_R", "sleep", "0.6", "click", "1", "sleep", "0.4", "keyup", "Alt_R"},
         1, 0, 1},
        {"wheel in an armed hold", {"keydown", "Alt_R", "sleep", "0.6", "click", "5", "keyup", "Alt_R"}, 1, 1, 0},
        {"Shift first", {"keydown", "Shift_L", "keydown", "Alt_R", "sleep", "0.6", "keyup", "Alt_R", "keyup", "Shift_L"},
         0, 0, 0},
        {"left Alt", {"keydown", "Alt_L", "sleep", "0.6", "keyup", "Alt_L"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begins = ends = 0;
        cancelled.clear();
        xdotool(c.command);
        EXPECT_EQ(begins, c.begins);
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(cancelled.size(), c.cancels);
    }

    // Switched off: nothing, and the choice is stored.
    monitor.setEnabled(false);
    begins = ends = 0;
    xdotool({"keydown", "Alt_R", "sleep", "0.6", "keyup", "Alt_R"});
    EXPECT_EQ(begins, 0);
    EXPECT_FALSE(PushToTalkMonitor::savedEnabled(*defaults));
}

} // namespace
} // namespace pemmo
