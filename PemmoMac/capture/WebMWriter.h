#pragma once
// Builds the bytes of the recording's audio stream: a live WebM (Matroska) stream with one Opus
// track, written as a header followed by self-contained Clusters of about 1000 ms.
//
// A pure byte builder: it keeps the blocks of the cluster being filled and the running position,
// and hands finished byte runs back. The Segment has the unknown-size form, each Cluster is
// written whole with its exact size, and no index, seek head or duration is ever written, so no
// byte is rewritten after it leaves and a reader takes the Segment as running to the end of the
// bytes it has. A stream cut after any whole Cluster is therefore a valid stream.
//
// Timing: block times count stream milliseconds from 0 in steps of the packet duration; the
// pre-skip is not subtracted (readers apply CodecDelay).
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

namespace pemmo {

class WebMWriter {
public:
    static constexpr quint64 kTrackUID = 23325903477ULL;
    static constexpr qint64 kSeekPreRollNs = 80'000'000;

    // `preSkip48k` above 65535 (which the 16-bit pre-skip of the identification header cannot
    // carry) is clamped to 65535, and the track's CodecDelay says the same.
    WebMWriter(qint64 sampleRate, qint64 preSkip48k, qint64 clusterMs, QString appVersion);

    // EBML header, Segment start (unknown size), Info and Tracks. Always the same bytes for the
    // same rate, pre-skip and application version; does not change the writer.
    QByteArray header() const;

    // Adds one Opus packet lasting `durationMs`. Returns the bytes of the finished Cluster when
    // this packet begins a new one, otherwise nothing.
    std::optional<QByteArray> appendPacket(std::span<const uchar> data, qint64 durationMs);

    // Closes the cluster being filled and returns its Cluster element; empties it. Call only
    // while hasBlocks() (the archive does so once, at finish).
    QByteArray flushCluster();

    bool hasBlocks() const { return clusterHasBlocks_; }
    qint64 sampleRate() const { return sampleRate_; }
    qint64 preSkip48k() const { return preSkip48k_; }
    qint64 clusterMs() const { return clusterMs_; }
    qint64 clusterStartMs() const { return clusterStartMs_; }
    qint64 positionMs() const { return positionMs_; }
    // CodecDelay of the track: the pre-skip in nanoseconds.
    quint64 codecDelayNs() const { return quint64(preSkip48k_) * 1'000'000'000ULL / 48000; }

    // The 19-byte Opus identification header (RFC 7845) used as CodecPrivate.
    QByteArray opusHead() const;

    // EBML building blocks. An ID is given as its bytes (length marker included) read as a
    // big-endian number, e.g. 0x1A45DFA3 or 0xA3.
    static QByteArray ebmlElement(quint32 id, const QByteArray& payload);
    // The shortest size field for `length` that is not the all-ones (unknown size) value.
    static QByteArray ebmlSize(quint64 length);
    // Big-endian without leading zero bytes, at least one byte.
    static QByteArray ebmlUnsigned(quint64 value);
    static QByteArray le32(quint32 value);

private:
    qint64 sampleRate_;
    qint64 preSkip48k_;
    qint64 clusterMs_;
    QString appVersion_;
    qint64 clusterStartMs_ = 0;
    std::vector<uchar> clusterBlocks_; // the SimpleBlock elements of the cluster being filled
    bool clusterHasBlocks_ = false;
    qint64 positionMs_ = 0;
};

} // namespace pemmo
