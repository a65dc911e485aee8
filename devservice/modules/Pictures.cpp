// Pictures for the application's image loaders (avatars), without the bearer token, under
// GET "/pictures/{name}":
//   "avatar.png"       a 96 × 96 portrait-coloured PNG
//   "slow.png"         the same picture after "delay_ms" milliseconds (3000 unless given)
//   "not-an-image.png" a text body labelled image/png
//   "huge.png"         a valid, tiny-on-the-wire PNG of 6000 × 5000 pixels (30 megapixels)
//   "bulky.png"        6 MiB labelled image/png
//   anything else      404
// The PNGs are written here byte by byte, so the service needs no image library.
#include <QByteArray>
#include <QtEndian>
#include <array>
#include <chrono>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

quint32 picturesCrc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes) crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray picturesBigEndian(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray picturesChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return picturesBigEndian(quint32(data.size())) + typed + picturesBigEndian(picturesCrc32(typed));
}

// A PNG of already-filtered scanlines (each row starts with its filter byte, 0).
QByteArray picturesPng(quint32 width, quint32 height, quint8 bitDepth, quint8 colourType, const QByteArray& rows) {
    QByteArray header = picturesBigEndian(width) + picturesBigEndian(height);
    header.append(char(bitDepth)).append(char(colourType)).append('\0').append('\0').append('\0');
    // qCompress writes a zlib stream after a 4-byte length of its own.
    const QByteArray zlib = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + picturesChunk("IHDR", header) + picturesChunk("IDAT", zlib) +
           picturesChunk("IEND", {});
}

const QByteArray& picturesAvatar() {
    static const QByteArray png = [] {
        constexpr int side = 96;
        QByteArray rows;
        rows.reserve(side * (1 + side * 3));
        for (int y = 0; y < side; ++y) {
            rows.append('\0');
            for (int x = 0; x < side; ++x) {
                // A warm face-like disc on a cool background: easy to tell from any initials disc.
                const int dx = x - side / 2, dy = y - side / 2 + 6;
                const bool face = dx * dx + dy * dy < 26 * 26;
                const bool shoulders = y > 74 && dx * dx < (y - 50) * (y - 50);
                if (face)
                    rows.append(char(236)).append(char(188)).append(char(150));
                else if (shoulders)
                    rows.append(char(40)).append(char(70)).append(char(120));
                else
                    rows.append(char(120 + y)).append(char(180)).append(char(200));
            }
        }
        return picturesPng(side, side, 8, 2, rows);
    }();
    return png;
}

const QByteArray& picturesHuge() {
    static const QByteArray png = [] {
        constexpr quint32 width = 6000, height = 5000;
        const int rowBytes = 1 + int(width / 8);
        return picturesPng(width, height, 1, 0, QByteArray(rowBytes * int(height), '\0'));
    }();
    return png;
}

Reply picturesImage(const QByteArray& bytes) {
    Reply reply;
    reply.body = bytes;
    reply.withHeader("Content-Type", "image/png");
    return reply;
}

} // namespace

void registerPictures(DevService& service) {
    service.routeDeferred(QStringLiteral("GET"), QStringLiteral("/pictures/{name}"),
                          [](const Request& request, Responder responder) {
                              const QString name = request.param(QStringLiteral("name"));
                              if (name == QLatin1String("avatar.png")) return responder.reply(picturesImage(picturesAvatar()));
                              if (name == QLatin1String("slow.png")) {
                                  bool ok = false;
                                  const int delay = request.queryItem(QStringLiteral("delay_ms")).toInt(&ok);
                                  return responder.reply(picturesImage(picturesAvatar()),
                                                         std::chrono::milliseconds(ok && delay >= 0 ? delay : 3000));
                              }
                              if (name == QLatin1String("not-an-image.png"))
                                  return responder.reply(picturesImage("This is not a picture.\n"));
                              if (name == QLatin1String("huge.png")) return responder.reply(picturesImage(picturesHuge()));
                              if (name == QLatin1String("bulky.png"))
                                  return responder.reply(picturesImage(QByteArray(6 * 1024 * 1024, 'x')));
                              responder.reply(Reply::error(404, QStringLiteral("No such picture.")));
                          });
}

} // namespace pemmo::dev
