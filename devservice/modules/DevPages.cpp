// Pages the workspace window's tests load to provoke its failure and download handling, on the web
// port (and the REST port, for clients that fetch them directly):
//
//   GET "/dev/status/{code}"      a small page answered with that status (100…599, else 400).
//   GET "/dev/redirect?to=URL"    302 to URL (an absolute http(s) address; anything else 400).
//   GET "/dev/files/{name}"       an attachment named {name}: "size" bytes (default 4096) of a
//                                 fixed pattern (byte i is i mod 251, so a torn or mixed file
//                                 shows), sent at "rate" bytes a second in tenths (default: at
//                                 once), without a length with "unknown=1". A DropAfterBytes
//                                 fault on the route fails one download part way.
#include <QUrl>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QByteArray filePattern(qint64 from, qint64 count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

void serveFile(const Request& request, Responder responder) {
    bool ok = false;
    qint64 size = request.queryItem(QStringLiteral("size")).toLongLong(&ok);
    if (!ok || size < 0) size = 4096;
    size = std::min<qint64>(size, 512LL * 1024 * 1024);
    const qint64 rate = std::max<qint64>(0, request.queryItem(QStringLiteral("rate")).toLongLong());
    const bool unknown = request.queryItem(QStringLiteral("unknown")) == QStringLiteral("1");
    QString name = request.param(QStringLiteral("name"));
    name.replace(u'"', u'_');
    Headers headers{{"Content-Type", "application/octet-stream"},
                    {"Content-Disposition", "attachment; filename=\"" + name.toUtf8() + "\""},
                    {"Cache-Control", "no-store"}};
    if (!unknown) headers.append({"Content-Length", QByteArray::number(size)});
    responder.begin(200, headers, unknown ? Framing::CloseDelimited : Framing::Chunked);
    // A tenth of the rate every 100 ms; the whole body at once without a rate.
    const qint64 piece = rate > 0 ? std::max<qint64>(1, rate / 10) : std::max<qint64>(size, 1);
    for (qint64 sent = 0; sent < size; sent += piece) {
        const qint64 count = std::min(piece, size - sent);
        responder.write(filePattern(sent, count), rate > 0 && sent > 0 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(0));
    }
    responder.end();
}

Reply statusPage(const Request& request) {
    bool ok = false;
    const int code = request.param(QStringLiteral("code")).toInt(&ok);
    if (!ok || code < 100 || code > 599) return Reply::error(400, QStringLiteral("Expected a status from 100 to 599"));
    const QByteArray text = QByteArray::number(code) + ' ' + reasonPhrase(code);
    return Reply::html("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + text + "</title></head>\n<body><h1>" +
                           text + "</h1></body></html>\n",
                       code)
        .withHeader("Cache-Control", "no-store");
}

Reply redirect(const Request& request) {
    const QUrl to(request.queryItem(QStringLiteral("to")), QUrl::StrictMode);
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || to.host().isEmpty())
        return Reply::error(400, QStringLiteral("Expected to=<an absolute http(s) address>"));
    return Reply::empty(302).withHeader("Location", to.toEncoded()).withHeader("Cache-Control", "no-store");
}

} // namespace

void registerDevPages(DevService& service) {
    service.route(QStringLiteral("GET"), QStringLiteral("/dev/status/{code}"), statusPage);
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/dev/status/{code}"), statusPage);
    service.route(QStringLiteral("GET"), QStringLiteral("/dev/redirect"), redirect);
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/dev/redirect"), redirect);
    service.routeDeferred(QStringLiteral("GET"), QStringLiteral("/dev/files/{name}"), serveFile);
    service.webRouteDeferred(QStringLiteral("GET"), QStringLiteral("/dev/files/{name}"), serveFile);
}

} // namespace pemmo::dev
