// A presentation's archive, read in place: the end record is searched near the end of the bytes
// and the central directory is walked header by header. Counting slides counts the entry names of
// the form ppt/slides/slide<N>.xml and decompresses nothing; the embedded preview is the one entry
// "docProps/thumbnail.jpeg", inflated within a fixed bound. Every read is bounds-checked first, so
// damaged input gives a smaller count or no preview, never a read outside the bytes.
#include <QRegularExpression>
#include <QStringDecoder>
#include <zlib.h>

#include "assistant/OruAttachment.h"

namespace pemmo {

namespace {

constexpr qint64 kSlidesEndRecordSize = 22;
constexpr qint64 kSlidesEndSearchSpan = 22 + 65535; // the record with the longest comment
constexpr qint64 kSlidesHeaderSize = 46;

quint32 slidesRead16(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8; }
quint32 slidesRead32(const uchar* p) { return slidesRead16(p) | slidesRead16(p + 2) << 16; }

bool slidesSignatureAt(const uchar* p, uchar third, uchar fourth) {
    return p[0] == 0x50 && p[1] == 0x4B && p[2] == third && p[3] == fourth;
}

// Where the archive's central directory starts and how many entries it lists; nothing for bytes
// that hold no end record, or a ZIP64 archive (whose real values live elsewhere).
struct SlidesDirectory {
    qint64 offset;
    quint32 total;
};
std::optional<SlidesDirectory> slidesDirectory(const QByteArray& bytes) {
    const qint64 length = bytes.size();
    if (length < kSlidesEndRecordSize) return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 lowest = length >= kSlidesEndSearchSpan ? length - kSlidesEndSearchSpan : 0;
    for (qint64 p = length - kSlidesEndRecordSize; p >= lowest; --p) {
        if (!slidesSignatureAt(data + p, 0x05, 0x06)) continue;
        const quint32 total = slidesRead16(data + p + 10);
        const quint32 offset = slidesRead32(data + p + 16);
        // 0xFFFF and 0xFFFFFFFF mark a ZIP64 archive.
        if (total == 0xFFFF || offset == 0xFFFFFFFFu || total == 0) return std::nullopt;
        return SlidesDirectory{offset, total};
    }
    return std::nullopt;
}

bool slidesIsSlideName(const uchar* name, qint64 length) {
    static const QRegularExpression pattern(QStringLiteral("^ppt/slides/slide[0-9]+\\.xml$"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(name, length));
    if (decoder.hasError()) return false;
    return pattern.match(text).hasMatch();
}

} // namespace

qint64 OruAttachment::countSlides(const QByteArray& bytes) {
    const auto directory = slidesDirectory(bytes);
    if (!directory) return 0;
    const qint64 length = bytes.size();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 offset = directory->offset;
    const quint32 total = directory->total;

    qint64 count = 0;
    qint64 q = offset;
    for (quint32 remaining = total; remaining > 0; --remaining) {
        if (q + kSlidesHeaderSize > length) break;
        if (!slidesSignatureAt(data + q, 0x01, 0x02)) break;
        const qint64 nameLength = slidesRead16(data + q + 28);
        const qint64 extraLength = slidesRead16(data + q + 30);
        const qint64 commentLength = slidesRead16(data + q + 32);
        if (q + kSlidesHeaderSize + nameLength > length) break;
        if (slidesIsSlideName(data + q + kSlidesHeaderSize, nameLength)) ++count;
        q += kSlidesHeaderSize + nameLength + extraLength + commentLength;
    }
    return count;
}

namespace {

constexpr qint64 kSlidesLocalHeaderSize = 30;
constexpr QByteArrayView kSlidesPreviewName = "docProps/thumbnail.jpeg";

// The inflated bytes of a raw deflate stream that must come to exactly `expected` bytes.
std::optional<QByteArray> slidesInflate(const uchar* source, qint64 sourceLength, qint64 expected) {
    QByteArray out(expected, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = uInt(sourceLength);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(expected);
    const int result = inflate(&stream, Z_FINISH);
    const qint64 produced = qint64(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != expected) return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> OruAttachment::embeddedPreview(const QByteArray& bytes) {
    const auto directory = slidesDirectory(bytes);
    if (!directory) return std::nullopt;
    const qint64 length = bytes.size();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 offset = directory->offset;
    const quint32 total = directory->total;

    qint64 q = offset;
    for (quint32 remaining = total; remaining > 0; --remaining) {
        if (q + kSlidesHeaderSize > length || !slidesSignatureAt(data + q, 0x01, 0x02)) return std::nullopt;
        const qint64 nameLength = slidesRead16(data + q + 28);
        const qint64 extraLength = slidesRead16(data + q + 30);
        const qint64 commentLength = slidesRead16(data + q + 32);
        if (q + kSlidesHeaderSize + nameLength > length) return std::nullopt;
        if (QByteArrayView(data + q + kSlidesHeaderSize, nameLength) != kSlidesPreviewName) {
            q += kSlidesHeaderSize + nameLength + extraLength + commentLength;
            continue;
        }
        const quint32 method = slidesRead16(data + q + 10);
        const qint64 packed = slidesRead32(data + q + 20);
        const qint64 unpacked = slidesRead32(data + q + 24);
        const qint64 local = slidesRead32(data + q + 42);
        if (unpacked <= 0 || unpacked > kMaxPreviewBytes) return std::nullopt;
        if (local + kSlidesLocalHeaderSize > length || !slidesSignatureAt(data + local, 0x03, 0x04)) return std::nullopt;
        const qint64 start = local + kSlidesLocalHeaderSize + slidesRead16(data + local + 26) + slidesRead16(data + local + 28);
        if (start > length || packed > length - start) return std::nullopt;
        if (method == 0) {
            if (packed != unpacked) return std::nullopt;
            return QByteArray(reinterpret_cast<const char*>(data + start), packed);
        }
        if (method == 8) return slidesInflate(data + start, packed, unpacked);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pemmo
