#include "capture/OpusEncoder.h"

#include <opus.h>

#include <limits>

#include "foundation/L10n.h"
#include "platform/Log.h"

namespace pemmo {

QString EncoderError::localizedDescription() const {
    return L10n::format(L10n::string(QStringLiteral("Opus %@ failed (%d)")), {call_, QString::number(status_)});
}

std::expected<std::unique_ptr<OpusEncoder>, EncoderError> OpusEncoder::create(qint32 bitrate) {
    int status = OPUS_OK;
    ::OpusEncoder* encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &status);
    if (status != OPUS_OK || !encoder) {
        if (encoder) opus_encoder_destroy(encoder);
        return std::unexpected(EncoderError(QStringLiteral("opus_encoder_create"), status));
    }
    return std::unique_ptr<OpusEncoder>(new OpusEncoder(encoder, bitrate));
}

OpusEncoder::OpusEncoder(::OpusEncoder* encoder, qint32 bitrate) : encoder_(encoder), bitrate_(bitrate) {
    // A refused bit rate leaves the encoder at its own default.
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(opus_int32(bitrate)));
    // Meeting speech, recorded all day: the VoIP application keeps speech in SILK (what the
    // transcription wants at 24 kbit/s), and complexity 5 halves the encoder's time against the
    // default 10 for speech that sounds the same at this rate.
    opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(5));

    // libopus reports no packet-size limit; 1500 bytes holds any 20 ms packet (at most 1275).
    maxPacketSize_ = kDefaultMaxPacketSize;
    opus_int32 lookahead = 0;
    if (opus_encoder_ctl(encoder_, OPUS_GET_LOOKAHEAD(&lookahead)) == OPUS_OK && lookahead > 0) {
        preSkip48k_ = qint64(lookahead) * (48000 / kSampleRate);
    }
}

OpusEncoder::~OpusEncoder() { opus_encoder_destroy(encoder_); }

std::span<const OpusEncoder::Packet> OpusEncoder::encode(bool flush) {
    packets_.clear();
    if (!encoder_) return {};
    const qint64 n = qint64(pending.size()) / kFrameSamples;
    const qint64 usable = n * kFrameSamples;
    // libopus holds no samples between calls: a flush has nothing more to give than the whole
    // frames, and the tail below one frame stays pending.
    Q_UNUSED(flush);
    if (usable == 0) return {};

    const quint64 bytes = quint64(n) * maxPacketSize_;
    if (bytes > std::numeric_limits<quint32>::max()) return {};
    if (output_.size() < bytes) output_.resize(size_t(bytes));

    bool failed = false;
    size_t offset = 0;
    for (qint64 f = 0; f < n; ++f) {
        const opus_int32 written = opus_encode(encoder_, pending.data() + f * kFrameSamples, kFrameSamples,
                                               output_.data() + offset, opus_int32(maxPacketSize_));
        if (written < 0) {
            pemmoCritical(logCapture) << "Opus encode status" << int(written);
            failed = true;
            break;
        }
        if (written == 0) continue;
        packets_.push_back(Packet{std::span<const uchar>(output_.data() + offset, size_t(written)), kFrameSamples});
        offset += size_t(written);
    }
    // The frames of this call leave `pending` whatever happened to them.
    pending.erase(pending.begin(), pending.begin() + usable);
    if (failed) {
        packets_.clear();
        return {};
    }
    return packets_;
}

} // namespace pemmo
