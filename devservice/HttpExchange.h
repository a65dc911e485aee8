#pragma once
// The records of one HTTP exchange with the development service: the request as received, a
// whole reply, and the responder through which a handler replies later or streams its reply.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "RoutePattern.h"

namespace pemmo::dev {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Case-insensitive lookup in a header list; empty when absent.
QByteArray headerValue(const Headers& headers, QByteArrayView name);

// Which of the service's HTTP ports received a request.
enum class Surface { Rest, Web };

// A request as the service received it. Kept in the request log for tests to inspect.
struct Request {
    quint64 id = 0;           // 1, 2, ... in order of arrival, across both HTTP ports
    Surface surface = Surface::Rest;
    QString method;           // as sent, upper case: "GET", "POST", ...
    QString path;             // decoded: "/calendar/events/a b/recording-streams"
    QString encodedPath;      // as sent: "/calendar/events/a%20b/recording-streams"
    PathParams params;        // parameters of the route that matched (decoded)
    QUrlQuery query;
    Headers headers;          // as received
    QByteArray body;          // the whole body, de-chunked
    QDateTime time;           // arrival, UTC

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
    QString param(const QString& name) const { return params.value(name); }
    QString queryItem(const QString& name) const {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    }
    // The body read as JSON; absent when it is not JSON. jsonObject() is empty unless it is an object.
    std::optional<QJsonValue> json() const;
    QJsonObject jsonObject() const;
};

// A whole reply, sent with a Content-Length.
struct Reply {
    int status = 200;
    Headers headers;
    QByteArray body;

    static Reply json(const QJsonValue& value, int status = 200);
    static Reply text(const QByteArray& body, int status = 200,
                      const QByteArray& contentType = "text/plain; charset=utf-8");
    static Reply html(const QByteArray& body, int status = 200);
    // A reply without a body (204 unless told otherwise).
    static Reply empty(int status = 204);
    // The service's error shape: {"detail": text}.
    static Reply error(int status, const QString& detail);

    Reply& withHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

// How a streamed reply marks the end of its body. A "Content-Length" header given to begin()
// takes precedence over either.
enum class Framing { Chunked, CloseDelimited };

class ResponseWriter;

// The reply side of one exchange, handed to deferred handlers. Copies share the exchange; it may
// be kept and completed later. Either reply() once, or begin(), then write() any number of times,
// then end(). Every step may wait `after` (counted from the previous step) before it goes out, so
// a handler can script a whole stream up front. Steps after the client went away are dropped.
// If the last copy is destroyed before the reply was finished, the service answers 500 (or cuts
// a reply already under way) so that no client waits for ever.
class Responder {
public:
    explicit Responder(std::shared_ptr<ResponseWriter> writer);

    const Request& request() const;

    void reply(const Reply& reply, std::chrono::milliseconds after = {});
    void begin(int status, const Headers& headers = {}, Framing framing = Framing::Chunked,
               std::chrono::milliseconds after = {});
    void write(const QByteArray& data, std::chrono::milliseconds after = {});
    void end(std::chrono::milliseconds after = {});
    // Cuts the connection without finishing the reply.
    void drop(std::chrono::milliseconds after = {});

    // The client is still connected and the reply is not finished.
    bool isOpen() const;
    // Called once when the client's connection goes away before the reply finished.
    void onDisconnected(std::function<void()> fn);

private:
    std::shared_ptr<ResponseWriter> writer_;
};

// One server-sent event: "event:" (when given), "id:" (when given), then one "data:" line per
// line of `data`, and a blank line.
QByteArray sseEvent(const QByteArray& data, const QByteArray& event = {}, const QByteArray& id = {});

// The reason phrase of a status ("Not Found"); "Unknown" for codes without one.
QByteArray reasonPhrase(int status);

} // namespace pemmo::dev
