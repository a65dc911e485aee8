// The live-session client against the development service: opening, audio, drops and
// reconnects, the close codes that end a session, stop and retry.
#include <QJsonArray>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "live/LiveSessionFixture.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Status = LiveSessionStatus;

// Captures every log line while alive.
class LiveLogCapture {
public:
    LiveLogCapture() { previous_ = qInstallMessageHandler(&LiveLogCapture::handle); lines().clear(); }
    ~LiveLogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
    QtMessageHandler previous_ = nullptr;
};

QSet<QString> liveKeySet(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

class LiveSessionClientTest : public LiveSessionFixture {};

TEST_F(LiveSessionClientTest, FreshStartStreamsChunksByteForByteOnlyOnceLive) {
    module->answerStarts = false;
    open();
    EXPECT_EQ(client->status(), Status::connecting());
    ASSERT_TRUE(waitForSent(QStringLiteral("start"), 1));

    const QJsonObject start = sent(QStringLiteral("start")).first();
    const QSet<QString> keys = liveKeySet(start);
    EXPECT_EQ(keys, (QSet<QString>{"type", "event_id", "language", "source", "channels", "channel_roles", "host_device"}));
    EXPECT_EQ(start.value("language").toString(), "en-US");
    EXPECT_EQ(start.value("source").toString(), "mac");
    EXPECT_EQ(start.value("channels").toInt(), 2);
    EXPECT_EQ(start.value("channel_roles").toArray(), (QJsonArray{"mic", "meeting"}));
    const auto handshake = dev->channelLog().constLast();
    EXPECT_EQ(handshake.query.queryItemValue("token"), kLiveTestToken);
    EXPECT_TRUE(dev::headerValue(handshake.headers, "User-Agent").startsWith("PemmoMac/"));

    // Not confirmed yet: the gate is closed.
    for (int i = 0; i < 3; ++i) client->sendAudio(chunk(100 + i));
    module->push({{"type", "live_session_started"}, {"session_id", "ls-1"}, {"role", "host"}});
    ASSERT_TRUE(waitForStatus(Status::live()));
    EXPECT_EQ(client->sessionId(), QStringLiteral("ls-1"));

    // One chunk at a time, as the mixer paces them (a burst would meet the stalled-link guard).
    for (int i = 0; i < 20; ++i) {
        client->sendAudio(chunk(i));
        ASSERT_TRUE(waitUntil([&] { return liveFrames(true).size() == i + 1; }));
    }
    syncWithService();
    const auto frames = liveFrames(true);
    ASSERT_EQ(frames.size(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(frames[i].data, chunk(i)) << "chunk " << i;
    EXPECT_EQ(module->session("ls-1")->audioFrames, 20);
}

TEST_F(LiveSessionClientTest, StalledLinkDropsChunksBeyondOneSecond) {
    goLive();
    // A burst the socket cannot write out in between: what Qt holds unsent stays near one second
    // of audio (64,000 bytes), and the chunks that do go out are the first ones, in order.
    for (int i = 0; i < 50; ++i) client->sendAudio(chunk(i));
    syncWithService();
    const auto frames = liveFrames(true);
    ASSERT_GE(frames.size(), 1);
    EXPECT_LE(frames.size(), 64'000 / 9'600 + 1);
    for (int i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].data, chunk(i)) << "chunk " << i;
}

TEST_F(LiveSessionClientTest, CoHostAndFollowSendNoAudio) {
    struct Row {
        const char* name;
        bool join, follow;
        QString role;
    };
    for (const Row& row : {Row{"join", true, false, "co_host"}, Row{"follow", false, true, "host"}}) {
        SCOPED_TRACE(row.name);
        client = makeClient();
        dev->clearLog();
        goLive(params(row.join, row.follow));
        EXPECT_EQ(client->role(), row.role);
        EXPECT_FALSE(client->isAudioGateOpen());
        for (int i = 0; i < 5; ++i) client->sendAudio(chunk(i));
        syncWithService();
        EXPECT_TRUE(liveFrames(true).isEmpty());

        const QJsonObject opening = row.join ? sent("join").first() : sent("start").first();
        const QSet<QString> keys = liveKeySet(opening);
        if (row.join) {
            EXPECT_EQ(keys, (QSet<QString>{"type", "event_id", "role", "device"}));
            EXPECT_EQ(opening.value("role").toString(), "co_host");
        } else {
            EXPECT_EQ(keys, (QSet<QString>{"type", "event_id", "language", "source", "host_device"}));
            EXPECT_EQ(opening.value("source").toString(), "recall");
        }
    }
}

TEST_F(LiveSessionClientTest, DropWithoutCloseFrameResumesTheSessionAndLogsNoToken) {
    LiveLogCapture log;
    goLive();
    const QString id = *client->sessionId();
    module->push({{"type", "live_transcript"}, {"result_id", "r1"}, {"text", "hello"}, {"start_ms", 1000}});
    ASSERT_TRUE(waitUntil([&] { return client->utterances().size() == 1; }));

    for (int drop = 1; drop <= 2; ++drop) {
        SCOPED_TRACE(drop);
        ASSERT_EQ(module->dropConnections(), 1);
        ASSERT_TRUE(waitForStatus(Status::reconnecting()));
        EXPECT_FALSE(client->isAudioGateOpen());
        EXPECT_EQ(client->reconnectAttempt(), 1);
        clock.advance(1200ms); // 0.8 s plus at most 0.4 s
        ASSERT_TRUE(waitForStatus(Status::live()));
        EXPECT_EQ(client->reconnectAttempt(), 0);
        const QJsonObject resume = sent("start").constLast();
        EXPECT_EQ(resume.value("session_id").toString(), id);
        EXPECT_TRUE(resume.value("resume").toBool());
    }
    // The replayed line is not doubled.
    ASSERT_EQ(client->utterances().size(), 1);
    EXPECT_EQ(client->utterances().first().text, "hello");
    EXPECT_EQ(module->session(id)->starts, 3);

    EXPECT_TRUE(log.lines().filter("socket dropped (closed 1006); reconnecting in").size() >= 2) << log.lines().join('\n').toStdString();
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(kLiveTestToken)) << line.toStdString();
}

TEST_F(LiveSessionClientTest, TwelveRefusedReconnectsFailThenRetryTriesOnce) {
    goLive();
    const int opened = connectionsOpened();
    dev->stop(); // the live socket drops and every reconnect is refused
    ASSERT_TRUE(waitForStatus(Status::reconnecting()));
    for (int attempt = 1; attempt <= 12; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(client->reconnectAttempt(), attempt);
        clock.advance(16s);
        ASSERT_TRUE(waitUntil([&] { return client->reconnectAttempt() == attempt + 1 || client->status().isFailed(); }));
    }
    EXPECT_EQ(client->status(), Status::failed("Lost connection to Pemmo."));
    EXPECT_TRUE(client->reconnectExhausted());
    EXPECT_FALSE(client->hasSocket());
    EXPECT_TRUE(waitUntil([&] { return clock.pendingSleeps() == 0; }));
    EXPECT_EQ(connectionsOpened(), opened);

    // A late report repeats the verdict and opens nothing.
    client->scheduleReconnect({1006, "late"});
    EXPECT_EQ(client->status(), Status::failed("Lost connection to Pemmo."));
    EXPECT_FALSE(client->hasSocket());

    // One single try: its failure gives up again at once.
    ASSERT_TRUE(client->retry(false));
    EXPECT_EQ(client->status(), Status::reconnecting());
    ASSERT_TRUE(waitForStatus(Status::failed("Lost connection to Pemmo.")));
    EXPECT_TRUE(waitUntil([&] { return clock.pendingSleeps() == 0; }));
}

TEST_F(LiveSessionClientTest, SignedOutEndsWithoutReconnect) {
    // No token: nothing opens.
    token.reset();
    open();
    EXPECT_EQ(client->status(), Status::failed("Signed out"));
    EXPECT_FALSE(client->hasSocket());
    EXPECT_EQ(connectionsOpened(), 0);

    // A token the service refuses: close 4001.
    token = QStringLiteral("stale");
    open();
    ASSERT_TRUE(waitForStatus(Status::failed("Signed out")));
    EXPECT_FALSE(client->hasSocket());
    EXPECT_FALSE(client->retry(true));
    clock.advance(30s);
    EXPECT_EQ(connectionsOpened(), 1);
    EXPECT_EQ(module->refusedConnections(), 1);
}

TEST_F(LiveSessionClientTest, CloseFromTheServiceReconnectsWithItsCode) {
    LiveLogCapture log;
    goLive();
    module->closeConnections(1000); // a normal close from the service counts as a drop
    ASSERT_TRUE(waitForStatus(Status::reconnecting()));
    EXPECT_TRUE(log.lines().filter("socket dropped (closed 1000)").size() == 1) << log.lines().join('\n').toStdString();
}

TEST_F(LiveSessionClientTest, ReplacedSocketChangesNothing) {
    LiveLogCapture log;
    goLive();
    const int opened = connectionsOpened();
    client->connect(); // the live socket is closed with 1001 and replaced
    ASSERT_TRUE(waitForStatus(Status::live()));
    ASSERT_TRUE(waitUntil([&] { return dev->connections(LiveSessionClient::path).size() == 1; }));
    EXPECT_EQ(connectionsOpened(), opened + 1);
    EXPECT_EQ(client->reconnectAttempt(), 0);
    EXPECT_TRUE(log.lines().filter("socket dropped").isEmpty()) << log.lines().join('\n').toStdString();
    client->sendAudio(chunk(1));
    ASSERT_TRUE(waitUntil([&] { return liveFrames(true).size() == 1; }));
}

TEST_F(LiveSessionClientTest, PingsEvery25Seconds) {
    goLive();
    clock.advance(24s);
    syncWithService();
    EXPECT_EQ(sent("ping").size(), 0);
    clock.advance(1s);
    ASSERT_TRUE(waitForSent("ping", 1));
    clock.advance(25s);
    ASSERT_TRUE(waitForSent("ping", 2));
}

TEST_F(LiveSessionClientTest, StopEndsWithTheServicesAnswerOrAfter25Seconds) {
    enum class Answer { after2s, silent, dropped };
    for (Answer answer : {Answer::after2s, Answer::silent, Answer::dropped}) {
        SCOPED_TRACE(int(answer));
        client = makeClient();
        module->stopDelay.reset();
        goLive();
        dev::ChannelConnection* connection = dev.waitForConnection(LiveSessionClient::path, 1);
        ASSERT_NE(connection, nullptr);
        std::optional<int> peerClose;
        QObject::connect(connection, &dev::ChannelConnection::closed, connection,
                         [&, connection] { peerClose = connection->peerCloseCode(); });
        const int opened = connectionsOpened();
        const int stopsBefore = int(sent("stop").size());

        LiveStopRun run(*client);
        EXPECT_EQ(client->status(), Status::stopping());
        ASSERT_TRUE(waitForSent("stop", stopsBefore + 1));
        client->sendAudio(chunk(1)); // no audio while stopping

        switch (answer) {
        case Answer::after2s:
            clock.advance(2s);
            EXPECT_FALSE(*run.done);
            module->push({{"type", "live_session_ended"}});
            ASSERT_TRUE(waitUntil([&] { return *run.done; }));
            ASSERT_TRUE(waitUntil([&] { return peerClose.has_value(); }));
            EXPECT_EQ(*peerClose, 1000);
            break;
        case Answer::silent:
            clock.advance(24'900ms);
            EXPECT_FALSE(*run.done);
            EXPECT_EQ(client->status(), Status::stopping());
            clock.advance(100ms);
            ASSERT_TRUE(waitUntil([&] { return *run.done; }));
            break;
        case Answer::dropped:
            module->dropConnections();
            ASSERT_TRUE(waitUntil([&] { return *run.done; }));
            break;
        }
        EXPECT_EQ(client->status(), Status::ended());
        EXPECT_FALSE(client->hasSocket());
        clock.advance(30s);
        EXPECT_EQ(connectionsOpened(), opened) << "no reconnect after a stop";
        EXPECT_TRUE(liveFrames(true).isEmpty());
        dev->clearLog();
    }
}

TEST_F(LiveSessionClientTest, StopWhileReconnectingEndsAtOnceAndCancelsTheReconnect) {
    goLive();
    const int opened = connectionsOpened();
    module->dropConnections();
    ASSERT_TRUE(waitForStatus(Status::reconnecting()));
    LiveStopRun run(*client);
    EXPECT_TRUE(*run.done);
    EXPECT_EQ(client->status(), Status::ended());
    EXPECT_FALSE(client->hasSocket());
    clock.advance(30s);
    EXPECT_EQ(connectionsOpened(), opened) << "the armed reconnect must not resume the stopped session";
    EXPECT_EQ(client->status(), Status::ended());
}

TEST_F(LiveSessionClientTest, AStopStillWaitingWhenTheClientGoesReturnsAfterTheDestruction) {
    module->stopDelay.reset(); // the service never answers
    goLive();
    const int stopsBefore = int(sent("stop").size());
    LiveStopRun run(*client);
    ASSERT_TRUE(waitForSent("stop", stopsBefore + 1));
    // The caller is often the client's owner, going with it: it must not go on inside the
    // destruction, while its own members are half gone.
    client.reset();
    EXPECT_FALSE(*run.done);
    ASSERT_TRUE(flushPosted());
    EXPECT_TRUE(*run.done);
}

TEST_F(LiveSessionClientTest, StopWhenIdleSendsNothing) {
    LiveStopRun run(*client);
    EXPECT_TRUE(*run.done);
    EXPECT_EQ(client->status(), Status::ended());
    EXPECT_EQ(connectionsOpened(), 0);
}

TEST_F(LiveSessionClientTest, RawFramesFromTheService) {
    goLive();
    module->pushText("not json {");
    module->pushBinary(R"({"type":"live_transcript","result_id":"b1","text":"binary"})");
    ASSERT_TRUE(waitUntil([&] { return client->utterances().size() == 1; }));
    EXPECT_EQ(client->utterances().first().text, "binary");
    EXPECT_EQ(client->status(), Status::live());

    // Over 8 MiB: the receive fails, which counts as a drop.
    module->pushOversized(LiveSessionClient::maxMessageSize + 16);
    ASSERT_TRUE(waitForStatus(Status::reconnecting()));
}

TEST_F(LiveSessionClientTest, OpeningThatNeverCompletesTimesOutAfter60Seconds) {
    // A listener that accepts TCP but never answers the handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Environment environment = Environment::development();
    environment.wsBase = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()));
    LiveSessionClient stalled(environment, [this] { return token; }, clock);
    stalled.setParams(params());
    stalled.connect();
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    clock.advance(59s);
    EXPECT_EQ(stalled.status(), Status::connecting());
    clock.advance(1s);
    EXPECT_EQ(stalled.status(), Status::reconnecting());
}

} // namespace
} // namespace pemmo::test
