#include "capture/WebMWriter.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>

namespace pemmo {

namespace {

// Element IDs, length markers included.
constexpr quint32 kEBML = 0x1A45DFA3;
constexpr quint32 kEBMLVersion = 0x4286;
constexpr quint32 kEBMLReadVersion = 0x42F7;
constexpr quint32 kEBMLMaxIDLength = 0x42F2;
constexpr quint32 kEBMLMaxSizeLength = 0x42F3;
constexpr quint32 kDocType = 0x4282;
constexpr quint32 kDocTypeVersion = 0x4287;
constexpr quint32 kDocTypeReadVersion = 0x4285;
constexpr quint32 kSegment = 0x18538067;
constexpr quint32 kInfo = 0x1549A966;
constexpr quint32 kTimecodeScale = 0x2AD7B1;
constexpr quint32 kMuxingApp = 0x4D80;
constexpr quint32 kWritingApp = 0x5741;
constexpr quint32 kTracks = 0x1654AE6B;
constexpr quint32 kTrackEntry = 0xAE;
constexpr quint32 kTrackNumber = 0xD7;
constexpr quint32 kTrackUIDId = 0x73C5;
constexpr quint32 kTrackType = 0x83;
constexpr quint32 kCodecID = 0x86;
constexpr quint32 kCodecDelay = 0x56AA;
constexpr quint32 kSeekPreRoll = 0x56BB;
constexpr quint32 kCodecPrivate = 0x63A2;
constexpr quint32 kAudio = 0xE1;
constexpr quint32 kSamplingFrequency = 0xB5;
constexpr quint32 kChannels = 0x9F;
constexpr quint32 kCluster = 0x1F43B675;
constexpr quint32 kTimecode = 0xE7;
constexpr quint8 kSimpleBlock = 0xA3;

// Bytes of a size field for `length`: the shortest L whose largest value (2^(7L) − 1, all ones)
// is not needed, so that the unknown-size marker is never written for a known size.
int sizeLength(quint64 length) {
    for (int l = 1; l < 8; ++l) {
        if (length <= (quint64(1) << (7 * l)) - 2) return l;
    }
    return 8;
}

template <typename Buffer>
void appendSize(Buffer& out, quint64 length) {
    const int l = sizeLength(length);
    for (int i = l - 1; i >= 0; --i) {
        quint8 byte = quint8(length >> (8 * i));
        if (i == l - 1) byte |= quint8(0x80 >> (l - 1));
        out.push_back(static_cast<typename Buffer::value_type>(byte));
    }
}

QByteArray idBytes(quint32 id) {
    QByteArray out;
    bool started = false;
    for (int i = 3; i >= 0; --i) {
        const quint8 byte = quint8(id >> (8 * i));
        if (byte != 0 || started || i == 0) {
            out.append(char(byte));
            started = true;
        }
    }
    return out;
}

QByteArray unsignedElement(quint32 id, quint64 value) { return WebMWriter::ebmlElement(id, WebMWriter::ebmlUnsigned(value)); }

QByteArray stringElement(quint32 id, const QString& value) { return WebMWriter::ebmlElement(id, value.toUtf8()); }

QByteArray floatElement(quint32 id, double value) {
    QByteArray payload(8, '\0');
    qToBigEndian<quint64>(std::bit_cast<quint64>(value), payload.data());
    return WebMWriter::ebmlElement(id, payload);
}

} // namespace

WebMWriter::WebMWriter(qint64 sampleRate, qint64 preSkip48k, qint64 clusterMs, QString appVersion)
    : sampleRate_(sampleRate),
      preSkip48k_(std::clamp<qint64>(preSkip48k, 0, 65535)),
      clusterMs_(clusterMs),
      appVersion_(std::move(appVersion)) {}

QByteArray WebMWriter::ebmlSize(quint64 length) {
    QByteArray out;
    appendSize(out, length);
    return out;
}

QByteArray WebMWriter::ebmlUnsigned(quint64 value) {
    QByteArray out;
    bool started = false;
    for (int i = 7; i >= 0; --i) {
        const quint8 byte = quint8(value >> (8 * i));
        if (byte != 0 || started || i == 0) {
            out.append(char(byte));
            started = true;
        }
    }
    return out;
}

QByteArray WebMWriter::ebmlElement(quint32 id, const QByteArray& payload) {
    QByteArray out = idBytes(id);
    appendSize(out, quint64(payload.size()));
    out.append(payload);
    return out;
}

QByteArray WebMWriter::le32(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

QByteArray WebMWriter::opusHead() const {
    QByteArray head("OpusHead");
    head.append(char(1)); // version
    head.append(char(1)); // output channel count
    QByteArray preSkip(2, '\0');
    qToLittleEndian<quint16>(quint16(preSkip48k_), preSkip.data());
    head.append(preSkip);
    head.append(le32(quint32(sampleRate_)));
    head.append(2, '\0'); // output gain
    head.append(char(0)); // channel mapping family
    return head;
}

QByteArray WebMWriter::header() const {
    const QByteArray ebml = ebmlElement(kEBML, unsignedElement(kEBMLVersion, 1) + unsignedElement(kEBMLReadVersion, 1) +
                                                    unsignedElement(kEBMLMaxIDLength, 4) +
                                                    unsignedElement(kEBMLMaxSizeLength, 8) +
                                                    stringElement(kDocType, QStringLiteral("webm")) +
                                                    unsignedElement(kDocTypeVersion, 4) +
                                                    unsignedElement(kDocTypeReadVersion, 2));
    // The Segment of a live stream: unknown size, never closed or patched.
    QByteArray segment = idBytes(kSegment);
    segment.append(char(0x01));
    segment.append(7, char(0xFF));

    const QByteArray info = ebmlElement(kInfo, unsignedElement(kTimecodeScale, 1'000'000) +
                                                   stringElement(kMuxingApp, QStringLiteral("PemmoMac")) +
                                                   stringElement(kWritingApp, QStringLiteral("PemmoMac ") + appVersion_));

    const QByteArray audio = ebmlElement(kAudio, floatElement(kSamplingFrequency, 48000.0) + unsignedElement(kChannels, 1));
    const QByteArray track = ebmlElement(
        kTrackEntry, unsignedElement(kTrackNumber, 1) + unsignedElement(kTrackUIDId, kTrackUID) +
                         unsignedElement(kTrackType, 2) + stringElement(kCodecID, QStringLiteral("A_OPUS")) +
                         unsignedElement(kCodecDelay, codecDelayNs()) + unsignedElement(kSeekPreRoll, kSeekPreRollNs) +
                         ebmlElement(kCodecPrivate, opusHead()) + audio);
    const QByteArray tracks = ebmlElement(kTracks, track);
    return ebml + segment + info + tracks;
}

std::optional<QByteArray> WebMWriter::appendPacket(std::span<const uchar> data, qint64 durationMs) {
    std::optional<QByteArray> finished;
    if (clusterHasBlocks_ && positionMs_ - clusterStartMs_ >= clusterMs_) finished = flushCluster();
    if (!clusterHasBlocks_) clusterStartMs_ = positionMs_;

    const qint64 relative = std::clamp<qint64>(positionMs_ - clusterStartMs_, -32768, 32767);
    clusterBlocks_.push_back(kSimpleBlock);
    appendSize(clusterBlocks_, quint64(data.size()) + 4);
    clusterBlocks_.push_back(0x81); // track 1
    clusterBlocks_.push_back(uchar(quint16(qint16(relative)) >> 8));
    clusterBlocks_.push_back(uchar(quint16(qint16(relative)) & 0xFF));
    clusterBlocks_.push_back(0x80); // keyframe, no lacing
    clusterBlocks_.insert(clusterBlocks_.end(), data.begin(), data.end());
    clusterHasBlocks_ = true;

    positionMs_ += durationMs;
    return finished;
}

QByteArray WebMWriter::flushCluster() {
    // Built in one buffer of the exact size: the only allocation per cluster.
    const quint64 timecode = quint64(std::max<qint64>(clusterStartMs_, 0));
    int timecodeBytes = 1;
    while (timecodeBytes < 8 && (timecode >> (8 * timecodeBytes)) != 0) ++timecodeBytes;
    const quint64 payload = 2 + quint64(timecodeBytes) + clusterBlocks_.size();
    QByteArray cluster;
    cluster.reserve(4 + sizeLength(payload) + qsizetype(payload));
    for (int i = 3; i >= 0; --i) cluster.append(char(quint8(kCluster >> (8 * i))));
    appendSize(cluster, payload);
    cluster.append(char(kTimecode));
    appendSize(cluster, quint64(timecodeBytes));
    for (int i = timecodeBytes - 1; i >= 0; --i) cluster.append(char(quint8(timecode >> (8 * i))));
    cluster.append(reinterpret_cast<const char*>(clusterBlocks_.data()), qsizetype(clusterBlocks_.size()));
    clusterBlocks_.clear();
    clusterHasBlocks_ = false;
    return cluster;
}

} // namespace pemmo
