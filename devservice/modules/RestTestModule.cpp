#include "devservice/modules/RestTestModule.h"

#include <QJsonDocument>
#include <QPointer>
#include <QJsonObject>
#include <QUrlQuery>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const QString kRestTestNotAuthenticated = QStringLiteral("Not authenticated.");

Reply echo(const Request& request) {
    QJsonObject query;
    for (const auto& [name, value] : request.query.queryItems(QUrl::FullyDecoded)) query.insert(name, value);
    QJsonObject headers;
    for (const auto& [name, value] : request.headers)
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
    return Reply::json(QJsonObject{
        {QStringLiteral("method"), request.method},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("encoded_path"), request.encodedPath},
        {QStringLiteral("query"), query},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromUtf8(request.body)},
    });
}

} // namespace

RestTestModule::RestTestModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("RestTestModule"));

    for (const QString& pattern : {QStringLiteral("/_test/echo"), QStringLiteral("/_test/echo/{a}"),
                                   QStringLiteral("/_test/echo/{a}/{b}")})
        service.route(QStringLiteral("*"), pattern, echo);

    service.route(QStringLiteral("*"), QStringLiteral("/_test/protected"), [this](const Request& request) {
        if (request.header("Authorization") != "Bearer " + validToken.toUtf8())
            return Reply::error(401, kRestTestNotAuthenticated);
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/_test/refresh"), [this](const Request&) {
        ++refreshCount_;
        if (refreshFails) return Reply::error(401, QStringLiteral("Session expired."));
        validToken = QStringLiteral("token-%1").arg(refreshCount_);
        return Reply::json(QJsonObject{{QStringLiteral("access_token"), validToken}});
    });

    service.routeDeferred(QStringLiteral("*"), QStringLiteral("/_test/stream/{name}"),
                          [this](const Request& request, Responder responder) {
                              playStream(request.param(QStringLiteral("name")), request, std::move(responder));
                          });

    service.routeDeferred(QStringLiteral("GET"), QStringLiteral("/_test/sse/awkward"),
                          [](const Request&, Responder responder) {
                              responder.begin(200, {{"Content-Type", "text/event-stream"}});
                              for (const Piece& piece : awkwardPieces()) responder.write(piece.data, piece.after);
                              responder.end();
                          });
}

RestTestModule* RestTestModule::of(DevService& service) {
    return service.findChild<RestTestModule*>(QStringLiteral("RestTestModule"), Qt::FindDirectChildrenOnly);
}

void RestTestModule::setStream(const QString& name, StreamScript script) {
    streams_.insert(name, std::move(script));
}

void RestTestModule::playStream(const QString& name, const Request& request, Responder responder) {
    auto it = streams_.constFind(name);
    if (it == streams_.constEnd()) {
        responder.reply(Reply::error(404, QStringLiteral("No such stream.")));
        return;
    }
    const StreamScript& script = *it;
    ++streamRequests_[name];
    if (script.requiresToken && request.header("Authorization") != "Bearer " + validToken.toUtf8()) {
        responder.reply(Reply::error(401, kRestTestNotAuthenticated));
        return;
    }
    QPointer<RestTestModule> self(this);
    responder.onDisconnected([self, name] {
        if (self) ++self->disconnects_[name];
    });
    responder.begin(script.status, script.headers, script.framing);
    for (const Piece& piece : script.pieces) responder.write(piece.data, piece.after);
    switch (script.ending) {
    case Ending::Complete:
        responder.end(script.endAfter);
        break;
    case Ending::Drop:
        responder.drop(script.endAfter);
        break;
    case Ending::Stall:
        // Keeping a copy keeps the reply open until the client goes away.
        stalled_.append(responder);
        break;
    }
}

QList<RestTestModule::Piece> RestTestModule::cut(const QByteArray& body, const QList<qsizetype>& sizes,
                                                 std::chrono::milliseconds gap) {
    QList<Piece> pieces;
    qsizetype pos = 0;
    for (qsizetype i = 0; pos < body.size(); ++i) {
        const qsizetype size = sizes.isEmpty() ? body.size() : std::max<qsizetype>(1, sizes[i % sizes.size()]);
        pieces.append(Piece{body.mid(pos, size), gap});
        pos += size;
    }
    return pieces;
}

QByteArray RestTestModule::awkwardBody() {
    return QByteArray(
        ": stream opened\r\n"
        "\r\n"
        "data: {\"type\":\"text_delta\",\"text\":\"h\xC3\xA9llo \xE2\x86\x92 w\xC3\xB6rld \xF0\x9F\x91\x8B\"}\r\n"
        "\r\n"
        "event: message\n"
        "id: 7\n"
        "data:\t {\"type\":\"text_delta\",  \t\n"
        "data:   \"text\":\"second\"}   \n"
        "\n"
        ":keep-alive\n"
        "\n"
        "data: {\"type\":\"note\",\r\"n\":1}\r\n"
        "\r\n"
        "data: [1, 2,\n"
        "data: 3]\n"
        "\n"
        "retry: 100\n"
        "\n"
        "data: not json\n"
        "\n"
        "data:{\"type\":\"done\",\"response\":\"fin \xE2\x9C\x93\",\"persisted\":true}");
}

QList<RestTestModule::Piece> RestTestModule::awkwardPieces(std::chrono::milliseconds gap) {
    // Small uneven sizes cut through multi-byte characters, "data:" prefixes and CR LF pairs.
    return cut(awkwardBody(), {3, 1, 5, 2, 7, 1, 1, 4, 11, 6}, gap);
}

QJsonArray RestTestModule::awkwardFrames() {
    return QJsonArray{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                    {QStringLiteral("text"), QStringLiteral("h\u00e9llo \u2192 w\u00f6rld \U0001F44B")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                    {QStringLiteral("text"), QStringLiteral("second")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("note")}, {QStringLiteral("n"), 1}},
        QJsonArray{1, 2, 3},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("done")},
                    {QStringLiteral("response"), QStringLiteral("fin \u2713")},
                    {QStringLiteral("persisted"), true}},
    };
}

void registerRestTestModule(DevService& service) {
    if (!RestTestModule::of(service)) new RestTestModule(service);
}

} // namespace pemmo::dev
