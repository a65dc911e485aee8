#include "HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "ResponseWriter.h"

namespace pemmo::dev {

QByteArray headerValue(const Headers& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace {

QByteArray jsonText(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: write it as the only element of an array and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

std::optional<QJsonValue> Request::json() const {
    // Wrapping the body in an array lets scalars ("fragments") through the document parser.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QJsonObject Request::jsonObject() const {
    const auto value = json();
    return value && value->isObject() ? value->toObject() : QJsonObject();
}

Reply Reply::json(const QJsonValue& value, int status) {
    return Reply{status, {{"Content-Type", "application/json"}}, jsonText(value)};
}

Reply Reply::text(const QByteArray& body, int status, const QByteArray& contentType) {
    return Reply{status, {{"Content-Type", contentType}}, body};
}

namespace {
// The stand-in pages read in both appearances: light by default, dark when the browser prefers it
// or the application marks the document "dark"; light when the application says so, whatever
// the browser prefers.
// A page that styles its own body keeps its look.
constexpr char kPageColourScheme[] =
    "<meta name=\"color-scheme\" content=\"light dark\"><style>"
    "html{background:#F5F5F2;color:#17212B;font-family:sans-serif}a{color:#036B9C}"
    "@media (prefers-color-scheme: dark){html{background:#0B0F14;color:#FFFFFF}a{color:#38BDF8}}"
    "html.dark{background:#0B0F14;color:#FFFFFF}html.dark a{color:#38BDF8}"
    "html.light{background:#F5F5F2;color:#17212B}html.light a{color:#036B9C}"
    "</style><script>addEventListener('pemmo:appearance',function(){var b=window.__PEMMO_MAC__;"
    "document.documentElement.classList.toggle('light',!!b&&b.appearance==='light');});</script>";
} // namespace

Reply Reply::html(const QByteArray& body, int status) {
    QByteArray page = body;
    const qsizetype head = page.indexOf("<head>");
    if (head >= 0 && !page.contains("<body style=")) page.insert(head + 6, kPageColourScheme);
    return text(page, status, "text/html; charset=utf-8");
}

Reply Reply::empty(int status) {
    return Reply{status, {}, {}};
}

Reply Reply::error(int status, const QString& detail) {
    return json(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

Reply& Reply::withHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

Responder::Responder(std::shared_ptr<ResponseWriter> writer) : writer_(std::move(writer)) {}

const Request& Responder::request() const {
    return writer_->request();
}

void Responder::reply(const Reply& reply, std::chrono::milliseconds after) {
    writer_->reply(reply, after);
}

void Responder::begin(int status, const Headers& headers, Framing framing, std::chrono::milliseconds after) {
    writer_->begin(status, headers, framing, after);
}

void Responder::write(const QByteArray& data, std::chrono::milliseconds after) {
    writer_->write(data, after);
}

void Responder::end(std::chrono::milliseconds after) {
    writer_->end(after);
}

void Responder::drop(std::chrono::milliseconds after) {
    writer_->drop(after);
}

bool Responder::isOpen() const {
    return writer_->isOpen();
}

void Responder::onDisconnected(std::function<void()> fn) {
    writer_->onDisconnected(std::move(fn));
}

QByteArray sseEvent(const QByteArray& data, const QByteArray& event, const QByteArray& id) {
    QByteArray out;
    if (!event.isEmpty()) out += "event: " + event + '\n';
    if (!id.isEmpty()) out += "id: " + id + '\n';
    for (const QByteArray& line : data.split('\n')) out += "data: " + line + '\n';
    out += '\n';
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
    }
}

} // namespace pemmo::dev
