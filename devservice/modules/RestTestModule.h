#pragma once
// Routes that exercise the REST client itself, under "/_test/":
//
//   * "/_test/echo", "/_test/echo/{a}", "/_test/echo/{a}/{b}": 200 with the request as JSON
//     ("method", "path", "encoded_path", "query", "headers" (lower-case names), "body").
//   * "/_test/protected": 200 {"ok": true} when the bearer token is `validToken`, else 401
//     {"detail": "Not authenticated."}.
//   POST "/_test/refresh": counts the call and, unless `refreshFails`, makes a new valid token
//     "token-<n>" and answers {"access_token": ...}; when it fails, 401.
//   * "/_test/stream/{name}": plays the stream script set under that name (404 without one): its
//     status and headers, its pieces with their delays, then its ending. With `requiresToken`, a
//     request without the valid token gets 401 instead.
//   GET "/_test/sse/awkward": an event stream cut in awkward places (inside multi-byte characters,
//     inside lines and between CR and LF, comment lines, other fields, a last event without its
//     blank line); awkwardFrames() is what a reader must make of it.
//
// Slow, dropped and truncated replies of the other routes come from the service's faults.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>

#include "devservice/HttpExchange.h"

namespace pemmo::dev {

class DevService;

class RestTestModule : public QObject {
    Q_OBJECT

public:
    struct Piece {
        QByteArray data;
        std::chrono::milliseconds after{}; // wait before this piece goes out
    };
    enum class Ending {
        Complete, // the body ends normally
        Drop,     // the connection is reset
        Stall,    // nothing more is sent until the client goes away
    };
    struct StreamScript {
        int status = 200;
        Headers headers{{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        QList<Piece> pieces;
        Ending ending = Ending::Complete;
        std::chrono::milliseconds endAfter{};
        Framing framing = Framing::Chunked;
        bool requiresToken = false;
    };

    explicit RestTestModule(DevService& service);
    // The module of a service that registered it; null otherwise.
    static RestTestModule* of(DevService& service);

    // ---- Behaviour a test can change.
    QString validToken = QStringLiteral("token-0");
    bool refreshFails = false;
    void setStream(const QString& name, StreamScript script);

    // ---- Inspection.
    int refreshCount() const { return refreshCount_; }
    // Clients of the named stream that went away before its reply finished.
    int disconnects(const QString& name) const { return disconnects_.value(name); }
    // Streams of that name begun (a 401 for a missing token counts too).
    int streamRequests(const QString& name) const { return streamRequests_.value(name); }

    // ---- Helpers.
    // `body` cut into pieces of the given sizes, used in turn and repeated until the body is
    // used up, each `gap` after the previous one.
    static QList<Piece> cut(const QByteArray& body, const QList<qsizetype>& sizes,
                            std::chrono::milliseconds gap = {});
    // The awkward event stream and the frames in it.
    static QByteArray awkwardBody();
    static QList<Piece> awkwardPieces(std::chrono::milliseconds gap = std::chrono::milliseconds(2));
    static QJsonArray awkwardFrames();

private:
    void playStream(const QString& name, const Request& request, Responder responder);

    DevService& service_;
    int refreshCount_ = 0;
    QHash<QString, StreamScript> streams_;
    QHash<QString, int> disconnects_;
    QHash<QString, int> streamRequests_;
    QList<Responder> stalled_;
};

void registerRestTestModule(DevService& service);

} // namespace pemmo::dev
