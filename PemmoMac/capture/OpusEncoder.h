#pragma once
// Encodes the mono capture mix (16 kHz, Int16) to 20 ms Opus packets (RFC 6716) with libopus.
//
// The owner appends samples to `pending`; encode() takes every whole 320-sample frame from its
// front and returns one packet per frame, leaving fewer than 320 samples behind. One encoder per
// recording, used only on the archive's queue: not safe for concurrent use.
#include <QString>
#include <QtGlobal>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "platform/Failure.h"

struct OpusEncoder; // libopus

namespace pemmo {

// A failure of a libopus call: the call's name and the status it returned. Its text reads
// "Opus opus_encoder_create failed (-1)".
class EncoderError : public Failure {
public:
    EncoderError(QString call, qint32 status) : call_(std::move(call)), status_(status) {}
    // The libopus call that failed.
    const QString& call() const { return call_; }
    qint32 status() const { return status_; }
    QString localizedDescription() const override;
    bool operator==(const EncoderError& o) const { return call_ == o.call_ && status_ == o.status_; }

private:
    QString call_;
    qint32 status_;
};

class OpusEncoder {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = 320; // 20 ms
    static constexpr quint32 kDefaultMaxPacketSize = 1500;
    static constexpr qint64 kDefaultPreSkip48k = 312;

    // One encoded packet. `data` views memory of the encoder and stays valid until the next
    // encode(); copy it to keep it.
    struct Packet {
        std::span<const uchar> data; // never empty
        qint64 frames = kFrameSamples;
    };

    // Creates the libopus encoder (16 kHz, mono) at `bitrate` bits per second.
    static std::expected<std::unique_ptr<OpusEncoder>, EncoderError> create(qint32 bitrate);
    ~OpusEncoder();
    OpusEncoder(const OpusEncoder&) = delete;
    OpusEncoder& operator=(const OpusEncoder&) = delete;

    // Samples handed in and not yet encoded; the owner appends to it directly. After every
    // encode() it holds fewer than 320 samples.
    std::vector<qint16> pending;

    // Encodes every whole frame in `pending`, in order. `flush` asks for whatever the encoder
    // still holds; it does not pad (the owner pads the tail to a whole frame first). Never
    // throws: an encoder error is logged and gives no packets, and the frames of that call are
    // lost. The packets view memory of the encoder until the next call.
    std::span<const Packet> encode(bool flush);

    quint32 maxPacketSize() const { return maxPacketSize_; }
    // The encoder's delay (the Opus pre-skip) in 48 kHz samples.
    qint64 preSkip48k() const { return preSkip48k_; }
    qint32 bitrate() const { return bitrate_; }

private:
    OpusEncoder(::OpusEncoder* encoder, qint32 bitrate);

    ::OpusEncoder* encoder_;
    quint32 maxPacketSize_ = kDefaultMaxPacketSize;
    qint64 preSkip48k_ = kDefaultPreSkip48k;
    qint32 bitrate_;
    std::vector<uchar> output_;   // packet bytes of the last encode
    std::vector<Packet> packets_; // views into output_
};

} // namespace pemmo
