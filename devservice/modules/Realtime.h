#pragma once
// The realtime channels of the development service: "/ws/user-chat", "/ws/calendar" and
// "/ws/session". A connection carries the access token in its query ("?token=..."); without a
// token, or with one the service does not accept, the channel opens and at once closes with 4001,
// as the hosted service does. The tokens accepted are those the sign-in module issued and still
// honours (any non-empty token when that module is absent), or the one a test names. Text pings
// ({"type":"ping"}) are answered with {"type":"pong"}.
//
// On "/ws/user-chat" the service says {"type": "ready"} as soon as a connection is accepted, keeps
// the "status" and "huddle_decline" frames it receives, and answers a "status" frame with
// "status_updated" carrying the members it changed. POST "/dev/push/user-chat" with a JSON object
// pushes that frame to every open user-chat connection (so a person can make the running
// application show a notification) and answers {"delivered": n}.
//
// Tests reach the module through RealtimeChannels::of(service) to push frames and to strike the
// open connections of a channel with faults: a close with a given code, a drop without a close
// frame, silence towards pings, frames that are not JSON and frames beyond a client's size limit.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo::dev {

class DevService;
class ChannelConnection;

class RealtimeChannels : public QObject {
    Q_OBJECT
public:
    // The channels' paths.
    static const QStringList& paths();
    static constexpr int kUnauthorizedCloseCode = 4001;
    static inline const QString userChatPath = QStringLiteral("/ws/user-chat");

    explicit RealtimeChannels(DevService& service);
    // The module of a service that registered it; null otherwise.
    static RealtimeChannels* of(DevService& service);

    // ---- Behaviour a test can change.
    // When set, only this token is accepted (in place of the sign-in module's tokens).
    std::optional<QString> acceptedToken;
    // Answer text pings with a pong (false: the service stays silent, as a stalled peer would).
    bool answerPings = true;
    // Say "ready" when a user-chat connection is accepted.
    bool userChatReady = true;

    // ---- Faults and pushes on the connections of `path` that are open now (every realtime channel
    // when `path` is empty). Each returns the number of connections it reached.
    int push(const QString& path, const QJsonObject& frame);
    int pushText(const QString& path, const QString& text);
    int pushBinary(const QString& path, const QByteArray& data);
    // One text frame holding a JSON string of `bytes` bytes in all.
    int pushOversized(const QString& path, qint64 bytes);
    int closeConnections(const QString& path, int code, const QString& reason = {});
    int dropConnections(const QString& path);

    // ---- Inspection.
    struct Closed {
        quint64 connectionId = 0;
        QString path;
        int peerCloseCode = 0; // what the client's close frame said (1006: no close frame)
        bool refused = false;  // closed by the service with 4001 for its token
    };
    const QList<Closed>& closedConnections() const { return closed_; }
    // Open, accepted connections of `path` (empty: all realtime channels), oldest first.
    QList<ChannelConnection*> openConnections(const QString& path = {}) const;
    int pingsReceived(const QString& path = {}) const;
    // The "status" and "huddle_decline" frames received on "/ws/user-chat", in order.
    const QList<QJsonObject>& userChatFrames() const { return userChatFrames_; }

Q_SIGNALS:
    void connectionClosed(quint64 connectionId);
    void userChatFrameReceived(const QJsonObject& frame);

private:
    void accept(ChannelConnection& connection);
    bool accepts(const QString& token) const;
    void receiveUserChat(ChannelConnection& connection, const QJsonObject& frame);
    QList<QJsonObject> userChatFrames_;
    DevService& service_;
    QList<Closed> closed_;
    QList<quint64> refusedIds_;
    QHash<QString, int> pings_;
};

void registerRealtime(DevService& service);

} // namespace pemmo::dev
