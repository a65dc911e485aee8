// The realtime socket against the development service's channels, with a manual clock for pings,
// reconnect delays and the open time-out.
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <deque>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Realtime.h"
#include "foundation/RealtimeSocket.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;
using dev::RealtimeChannels;
using Result = SessionRefreshResult;

namespace {

const QString kChat = QStringLiteral("/ws/user-chat");
constexpr auto kPing = RealtimeSocket::pingInterval;
constexpr auto kOpenTimeout = RealtimeSocket::openTimeout;

Environment environmentWith(const QUrl& wsBase) {
    Environment environment = Environment::development();
    environment.wsBase = wsBase;
    return environment;
}

// A loopback port on which nothing listens, kept ours until `release()`: a socket bound to it
// without listening makes every connection to it refused, and the kernel hands a bound port to no
// other program's outgoing connection. A port only probed and closed was taken meanwhile by
// another test program running beside this one, and the service could not listen on it later.
class DeadPort {
public:
    DeadPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port to hold");
        port_ = ntohs(address.sin_port);
    }
    ~DeadPort() { release(); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;

    quint16 port() const { return port_; }
    // Frees the port for whoever listens on it next (the service a test starts there).
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

class RealtimeSocketTest : public ::testing::Test {
protected:
    dev::DevServiceTestHarness dev;
    test::ManualClock clock;

    std::optional<QString> token = QStringLiteral("token-1");
    // What the refreshes give, in order (then Valid). A Valid refresh puts `nextToken` in place.
    std::deque<Result> refreshResults;
    QString nextToken = QStringLiteral("token-2");
    // When set, a refresh waits for it before it answers.
    std::shared_ptr<AsyncEvent> refreshGate;
    int refreshes = 0;

    int opens = 0;
    std::vector<JSONValue> frames;
    std::vector<RealtimeDeath> deaths;
    std::unique_ptr<RealtimeSocket> socket;

    RealtimeChannels& channels() { return *RealtimeChannels::of(dev.service()); }

    void SetUp() override {
        channels().acceptedToken = QStringLiteral("token-1");
        // These tests count every frame: the chat channel's greeting would be one more.
        channels().userChatReady = false;
    }
    // Cancelled sleeps resume through the event loop: let them finish while the clock exists.
    void TearDown() override {
        socket.reset();
        settle();
    }

    QCoro::Task<Result> refresh() {
        ++refreshes;
        if (auto gate = refreshGate) co_await *gate;
        Result result = Result::Valid;
        if (!refreshResults.empty()) {
            result = refreshResults.front();
            refreshResults.pop_front();
        }
        if (result == Result::Valid) token = nextToken;
        co_return result;
    }

    RealtimeSocket& make(const QUrl& wsBase = {}, const QString& path = kChat) {
        socket = std::make_unique<RealtimeSocket>(
            path, environmentWith(wsBase.isEmpty() ? dev.wsBase() : wsBase), [this] { return token; },
            [this] { return refresh(); }, clock);
        socket->onOpen = [this] { ++opens; };
        socket->onFrame = [this](const JSONValue& frame) { frames.push_back(frame); };
        socket->onDead = [this](RealtimeDeath death) { deaths.push_back(death); };
        return *socket;
    }

    bool waitOpens(int n) { return test::waitUntil([&] { return opens >= n && socket->isOpen(); }); }
    bool waitFrames(std::size_t n) { return test::waitUntil([&] { return frames.size() >= n; }); }
    int connectionCount() { return int(dev->channelLog().size()); }
    QString lastToken() { return dev->channelLog().last().query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded); }

    // The reconnect and refresh waits the socket asked for (ping and open time-out sleeps left out).
    std::vector<std::chrono::milliseconds> backoffSleeps() const {
        std::vector<std::chrono::milliseconds> result;
        for (auto d : clock.requestedSleeps())
            if (d != kPing && d != kOpenTimeout) result.push_back(d);
        return result;
    }
    bool waitBackoffSleeps(std::size_t n) { return test::waitUntil([&] { return backoffSleeps().size() >= n; }); }
    // Lets queued cancellations land so the clock forgets cancelled sleeps.
    void settle() { ASSERT_TRUE(test::flushPosted()); }
    // A frame sent after everything before it, to order checks on the service's side.
    void roundTrip() {
        const int before = int(dev->frames(kChat).size());
        socket->send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("marker")}}));
        ASSERT_TRUE(dev.waitForFrame(kChat, before + 1));
    }
    int pingsSent() {
        int n = 0;
        for (const auto& f : dev->frames(kChat)) n += f.text() == QStringLiteral("{\"type\":\"ping\"}");
        return n;
    }
};

TEST_F(RealtimeSocketTest, OpensWithTheTokenInTheQueryAndTheClientsUserAgent) {
    const QString awkward = QStringLiteral("a+b&c=d/e f%é");
    token = awkward;
    channels().acceptedToken = awkward;
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    const dev::ChannelRecord record = dev->channelLog().first();
    EXPECT_EQ(record.path, kChat);
    EXPECT_EQ(lastToken(), awkward);
    EXPECT_EQ(record.query.queryItems().size(), 1);
    EXPECT_EQ(QString::fromUtf8(dev::headerValue(record.headers, "User-Agent")), userAgent());
    EXPECT_TRUE(deaths.empty());
}

TEST_F(RealtimeSocketTest, TheServiceHonoursTheTokensOfItsSignIn) {
    channels().acceptedToken.reset();
    token = dev::AuthModule::of(dev.service())->issueAccessToken();
    make().connect();
    ASSERT_TRUE(waitOpens(1));

    // The service revokes the session: the next connection is refused and so is the refresh.
    dev::AuthModule::of(dev.service())->revokeAllTokens();
    refreshResults = {Result::Rejected};
    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    clock.advance(backoffSleeps()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !deaths.empty(); }));
    EXPECT_EQ(deaths, std::vector{RealtimeDeath::Unauthorized});
    EXPECT_TRUE(channels().closedConnections().last().refused);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RealtimeSocketTest, DeliversJsonFramesAndDropsTextPongsAndNonJson) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().pushText(kChat, QStringLiteral("{\"type\":\"pong\"}"));
    channels().pushBinary(kChat, "{\"type\":\"pong\"}");
    channels().pushText(kChat, QStringLiteral("not json {"));
    channels().pushText(kChat, QStringLiteral("42"));
    channels().push(kChat, QJsonObject{{QStringLiteral("type"), QStringLiteral("presence")}});
    ASSERT_TRUE(waitFrames(3));
    settle();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], JSONValue::object({{QStringLiteral("type"), QStringLiteral("pong")}})); // binary
    EXPECT_EQ(frames[1], JSONValue(42));
    EXPECT_EQ(frames[2], JSONValue::object({{QStringLiteral("type"), QStringLiteral("presence")}}));
    EXPECT_TRUE(socket->isOpen());
}

TEST_F(RealtimeSocketTest, AcceptsMessagesUpToFourMebibytesAndReconnectsAfterALargerOne) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().pushOversized(kChat, qint64(RealtimeSocket::maxMessageSize));
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(frames[0].stringValue()->size(), qsizetype(RealtimeSocket::maxMessageSize - 2));

    channels().pushOversized(kChat, qint64(RealtimeSocket::maxMessageSize) + 1);
    ASSERT_TRUE(waitBackoffSleeps(1));
    EXPECT_FALSE(socket->isOpen());
    EXPECT_EQ(frames.size(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return !channels().closedConnections().isEmpty(); }));
    EXPECT_EQ(channels().closedConnections().first().peerCloseCode, 1009);
    clock.advance(backoffSleeps().back());
    EXPECT_TRUE(waitOpens(2));
}

TEST_F(RealtimeSocketTest, SendsCompactJsonOnlyWhileOpen) {
    make();
    socket->send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("early")}}));
    socket->connect();
    socket->send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("before-open")}}));
    ASSERT_TRUE(waitOpens(1));
    socket->send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("huddle_decline")},
                                    {QStringLiteral("huddle_id"), QStringLiteral("h 1")}}));
    socket->send(JSONValue(3)); // not an object: dropped
    socket->send(JSONValue::object({{QStringLiteral("n"), 1}}));
    ASSERT_TRUE(dev.waitForFrame(kChat, 2));
    const auto received = dev->frames(kChat);
    ASSERT_EQ(received.size(), 2);
    EXPECT_FALSE(received[0].binary);
    EXPECT_FALSE(received[0].text().contains(u' ') && !received[0].text().contains(u"h 1"));
    EXPECT_EQ(received[0].json(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_decline")},
                                               {QStringLiteral("huddle_id"), QStringLiteral("h 1")}}));
    EXPECT_EQ(received[1].text(), QStringLiteral("{\"n\":1}"));

    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    socket->send(JSONValue::object({{QStringLiteral("type"), QStringLiteral("after-failure")}}));
    settle();
    EXPECT_EQ(dev->frames(kChat).size(), 2);
}

TEST_F(RealtimeSocketTest, PingsEveryTwentyFiveSecondsWhileOpen) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    clock.advance(kPing - 1ms);
    roundTrip();
    EXPECT_EQ(pingsSent(), 0);
    clock.advance(1ms);
    roundTrip();
    EXPECT_EQ(pingsSent(), 1);
    clock.advance(kPing);
    clock.advance(kPing);
    roundTrip();
    EXPECT_EQ(pingsSent(), 3);
    EXPECT_EQ(channels().pingsReceived(kChat), 3);
    settle();
    EXPECT_TRUE(frames.empty()); // the service's text pongs never reach the client

    // No pings while the socket waits to reconnect, and the new connection's first ping comes 25 s
    // after its own open.
    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    const auto wait = backoffSleeps().back();
    clock.advance(wait);
    ASSERT_TRUE(waitOpens(2));
    EXPECT_EQ(channels().pingsReceived(kChat), 3);
    clock.advance(kPing - 1ms);
    roundTrip();
    EXPECT_EQ(pingsSent(), 3);
    clock.advance(1ms);
    roundTrip();
    EXPECT_EQ(pingsSent(), 4);
}

TEST_F(RealtimeSocketTest, ReconnectDelaysFollowTheBackoffAndAnOpenResetsThem) {
    DeadPort dead;
    const quint16 port = dead.port();
    QUrl base(QStringLiteral("ws://127.0.0.1"));
    base.setPort(port);
    make(base).connect();

    // Three failures in a row without an open: about 0.8, 1.36 and 2.31 s, each plus up to 0.4 s.
    const double expected[] = {0.8, 1.36, 2.312};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitBackoffSleeps(i + 1)) << i;
        const double seconds = backoffSleeps()[i].count() / 1000.0;
        EXPECT_GE(seconds, expected[i] - 0.001) << i;
        EXPECT_LE(seconds, expected[i] + 0.401) << i;
        EXPECT_EQ(socket->attempt(), qint64(i + 1));
        if (i < 2) clock.advance(backoffSleeps()[i]);
    }
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(opens, 0);

    // The service comes up on that port: the next attempt opens, and the next failure waits about
    // 0.8 s again.
    dev::DevServiceOptions options;
    options.wsPort = port;
    dead.release();
    dev::DevServiceTestHarness later(options);
    RealtimeChannels::of(later.service())->acceptedToken = QStringLiteral("token-1");
    clock.advance(backoffSleeps()[2]);
    ASSERT_TRUE(waitOpens(1));
    EXPECT_EQ(socket->attempt(), 0);
    RealtimeChannels::of(later.service())->dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(4));
    EXPECT_GE(backoffSleeps()[3], 800ms);
    EXPECT_LE(backoffSleeps()[3], 1201ms);
}

TEST_F(RealtimeSocketTest, CloseWithCode4001RefreshesOnceAndReconnectsAtOnce) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().acceptedToken = QStringLiteral("token-2");
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(waitOpens(2));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(lastToken(), QStringLiteral("token-2"));
    EXPECT_TRUE(backoffSleeps().empty()); // no delay before the refresh or the reconnect
    EXPECT_TRUE(deaths.empty());

    // Refused again right after the refresh: the session is not accepted; the channel ends.
    channels().acceptedToken = QStringLiteral("nobody");
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !deaths.empty(); }));
    settle();
    EXPECT_EQ(deaths, std::vector{RealtimeDeath::Unauthorized});
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(socket->isWanted());
    EXPECT_FALSE(socket->isOpen());
    EXPECT_EQ(clock.pendingSleeps(), 0);
    const int connections = connectionCount();
    clock.advance(10min);
    settle();
    EXPECT_EQ(connectionCount(), connections);
    EXPECT_EQ(deaths.size(), 1u);

    // connect() wants the channel again and earns a refresh of its own; as no connection has
    // stayed open since the last refusals, that refresh waits for the backoff first.
    channels().acceptedToken = QStringLiteral("token-3");
    nextToken = QStringLiteral("token-3");
    socket->connect();
    ASSERT_TRUE(waitBackoffSleeps(1));
    EXPECT_EQ(refreshes, 1);
    clock.advance(backoffSleeps()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return refreshes == 2; }));
    EXPECT_TRUE(waitOpens(4));
    EXPECT_EQ(lastToken(), QStringLiteral("token-3"));
    EXPECT_EQ(deaths.size(), 1u);
}

TEST_F(RealtimeSocketTest, AConnectionThatStayedOpenEarnsAFreshRefresh) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().acceptedToken = QStringLiteral("token-2");
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(waitOpens(2));

    // Hours later the token expires again: that is a new refresh, not a refused session.
    clock.advance(kPing);
    clock.advance(1h);
    nextToken = QStringLiteral("token-3");
    channels().acceptedToken = QStringLiteral("token-3");
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(waitOpens(3));
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(lastToken(), QStringLiteral("token-3"));
}

TEST_F(RealtimeSocketTest, ARejectedRefreshEndsTheChannelOnce) {
    refreshResults = {Result::Rejected};
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(test::waitUntil([&] { return !deaths.empty(); }));
    clock.advance(10min);
    settle();
    EXPECT_EQ(deaths, std::vector{RealtimeDeath::Unauthorized});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(connectionCount(), 1);
    EXPECT_FALSE(socket->isWanted());
}

TEST_F(RealtimeSocketTest, ATemporaryRefreshFailureKeepsTheSessionAndRetriesWithTheBackoff) {
    refreshResults = {Result::Unavailable, Result::Unavailable, Result::Valid};
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().acceptedToken = QStringLiteral("token-2");
    channels().closeConnections(kChat, 4001);

    // The close itself counted as attempt 0; the retries wait about 1.36 and 2.31 s.
    ASSERT_TRUE(waitBackoffSleeps(1));
    EXPECT_EQ(refreshes, 1);
    EXPECT_GE(backoffSleeps()[0], 1360ms);
    EXPECT_LE(backoffSleeps()[0], 1761ms);
    clock.advance(backoffSleeps()[0] - 1ms);
    EXPECT_EQ(refreshes, 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitBackoffSleeps(2));
    EXPECT_EQ(refreshes, 2);
    EXPECT_GE(backoffSleeps()[1], 2312ms);
    EXPECT_LE(backoffSleeps()[1], 2713ms);
    clock.advance(backoffSleeps()[1]);
    ASSERT_TRUE(waitOpens(2));
    EXPECT_EQ(refreshes, 3);
    EXPECT_TRUE(deaths.empty());
    EXPECT_TRUE(socket->isWanted());
    EXPECT_EQ(lastToken(), QStringLiteral("token-2"));
}

TEST_F(RealtimeSocketTest, AServiceThatRefusesEveryConnectionIsNotHammered) {
    // The owner wants the channel back each time it dies; the service refuses every token.
    channels().acceptedToken = QStringLiteral("nobody");
    make();
    socket->onDead = [this](RealtimeDeath death) {
        deaths.push_back(death);
        socket->connect();
    };
    socket->connect();
    // First cycle: one refresh at once, then the refused reconnect ends it.
    ASSERT_TRUE(test::waitUntil([&] { return deaths.size() == 1; }));
    EXPECT_EQ(refreshes, 1);

    // Every later refresh waits for a growing delay first.
    std::chrono::milliseconds previous{0};
    for (int cycle = 2; cycle <= 4; ++cycle) {
        ASSERT_TRUE(waitBackoffSleeps(std::size_t(cycle - 1))) << cycle;
        settle();
        EXPECT_EQ(refreshes, cycle - 1) << cycle;
        const auto wait = backoffSleeps().back();
        EXPECT_GT(wait, previous) << cycle;
        EXPECT_GE(wait, 800ms) << cycle;
        previous = wait;
        clock.advance(wait);
        ASSERT_TRUE(test::waitUntil([&] { return int(deaths.size()) == cycle; })) << cycle;
        EXPECT_EQ(refreshes, cycle) << cycle;
    }
    socket->stop();
}

TEST_F(RealtimeSocketTest, WithoutATokenTheChannelReportsSignedOutAndStaysQuiet) {
    token.reset();
    make().connect();
    EXPECT_EQ(deaths, std::vector{RealtimeDeath::SignedOut});
    EXPECT_TRUE(socket->isWanted());
    settle();
    EXPECT_EQ(connectionCount(), 0);
    EXPECT_EQ(clock.pendingSleeps(), 0);

    token = QStringLiteral("token-1");
    socket->connect();
    ASSERT_TRUE(waitOpens(1));

    // Signed out by the time of a reconnect: reported once, nothing retried.
    token.reset();
    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    clock.advance(backoffSleeps()[0]);
    EXPECT_EQ(deaths.size(), 2u);
    EXPECT_EQ(deaths.back(), RealtimeDeath::SignedOut);
    clock.advance(10min);
    settle();
    EXPECT_EQ(connectionCount(), 1);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST_F(RealtimeSocketTest, StopClosesWithGoingAwayAndEndsEveryTimer) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    socket->stop();
    EXPECT_FALSE(socket->isOpen());
    ASSERT_TRUE(test::waitUntil([&] { return !channels().closedConnections().isEmpty(); }));
    EXPECT_EQ(channels().closedConnections().first().peerCloseCode, 1001);
    settle();
    EXPECT_EQ(clock.pendingSleeps(), 0);

    // Stopped while waiting to reconnect: nothing reconnects and nothing fires.
    socket->connect();
    ASSERT_TRUE(waitOpens(2));
    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    socket->stop();
    settle();
    EXPECT_EQ(clock.pendingSleeps(), 0);
    const int connections = connectionCount();
    clock.advance(1h);
    settle();
    EXPECT_EQ(connectionCount(), connections);
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(pingsSent(), 0);
}

TEST_F(RealtimeSocketTest, StopDuringARefresh) {
    refreshGate = std::make_shared<AsyncEvent>();
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().acceptedToken = QStringLiteral("token-2");
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(test::waitUntil([&] { return refreshes == 1; }));
    socket->stop();
    refreshGate->set();
    settle();
    EXPECT_EQ(connectionCount(), 1); // a successful refresh reconnects nothing after stop()
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(clock.pendingSleeps(), 0);

    // A rejected refresh still reports the end of the session.
    refreshGate = std::make_shared<AsyncEvent>();
    refreshResults = {Result::Rejected};
    socket->connect();
    ASSERT_TRUE(waitOpens(2));
    clock.advance(kPing); // a connection that stayed open: its 4001 is refreshed at once
    channels().closeConnections(kChat, 4001);
    ASSERT_TRUE(test::waitUntil([&] { return refreshes == 2; }));
    socket->stop();
    refreshGate->set();
    settle();
    EXPECT_EQ(deaths, std::vector{RealtimeDeath::Unauthorized});
    EXPECT_EQ(connectionCount(), 2);
}

TEST_F(RealtimeSocketTest, ASecondConnectReplacesTheConnection) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    socket->connect();
    ASSERT_TRUE(waitOpens(2));
    ASSERT_TRUE(test::waitUntil([&] { return !channels().closedConnections().isEmpty(); }));
    EXPECT_EQ(channels().closedConnections().first().peerCloseCode, 1001);
    EXPECT_EQ(channels().openConnections(kChat).size(), 1);
    // The old connection's end is not a failure of the new one.
    settle();
    EXPECT_TRUE(backoffSleeps().empty());
    EXPECT_TRUE(socket->isOpen());
}

TEST_F(RealtimeSocketTest, AHandshakeThatNeverCompletesTimesOut) {
    QTcpServer silent; // accepts the connection and never answers the upgrade
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QUrl base(QStringLiteral("ws://127.0.0.1"));
    base.setPort(silent.serverPort());
    make(base).connect();
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
    settle();
    EXPECT_TRUE(backoffSleeps().empty());
    clock.advance(kOpenTimeout);
    ASSERT_TRUE(waitBackoffSleeps(1));
    EXPECT_EQ(socket->attempt(), 1);
    EXPECT_FALSE(socket->isOpen());
}

TEST_F(RealtimeSocketTest, NoLogLineCarriesTheToken) {
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        lines.append(text);
    });
    token = QStringLiteral("s3cr3t-token");
    channels().acceptedToken = QStringLiteral("s3cr3t-token");
    make().connect();
    const bool opened = waitOpens(1);
    channels().dropConnections(kChat);
    waitBackoffSleeps(1);
    nextToken = QStringLiteral("s3cr3t-next");
    clock.advance(backoffSleeps().back());
    waitOpens(2);
    channels().closeConnections(kChat, 4001);
    test::waitUntil([&] { return refreshes == 1 && connectionCount() == 3; });
    socket->stop();
    settle();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(opened);
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u"s3cr3t")) << line.toStdString();
        EXPECT_FALSE(line.contains(u"token=")) << line.toStdString();
    }
}

TEST_F(RealtimeSocketTest, DestroyingTheSocketLeavesNothingBehind) {
    make().connect();
    ASSERT_TRUE(waitOpens(1));
    channels().dropConnections(kChat);
    ASSERT_TRUE(waitBackoffSleeps(1));
    socket.reset();
    settle();
    EXPECT_EQ(clock.pendingSleeps(), 0);
    clock.advance(1h);
    settle();
    EXPECT_EQ(connectionCount(), 1);
}

} // namespace
