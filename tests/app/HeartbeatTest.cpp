// The heartbeat against the development service on the manual clock: one at sign-in and one
// every 30 s, each after a profile reload; one per recording phase and per first success; none
// for a user without a workspace; no token refresh for a beat whose account has gone.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "SignedInApp.h"
#include "app/AccountBinding.h"
#include "app/AppState.h"
#include "app/Heartbeat.h"
#include "devservice/Fault.h"
#include "devservice/modules/Auth.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;

const QString kHeartbeatPath = QStringLiteral("/auth/native/heartbeat");

QJsonObject jsonOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

class HeartbeatTest : public ::testing::Test, protected test::SignedInApp {
protected:
    int beats() { return dev->requestCount("POST", kHeartbeatPath); }
    QJsonObject beat(int n) { return jsonOf(dev->request("POST", kHeartbeatPath, n)->body); }
    bool waitForBeats(int n) {
        return test::waitUntil([&] { return beats() >= n; }) && (settle(), beats() == n);
    }
    // The presence loop has finished its n-th round and sleeps.
    bool waitForLoopRounds(int n) {
        return test::waitUntil([&] {
            const auto& sleeps = clock.requestedSleeps();
            return std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(Heartbeat::interval)) >= n;
        });
    }
};

TEST_F(HeartbeatTest, OneAtSignInThenEveryThirtySecondsEachAfterAProfileReload) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitForLoopRounds(1));
    ASSERT_TRUE(waitForBeats(1));
    const QJsonObject first = beat(1);
    EXPECT_EQ(first, (QJsonObject{{"workspace_id", "dev-workspace-1"}, {"version", appVersion()}}));
    EXPECT_EQ(dev->request("POST", kHeartbeatPath)->header("Content-Type"), "application/json");
    EXPECT_TRUE(dev->request("POST", kHeartbeatPath)->header("Authorization").startsWith("Bearer "));

    for (int n = 2; n <= 3; ++n) {
        const int reads = authModule().profileReads();
        clock.advance(29s);
        settle();
        EXPECT_EQ(beats(), n - 1);
        clock.advance(1s);
        ASSERT_TRUE(waitForLoopRounds(n));
        ASSERT_TRUE(waitForBeats(n));
        EXPECT_EQ(authModule().profileReads(), reads + 1);
    }
    // The log shows each beat right after a profile read.
    QStringList order;
    for (const dev::Request& r : dev->requests())
        if (r.path == kHeartbeatPath || r.path == QLatin1String("/users/profile")) order << r.path;
    ASSERT_GE(order.size(), 6);
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i] == kHeartbeatPath) { EXPECT_EQ(order[i - 1], QStringLiteral("/users/profile")) << i; }

    // Signed out, the loop ends.
    signOut();
    const int before = beats();
    clock.advance(60s);
    settle();
    EXPECT_EQ(beats(), before);
    EXPECT_FALSE(app->heartbeat().isLoopRunning());
}

TEST_F(HeartbeatTest, EachPhaseChangeAndTheFirstSuccessSendOneMore) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitForLoopRounds(1));
    ASSERT_TRUE(waitForBeats(1));
    // Three phases in one pass of the event loop: three beats, none merged.
    app->recording().setPhase(Phase::of(Phase::Kind::preparing));
    app->recording().setPhase(Phase::of(Phase::Kind::connecting));
    app->recording().setPhase(Phase::idle());
    ASSERT_TRUE(waitForBeats(4));
    // A meeting saved into no workspace is not this workspace's first success.
    RecordingSummary saved;
    saved.id = QStringLiteral("s1");
    saved.recordingId = QStringLiteral("rec-1");
    app->recording().setPhase(Phase::done(saved));
    ASSERT_TRUE(waitForBeats(5));
    EXPECT_EQ(app->binding().firstSuccess(), std::nullopt);
    EXPECT_FALSE(beat(5).contains("first_success"));

    app->binding().recordFirstSuccess(QStringLiteral("task_created"));
    ASSERT_TRUE(waitForBeats(6));
    EXPECT_EQ(beat(6).value("first_success"), "task_created");
    EXPECT_FALSE(beat(6).contains("recording_event_id"));
}

TEST_F(HeartbeatTest, AUserWithoutWorkspaceSendsNoneEvenAfterAFirstSuccess) {
    QJsonObject user = authModule().user();
    user.insert("current_workspace_id", QJsonValue::Null);
    authModule().setUser(user);
    ASSERT_TRUE(signIn());
    ASSERT_EQ(app->auth().session()->user.currentWorkspaceId, std::nullopt);
    ASSERT_TRUE(waitForLoopRounds(1));
    RecordingSummary saved;
    saved.id = QStringLiteral("s1");
    saved.notetakerBotId = QStringLiteral("bot-1");
    // A recording without workspace matches a session without one: the first success counts.
    app->recording().setPhase(Phase::done(saved));
    ASSERT_TRUE(test::waitUntil([&] { return app->binding().firstSuccess().has_value(); }));
    EXPECT_EQ(app->binding().firstSuccess(), QStringLiteral("meeting_saved"));
    const int reads = authModule().profileReads();
    clock.advance(30s);
    ASSERT_TRUE(waitForLoopRounds(2));
    EXPECT_EQ(authModule().profileReads(), reads + 1);
    settle();
    EXPECT_EQ(beats(), 0);
}

TEST_F(HeartbeatTest, ARefusedBeatRefreshesTheTokenOnlyForTheSameAccount) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitForLoopRounds(1));
    ASSERT_TRUE(waitForBeats(1));
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "workspace switched meanwhile" : "same account");
        const int refreshes = authModule().refreshes();
        const int before = beats();
        authModule().refuseNextHeartbeats = 1;
        // The refusal is held until the account has (or has not) switched.
        const int held = dev->injectFault("POST", kHeartbeatPath, dev::Fault::hold());
        auto done = std::make_shared<bool>(false);
        spawn(app.get(), [](Heartbeat& h, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await h.send();
            *finished = true;
        }(app->heartbeat(), done));
        ASSERT_TRUE(test::waitUntil([&] { return beats() == before + 1 && dev->heldReplies(held) == 1; }));
        if (switched) changeUser([](QJsonObject& u) { u.insert("current_workspace_id", "dev-workspace-2"); });
        dev->release(held);
        ASSERT_TRUE(test::waitUntil([&] { return *done; }));
        EXPECT_EQ(authModule().refreshes(), refreshes + (switched ? 0 : 1));
        // Refreshed, the beat is sent once more; otherwise it is given up.
        EXPECT_EQ(beats(), before + (switched ? 1 : 2));
    }
}

struct RecordingEventCase {
    const char* name;
    bool live;
    std::optional<QString> recordingWorkspace;
    std::optional<QString> event;
    std::optional<QString> expected;
};

TEST(HeartbeatBody, NamesTheRecordedEventOnlyWhileLiveInTheSignedInWorkspace) {
    const QString ws = QStringLiteral("w1");
    const std::vector<RecordingEventCase> cases{
        {"live here", true, ws, QStringLiteral("e1"), QStringLiteral("e1")},
        {"live in another workspace", true, QStringLiteral("w2"), QStringLiteral("e1"), std::nullopt},
        {"live without workspace", true, std::nullopt, QStringLiteral("e1"), std::nullopt},
        {"live without event", true, ws, std::nullopt, std::nullopt},
        {"not live", false, ws, QStringLiteral("e1"), std::nullopt},
    };
    for (const RecordingEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Heartbeat::recordingEventId(c.live, c.recordingWorkspace, c.event, ws), c.expected);
    }
    EXPECT_EQ(jsonOf(Heartbeat::body(ws, QStringLiteral("meeting_saved"), QStringLiteral("e1"))),
              (QJsonObject{{"workspace_id", "w1"}, {"version", appVersion()}, {"first_success", "meeting_saved"},
                           {"recording_event_id", "e1"}}));
}

} // namespace
} // namespace pemmo
