// The status indicators: the activity message and the presence reasons it reports, the phase
// reactions, the attention tint with the Pulse state, and the unread count on the status item.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "ShellTestSupport.h"
#include "SignedInApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/PresenceController.h"
#include "app/StatusIndicators.h"
#include "app/StatusItemController.h"
#include "devservice/modules/Chat.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {
namespace {

using Phase = RecordingCoordinator::Phase;

class StatusIndicatorsTest : public ::testing::Test {
protected:
    StatusIndicatorsTest() {
        test::runTask(app->whenLaunched());
        test::SignedInApp::settle(); // the launch's own first push goes to the default receivers
        StatusIndicators& s = indicators();
        s.postToWorkspaceWindows = [this](const JSONValue& m) { workspaceMessages.append(m); };
        s.postToPhoneEngine = [this](const JSONValue& m) { phoneMessages.append(m); };
        s.prepareMeetingPanel = [this] { ++panelPrepared; };
        s.companionUnread = [this] { return companionUnread; };
    }

    StatusIndicators& indicators() { return app->indicators(); }
    void setPhase(Phase::Kind kind) {
        app->recording().setPhase(Phase::of(kind));
        test::SignedInApp::settle();
    }

    // An application state that reaches no service, with its status item; the call state is the
    // harness's.
    test::ShellHarness shell;
    AppState* app = shell.state.get();
    StatusItemController* item = shell.item.get();
    QList<JSONValue> workspaceMessages;
    QList<JSONValue> phoneMessages;
    int panelPrepared = 0;
    qint64 companionUnread = 0;
};

TEST_F(StatusIndicatorsTest, TheActivityMessageAndWhatCountsAsBusy) {
    struct Case {
        const char* name;
        Phase::Kind phase;
        bool meet;
        bool pending;
        QString call;
        bool recording, phone;   // the message
        bool phoneReason, busy;  // the presence reason, the notifier's busy test
    };
    const QString none = QStringLiteral("idle");
    const std::vector<Case> cases{
        {"idle", Phase::Kind::idle, false, false, none, false, false, false, false},
        {"waiting for a save", Phase::Kind::waiting, false, false, none, true, false, false, false},
        {"finalizing", Phase::Kind::finalizing, false, false, none, true, false, false, false},
        {"live", Phase::Kind::live, false, false, none, true, false, false, true},
        {"done", Phase::Kind::done, false, false, none, false, false, false, false},
        {"failed", Phase::Kind::failed, false, false, none, false, false, false, false},
        {"in a Meet", Phase::Kind::idle, true, false, none, false, false, false, true},
        {"ringing in", Phase::Kind::idle, false, false, QStringLiteral("incoming"), false, true, false, false},
        {"in a call", Phase::Kind::idle, false, false, QStringLiteral("in_call"), false, true, true, true},
        {"ringing out", Phase::Kind::idle, false, false, QStringLiteral("ringing"), false, true, true, true},
        {"a call that ended", Phase::Kind::idle, false, false, QStringLiteral("ended"), false, false, false, false},
        {"a dial asked for", Phase::Kind::idle, false, true, none, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->presence()->reset();
        app->recording().setPhase(c.phase == Phase::Kind::done     ? Phase::done(RecordingSummary())
                                  : c.phase == Phase::Kind::failed ? Phase::failed(QStringLiteral("no network"))
                                                                   : Phase::of(c.phase));
        app->routing().setNativeMeet(c.meet);
        app->routing().setPhonePending(c.pending);
        shell.callState = c.call;
        workspaceMessages.clear();
        phoneMessages.clear();
        indicators().pushActivity();
        const JSONValue expected = StatusIndicators::activityMessage(c.recording, c.meet, c.phone);
        EXPECT_EQ(QJsonDocument::fromJson(writeJSON(expected)).object(),
                  (QJsonObject{{"type", "activity"}, {"recording", c.recording}, {"meet", c.meet}, {"phone", c.phone}}));
        EXPECT_EQ(workspaceMessages, QList<JSONValue>{expected});
        EXPECT_EQ(phoneMessages, QList<JSONValue>{expected});
        EXPECT_EQ(app->presence()->reasons().contains(PresenceController::meetReason), c.meet);
        EXPECT_EQ(app->presence()->reasons().contains(PresenceController::phoneReason), c.phoneReason);
        EXPECT_EQ(indicators().ambientBusy(), c.busy);
    }
}

TEST_F(StatusIndicatorsTest, EachPhaseIsPushedAndPreparingReadiesThePanel) {
    setPhase(Phase::Kind::preparing);
    setPhase(Phase::Kind::live);
    setPhase(Phase::Kind::stopping);
    EXPECT_EQ(panelPrepared, 1);
    ASSERT_EQ(workspaceMessages.size(), 3);
    EXPECT_EQ(workspaceMessages[1]["recording"].asBool(), true);
    EXPECT_EQ(phoneMessages.size(), 3);
}

TEST_F(StatusIndicatorsTest, TheTintFollowsThePulseUnlessACaptureIsLive) {
    indicators().pulseStateChanged(PulseState::attention);
    EXPECT_TRUE(item->attention());
    EXPECT_TRUE(item->pulseNews());
    indicators().pulseStateChanged(PulseState::news);
    EXPECT_FALSE(item->attention());
    EXPECT_TRUE(item->pulseNews());
    indicators().pulseStateChanged(PulseState::calm);
    EXPECT_FALSE(item->pulseNews());

    // Live: the Pulse alone does not tint; the recorder's next change notification does.
    setPhase(Phase::Kind::live);
    indicators().pulseStateChanged(PulseState::attention);
    EXPECT_FALSE(item->attention());
    app->recording().setTranscriptStatus(QStringLiteral("processing"));
    test::SignedInApp::settle();
    EXPECT_TRUE(item->attention());
}

TEST_F(StatusIndicatorsTest, TheUnreadCountAddsTheInboxAndTheChat) {
    companionUnread = 3;
    indicators().updateUnreadBadge(0);
    EXPECT_EQ(item->unread(), 3);
    indicators().updateUnreadBadge(2);
    EXPECT_EQ(item->unread(), 5);
    companionUnread = 0;
    indicators().updateUnreadBadge(0);
    EXPECT_EQ(item->unread(), 0);
}

class AppUnreadTest : public ::testing::Test, protected test::SignedInApp {};

TEST_F(AppUnreadTest, TheChatUnreadCountReachesTheStatusItemAndGoesAtSignOut) {
    chatModule().unreadCount = 2;
    StatusItemController item(*app);
    app->setStatusItem(&item);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(test::waitUntil([&] { return item.unread() == 2; }));
    signOut();
    EXPECT_EQ(item.unread(), 0);
    app->setStatusItem(nullptr);
}

} // namespace
} // namespace pemmo
