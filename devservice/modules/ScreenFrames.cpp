#include "ScreenFrames.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

struct ScreenFramesPart {
    QString name;
    QString filename;
    QByteArray contentType;
    QByteArray body;
};

// The boundary of a "multipart/form-data; boundary=…" content type; empty when there is none.
QByteArray screenFramesBoundary(const QByteArray& contentType) {
    static const QRegularExpression pattern(QStringLiteral("^multipart/form-data;\\s*boundary=\"?([^\";]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString screenFramesDispositionValue(const QByteArray& header, const char* key) {
    const QRegularExpression pattern(QStringLiteral("[; ]%1=\"([^\"]*)\"").arg(QLatin1String(key)));
    const auto match = pattern.match(QString::fromUtf8(header));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Splits a multipart body strictly: every part CRLF-delimited, a closing delimiter at the end.
std::optional<QList<ScreenFramesPart>> screenFramesParse(const QByteArray& body, const QByteArray& boundary) {
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(QByteArray(delimiter + "\r\n"))) return std::nullopt;
    QList<ScreenFramesPart> parts;
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) return std::nullopt;
        ScreenFramesPart part;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-disposition:")) {
                if (!trimmed.contains("form-data")) return std::nullopt;
                part.name = screenFramesDispositionValue(trimmed, "name");
                part.filename = screenFramesDispositionValue(trimmed, "filename");
            } else if (trimmed.toLower().startsWith("content-type:")) {
                part.contentType = trimmed.mid(13).trimmed();
            }
        }
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headEnd + 4);
        if (next < 0 || part.name.isEmpty()) return std::nullopt;
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        pos = next + 2 + delimiter.size();
        if (body.mid(pos) == "--\r\n") return parts;
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
    }
}

// The size in a JPEG's frame header, walking its markers from the start of the image; none when
// the bytes are no JPEG (no start or end of image, a marker running past the end, no frame header).
std::optional<QSize> screenFramesJpegSize(const QByteArray& jpeg) {
    const auto* b = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return std::nullopt;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF) return std::nullopt;
        const uchar marker = b[pos + 1];
        const qsizetype length = (qsizetype(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n) return std::nullopt;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7) return std::nullopt;
            const int height = (b[pos + 5] << 8) | b[pos + 6];
            const int width = (b[pos + 7] << 8) | b[pos + 8];
            if (width <= 0 || height <= 0) return std::nullopt;
            return QSize(width, height);
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

Reply screenFramesInvalid(const QString& what) {
    return Reply::error(422, what);
}

} // namespace

ScreenFrames::ScreenFrames(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("ScreenFrames"));
    service.route(QStringLiteral("POST"), kPattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QByteArray boundary = screenFramesBoundary(request.header("Content-Type"));
        if (boundary.isEmpty()) return screenFramesInvalid(QStringLiteral("multipart/form-data with a boundary is required."));
        const auto parts = screenFramesParse(request.body, boundary);
        if (!parts) return screenFramesInvalid(QStringLiteral("The multipart body is malformed."));
        Frame frame;
        frame.eventId = request.param(QStringLiteral("event"));
        for (const ScreenFramesPart& part : *parts) {
            if (part.name == u"file" || part.name == u"thumb") {
                if (part.contentType != "image/jpeg") return screenFramesInvalid(part.name + QStringLiteral(" must be image/jpeg."));
                const auto size = screenFramesJpegSize(part.body);
                if (!size) return screenFramesInvalid(part.name + QStringLiteral(" is no JPEG."));
                if (part.name == u"file") {
                    frame.jpeg = part.body;
                    frame.size = *size;
                    frame.filename = part.filename;
                } else {
                    frame.thumb = part.body;
                    frame.thumbSize = *size;
                    frame.thumbFilename = part.filename;
                }
            } else {
                frame.fields.insert(part.name, QString::fromUtf8(part.body));
            }
        }
        if (frame.jpeg.isEmpty() || frame.thumb.isEmpty()) return screenFramesInvalid(QStringLiteral("file and thumb are required."));
        static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-f]{64}$"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const auto& f = frame.fields;
        if (!hexPattern.match(f.value(QStringLiteral("phash"))).hasMatch())
            return screenFramesInvalid(QStringLiteral("phash must be 64 hexadecimal digits."));
        for (const char* name : {"captured_at_ms", "width", "height"})
            if (!digits.match(f.value(QLatin1String(name))).hasMatch())
                return screenFramesInvalid(QLatin1String(name) + QStringLiteral(" must be a number."));
        if (!f.contains(QStringLiteral("live_session_id"))) return screenFramesInvalid(QStringLiteral("live_session_id is required."));
        if (f.value(QStringLiteral("source")).isEmpty()) return screenFramesInvalid(QStringLiteral("source is required."));
        const QString blur = f.value(QStringLiteral("blur"));
        if (blur != u"smart" && blur != u"full") return screenFramesInvalid(QStringLiteral("blur must be smart or full."));
        if (f.value(QStringLiteral("width")).toInt() != frame.size.width() ||
            f.value(QStringLiteral("height")).toInt() != frame.size.height())
            return screenFramesInvalid(QStringLiteral("width and height must be the image's."));
        frame.id = service_.state().nextId(QStringLiteral("frame"));
        frames_.append(frame);
        return Reply::json(QJsonObject{{QStringLiteral("frame_id"), frame.id}}, 201);
    });
}

ScreenFrames* ScreenFrames::of(DevService& service) {
    return service.findChild<ScreenFrames*>(QStringLiteral("ScreenFrames"), Qt::FindDirectChildrenOnly);
}

Fault ScreenFrames::disabledByAdmin(bool objectForm) {
    const QJsonValue detail = objectForm ? QJsonValue(QJsonObject{{QStringLiteral("reason"), QStringLiteral("disabled_by_admin")}})
                                         : QJsonValue(QStringLiteral("disabled_by_admin"));
    return Fault::status(403, QJsonObject{{QStringLiteral("detail"), detail}});
}

void registerScreenFrames(DevService& service) {
    if (!ScreenFrames::of(service)) new ScreenFrames(service);
}

} // namespace pemmo::dev
