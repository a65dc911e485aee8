// Quitting and signing out while something runs: who is asked what, what is stopped, and how long
// the quit waits for the save (on the manual clock).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "ShellTestSupport.h"
#include "app/QuitGate.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "shell/Permissions.h"
#include "ui/LiteralText.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using QuitTestPhase = RecordingCoordinator::Phase::Kind;

struct QuitHarness : test::ShellHarness {
    QuitHarness() {
        L10n::setLanguage(QStringLiteral("en"));
        QuitGate& gate = state->quitGate();
        gate.ask = [this](const QuitGate::Alert& alert) {
            asked.append(alert);
            return answer;
        };
        gate.terminate = [this] { ++terminations; };
        gate.hangUp = [this] { log << "hang up"; };
        gate.finishFocus = [this] { log << "focus ended"; };
    }
    void setPhase(QuitTestPhase phase) {
        // A finished recording carries its summary.
        state->recording().setPhase(phase == QuitTestPhase::done ? RecordingCoordinator::Phase::done({})
                                                                : RecordingCoordinator::Phase::of(phase));
    }
    QuitTestPhase phase() { return state->recording().phase().kind(); }

    QList<QuitGate::Alert> asked;
    bool answer = true;
    int terminations = 0;
};

TEST(QuitGate, NothingRunningQuitsAtOnceWithoutAQuestion) {
    QuitHarness shell;
    shell.state->quit();
    EXPECT_TRUE(shell.asked.isEmpty());
    EXPECT_EQ(shell.terminations, 1);
    EXPECT_TRUE(shell.state->quitGate().terminationReady());
    EXPECT_TRUE(shell.state->quitGate().shouldTerminate());
    EXPECT_EQ(shell.take(), QStringList{"focus ended"});
}

TEST(QuitGate, ACaptureIsConfirmedStoppedAndSavedBeforeTheQuit) {
    QuitHarness shell;
    shell.setPhase(QuitTestPhase::live);
    shell.answer = false;
    // Refused: the termination request asks, and "Cancel" leaves the capture running.
    EXPECT_FALSE(shell.state->quitGate().shouldTerminate());
    ASSERT_EQ(shell.asked.size(), 1);
    EXPECT_EQ(shell.asked[0], QuitGate::quitAlert(true));
    EXPECT_EQ(shell.asked[0].message, "Stop capture and quit?");
    EXPECT_EQ(shell.asked[0].confirmTitle, "Stop & Quit");
    EXPECT_EQ(shell.phase(), QuitTestPhase::live);

    shell.answer = true;
    shell.state->quit();
    // Stopped; with nothing captured here the stop has nothing to save, and the quit follows.
    EXPECT_TRUE(shell.phases.contains("stopping"));
    EXPECT_EQ(shell.item->notice(), QStringLiteral("Saving…"));
    ASSERT_TRUE(test::waitUntil([&] { return shell.terminations == 1; }));
    EXPECT_TRUE(shell.state->quitGate().terminationReady());
    EXPECT_EQ(shell.asked.size(), 2);
}

// Unfinished saves are waited for without a question: an upload at most 30 s, a recording that
// has not finished stopping for as long as it takes, and no longer than the save itself.
// "Relaunch Pemmo" ends the run through the quit: a capture is confirmed and saved first.
TEST(QuitGate, ARelaunchQuitsThroughTheGate) {
    QuitHarness shell;
    Permissions& permissions = shell.state->permissions();
    QStringList started;
    permissions.startDetached = [&](const QString& program, const QStringList&) {
        started << program;
        return true;
    };
    shell.setPhase(QuitTestPhase::live);
    shell.answer = false;
    permissions.relaunch();
    ASSERT_EQ(shell.asked.size(), 1);
    EXPECT_EQ(shell.asked[0], QuitGate::quitAlert(true));
    EXPECT_EQ(shell.terminations, 0);
    EXPECT_EQ(shell.phase(), QuitTestPhase::live);

    shell.answer = true;
    permissions.relaunch();
    EXPECT_TRUE(shell.phases.contains("stopping"));
    ASSERT_TRUE(test::waitUntil([&] { return shell.terminations == 1; }));
    EXPECT_EQ(started.size(), 2);
}

// The application's own alert: its buttons read as written ("&" shown) and bind no Alt key.
TEST(QuitGate, TheAlertShowsItsButtonsAsWrittenAndBindsNoKey) {
    test::ShellHarness shell;
    L10n::setLanguage(QStringLiteral("en"));
    QuitGate& gate = shell.state->quitGate();
    gate.terminate = [] {};
    gate.finishFocus = [] {};
    shell.state->recording().setPhase(RecordingCoordinator::Phase::of(QuitTestPhase::live));
    QStringList shown;
    QList<QKeySequence> keys;
    QObject catcher;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &catcher, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        for (QAbstractButton* button : box->buttons()) {
            shown << shownMnemonicText(button->text());
            keys << button->shortcut();
        }
        box->escapeButton()->click();
    });
    poll.start(5);
    EXPECT_FALSE(gate.shouldTerminate());
    EXPECT_TRUE(shown.contains(QStringLiteral("Stop & Quit"))) << shown.join(u'|').toStdString();
    for (const QKeySequence& key : keys) EXPECT_TRUE(key.isEmpty()) << key.toString().toStdString();
    EXPECT_EQ(shell.state->recording().phase().kind(), QuitTestPhase::live);
}

TEST(QuitGate, TheQuitWaitsForTheSaveWithinItsLimit) {
    QuitHarness stopping;
    stopping.setPhase(QuitTestPhase::stopping);
    stopping.state->quit();
    EXPECT_TRUE(stopping.asked.isEmpty());
    EXPECT_TRUE(stopping.state->quitGate().quitting());
    EXPECT_EQ(stopping.item->notice(), QStringLiteral("Saving…"));
    // A second quit while saving shows nothing.
    stopping.state->quit();
    EXPECT_TRUE(stopping.asked.isEmpty());
    EXPECT_FALSE(stopping.state->quitGate().shouldTerminate());
    stopping.manualClock.advance(31s);
    EXPECT_EQ(stopping.terminations, 0);
    stopping.setPhase(QuitTestPhase::finalizing);
    stopping.manualClock.advance(250ms);
    EXPECT_EQ(stopping.terminations, 1);

    // A stop that never ends holds the quit no longer than the outer limit.
    QuitHarness hung;
    hung.setPhase(QuitTestPhase::stopping);
    hung.state->quit();
    hung.manualClock.advance(QuitGate::kStopWaitLimit - 1s);
    EXPECT_EQ(hung.terminations, 0);
    hung.manualClock.advance(1250ms);
    EXPECT_EQ(hung.terminations, 1);

    QuitHarness uploading;
    uploading.setPhase(QuitTestPhase::finalizing);
    uploading.state->quit();
    uploading.manualClock.advance(29s);
    EXPECT_EQ(uploading.terminations, 0);
    uploading.manualClock.advance(1250ms);
    EXPECT_EQ(uploading.terminations, 1);

    QuitHarness saved;
    saved.setPhase(QuitTestPhase::finalizing);
    saved.state->quit();
    saved.manualClock.advance(5s);
    saved.setPhase(QuitTestPhase::done);
    saved.manualClock.advance(250ms);
    EXPECT_EQ(saved.terminations, 1);
}

// A window that only hides when closed (the workspace and Meet windows do) must not cancel the
// quit: the program's event loop ends all the same.
TEST(QuitGate, AWindowThatRefusesToCloseDoesNotHoldTheQuit) {
    class HidingWindow final : public QWidget {
    protected:
        void closeEvent(QCloseEvent* event) override {
            event->ignore();
            hide();
        }
    };
    QuitHarness shell;
    shell.state->quitGate().terminate = &exitEventLoops;
    HidingWindow window;
    window.show();
    QTimer::singleShot(0, shell.state.get(), [&] { shell.state->quit(); });
    // The safety net: a loop the quit did not end ends here, with another code.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(std::chrono::minutes(1));
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(shell.state->quitGate().terminationReady());
}

TEST(QuitGate, ANotetakerSessionIsLeftAndACallIsHungUp) {
    QuitHarness shell;
    shell.method = CaptureMethod::notetaker;
    shell.setPhase(QuitTestPhase::live);
    shell.state->quit();
    EXPECT_TRUE(shell.asked.isEmpty());
    EXPECT_EQ(shell.phase(), QuitTestPhase::idle);
    EXPECT_EQ(shell.terminations, 1);

    QuitHarness onCall;
    onCall.callState = QStringLiteral("in_call");
    EXPECT_FALSE(onCall.state->quitGate().shouldTerminate());
    EXPECT_TRUE(onCall.asked.isEmpty()); // asked from the main loop, after the request
    ASSERT_TRUE(test::waitUntil([&] { return onCall.terminations == 1; }));
    ASSERT_EQ(onCall.asked.size(), 1);
    EXPECT_EQ(onCall.asked[0].message, "End your call and quit?");
    EXPECT_EQ(onCall.take(), QStringList({"hang up", "focus ended"}));

    // In a Meet without a call: the same question, no hang-up.
    QuitHarness inMeet;
    inMeet.routing().setNativeMeet(true);
    inMeet.state->quit();
    EXPECT_EQ(inMeet.asked.size(), 1);
    EXPECT_EQ(inMeet.take(), QStringList{"focus ended"});
}

TEST(QuitGate, ATerminationSignalSavesWithoutAsking) {
    QuitHarness shell;
    shell.setPhase(QuitTestPhase::live);
    shell.state->quitGate().terminateWithoutAsking();
    EXPECT_TRUE(shell.asked.isEmpty());
    EXPECT_TRUE(shell.phases.contains("stopping"));
    ASSERT_TRUE(test::waitUntil([&] { return shell.terminations == 1; }));

    QuitHarness uploading;
    uploading.setPhase(QuitTestPhase::finalizing);
    uploading.state->quitGate().terminateWithoutAsking();
    EXPECT_EQ(uploading.item->notice(), QStringLiteral("Saving…"));
    uploading.manualClock.advance(1s);
    EXPECT_EQ(uploading.terminations, 0);
    uploading.setPhase(QuitTestPhase::done);
    uploading.manualClock.advance(250ms);
    EXPECT_EQ(uploading.terminations, 1);
}

TEST(QuitGate, SignOutAsksOnlyWhileSomethingRuns) {
    const struct {
        const char* name;
        QuitTestPhase phase;
        const char* call;
        bool meet;
        const char* informative; // none: no question
    } cases[] = {
        {"idle", QuitTestPhase::idle, "idle", false, nullptr},
        {"wrapping up is no call", QuitTestPhase::idle, "wrapping_up", false, nullptr},
        {"ending is no call", QuitTestPhase::done, "ending", false, nullptr},
        {"waiting", QuitTestPhase::waiting, "idle", false, "This stops the recording on this computer. Pemmo saves what it has so far."},
        {"done, ringing", QuitTestPhase::done, "ringing", false, "This ends the call you are on."},
        {"live in a Meet", QuitTestPhase::live, "idle", true, "This stops the recording on this computer and ends your call."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool confirm : {false, true}) {
            QuitHarness shell;
            test::runTask(shell.state->whenLaunched());
            shell.setPhase(c.phase);
            shell.callState = QString::fromLatin1(c.call);
            shell.routing().setCockpitMeet(c.meet);
            shell.answer = confirm;
            int signOuts = 0;
            QObject::connect(&shell.state->auth(), &AuthService::changed, [&] { ++signOuts; });
            shell.item->showPopover();
            shell.state->confirmSignOut();
            if (!c.informative) {
                EXPECT_TRUE(shell.asked.isEmpty());
                EXPECT_GT(signOuts, 0);
                continue;
            }
            ASSERT_EQ(shell.asked.size(), 1);
            EXPECT_EQ(shell.asked[0].message, "Sign out of Pemmo?");
            EXPECT_EQ(shell.asked[0].informativeText, c.informative);
            EXPECT_EQ(shell.asked[0].cancelTitle, "Cancel");
            EXPECT_EQ(shell.asked[0].confirmTitle, "Sign out");
            EXPECT_FALSE(shell.item->isPopoverShown());
            EXPECT_EQ(signOuts > 0, confirm);
        }
    }
}

} // namespace
} // namespace pemmo
