// Counting a presentation's slides from its archive directory alone: the end record is searched
// near the end of the bytes, the central directory is walked header by header, and the entry
// names of the form ppt/slides/slide<N>.xml are counted. Nothing is decompressed; every read is
// bounds-checked first, so damaged input gives a smaller count, never a read outside the bytes.
#include <QRegularExpression>
#include <QStringDecoder>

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

bool slidesIsSlideName(const uchar* name, qint64 length) {
    static const QRegularExpression pattern(QStringLiteral("^ppt/slides/slide[0-9]+\\.xml$"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(name, length));
    if (decoder.hasError()) return false;
    return pattern.match(text).hasMatch();
}

} // namespace

qint64 OruAttachment::countSlides(const QByteArray& bytes) {
    const qint64 length = bytes.size();
    if (length < kSlidesEndRecordSize) return 0;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());

    const qint64 lowest = length >= kSlidesEndSearchSpan ? length - kSlidesEndSearchSpan : 0;
    qint64 record = -1;
    for (qint64 p = length - kSlidesEndRecordSize; p >= lowest; --p) {
        if (slidesSignatureAt(data + p, 0x05, 0x06)) {
            record = p;
            break;
        }
    }
    if (record < 0) return 0;

    const quint32 total = slidesRead16(data + record + 10);
    const quint32 offset = slidesRead32(data + record + 16);
    // 0xFFFF and 0xFFFFFFFF mark a ZIP64 archive, whose real values live elsewhere.
    if (total == 0xFFFF || offset == 0xFFFFFFFFu || total == 0) return 0;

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

} // namespace pemmo
