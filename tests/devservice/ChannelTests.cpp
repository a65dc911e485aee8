// WebSocket channels: the handler's view of a connection, recorded frames, closes and drops, and
// socket faults, against a real QWebSocket client.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QWebSocket>

#include "devservice/DevServiceTestHarness.h"
#include "support/TestSupport.h"

using namespace pemmo::dev;
using pemmo::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Without the feature modules: these tests bring their own channels.
DevServiceOptions bare() {
    DevServiceOptions options;
    options.registerModules = false;
    return options;
}

// A client socket that remembers what it received and how it ended.
struct Client {
    QWebSocket socket;
    QStringList texts;
    bool disconnected = false;
    std::optional<QAbstractSocket::SocketError> error;

    explicit Client(const QUrl& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) { texts.append(t); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { disconnected = true; });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [this](QAbstractSocket::SocketError e) { error = e; });
        socket.open(url);
    }
    bool waitOpen() {
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || disconnected; })
            && socket.state() == QAbstractSocket::ConnectedState;
    }
    bool waitClosed() { return waitUntil([this] { return disconnected; }); }
    // How the connection ended: the close frame's code, or "dropped" when the connection went
    // without one.
    QString ending() const {
        if (error == QAbstractSocket::RemoteHostClosedError) return QStringLiteral("dropped");
        return QString::number(socket.closeCode());
    }
};

} // namespace

TEST(DevServiceChannels, HandlersSeeTheQueryAndEveryFrameIsRecorded) {
    DevServiceTestHarness dev(bare());
    int opened = 0;
    dev->channel("/ws/user-chat", [&](ChannelConnection& connection) {
        ++opened;
        EXPECT_EQ(connection.queryItem("token"), "tok en");
        connection.onText = [&connection](const QString& text) { connection.sendText("echo:" + text); };
        connection.sendJson(QJsonObject{{"type", "hello"}});
    });

    Client client(dev.wsUrl("/ws/user-chat?token=tok%20en"));
    ASSERT_TRUE(client.waitOpen());
    client.socket.sendTextMessage(R"({"type":"ping"})");
    client.socket.sendBinaryMessage(QByteArray("\x00\x01", 2));
    ASSERT_TRUE(waitUntil([&] { return client.texts.size() == 2; }));
    EXPECT_EQ(client.texts.at(0), R"({"type":"hello"})");
    EXPECT_EQ(client.texts.at(1), R"(echo:{"type":"ping"})");
    EXPECT_EQ(opened, 1);

    const auto text = dev.waitForFrame("/ws/user-chat", 1);
    const auto binary = dev.waitForFrame("/ws/user-chat", 2);
    ASSERT_TRUE(text && binary);
    EXPECT_FALSE(text->binary);
    EXPECT_EQ(text->json(), QJsonObject({{"type", "ping"}}));
    EXPECT_TRUE(binary->binary);
    EXPECT_EQ(binary->data, QByteArray("\x00\x01", 2));
    EXPECT_EQ(text->connectionId, binary->connectionId);

    ASSERT_EQ(dev->channelLog().size(), 1);
    EXPECT_EQ(dev->channelLog().at(0).path, "/ws/user-chat");
    EXPECT_EQ(dev->channelLog().at(0).query.queryItemValue("token", QUrl::FullyDecoded), "tok en");
    EXPECT_EQ(pemmo::test::runTask(dev->awaitChannel("/ws/user-chat")).connectionId, text->connectionId);
}

TEST(DevServiceChannels, TheServiceClosesWithACodeOrDropsWithoutOne) {
    struct Case {
        const char* name;
        std::function<void(ChannelConnection&)> end;
        QString expected;
    };
    const QList<Case> cases = {
        {"close 4001", [](ChannelConnection& c) { c.close(4001, "unauthorized"); }, "4001"},
        {"close normally", [](ChannelConnection& c) { c.close(); }, "1000"},
        {"drop", [](ChannelConnection& c) { c.drop(); }, "dropped"},
    };
    for (const Case& c : cases) {
        DevServiceTestHarness dev(bare());
        dev->channel("/ws/calendar", [](ChannelConnection&) {});
        Client client(dev.wsUrl("/ws/calendar"));
        ASSERT_TRUE(client.waitOpen()) << c.name;
        ChannelConnection* connection = dev.waitForConnection("/ws/calendar");
        ASSERT_NE(connection, nullptr) << c.name;
        c.end(*connection);
        ASSERT_TRUE(client.waitClosed()) << c.name;
        EXPECT_EQ(client.ending(), c.expected) << c.name;
        EXPECT_TRUE(waitUntil([&] { return dev->connections("/ws/calendar").isEmpty(); })) << c.name;
    }
}

TEST(DevServiceChannels, SocketFaultsStrikeOnOpenBeforeTheHandler) {
    struct Case {
        const char* name;
        Fault fault;
        QString expected;
    };
    const QList<Case> cases = {
        {"close", Fault::closeSocket(4001, "unauthorized"), "4001"},
        {"close later", Fault::closeSocket(4000).after(20ms), "4000"},
        {"drop", Fault::dropSocket(), "dropped"},
    };
    for (const Case& c : cases) {
        DevServiceTestHarness dev(bare());
        int handled = 0;
        dev->channel("/ws/session", [&](ChannelConnection&) { ++handled; });
        dev->injectChannelFault("/ws/session", c.fault);

        Client struck(dev.wsUrl("/ws/session"));
        ASSERT_TRUE(struck.waitClosed()) << c.name;
        EXPECT_EQ(struck.ending(), c.expected) << c.name;
        EXPECT_EQ(handled, 0) << c.name;

        Client next(dev.wsUrl("/ws/session"));
        ASSERT_TRUE(next.waitOpen()) << c.name;
        EXPECT_TRUE(waitUntil([&] { return handled == 1; })) << c.name;
        EXPECT_EQ(dev->channelLog().size(), 2) << c.name;
    }
}

TEST(DevServiceChannels, UnknownChannelsAreClosedAsPolicyViolations) {
    DevServiceTestHarness dev(bare());
    Client client(dev.wsUrl("/ws/nothing-here"));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.ending(), "1008");
}

TEST(DevServiceChannels, TheConnectionLearnsWhenTheClientCloses) {
    DevServiceTestHarness dev(bare());
    std::optional<int> peerCode;
    dev->channel("/ws/live-session/{id}", [&](ChannelConnection& connection) {
        EXPECT_EQ(connection.param("id"), "abc");
        connection.onClosed = [&peerCode, &connection] { peerCode = connection.peerCloseCode(); };
    });
    Client client(dev.wsUrl("/ws/live-session/abc"));
    ASSERT_TRUE(client.waitOpen());
    ASSERT_NE(dev.waitForConnection("/ws/live-session/{id}"), nullptr);
    client.socket.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(waitUntil([&] { return peerCode.has_value(); }));
    EXPECT_EQ(*peerCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    EXPECT_TRUE(dev->connections().isEmpty());
}
