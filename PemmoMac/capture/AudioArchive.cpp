#include "capture/AudioArchive.h"

#include <QCoroFuture>
#include <algorithm>
#include <QFuture>
#include <QPromise>

#include "foundation/Environment.h"

namespace pemmo {

namespace {
constexpr size_t kSamplesPerSlice = 16000;
}

std::expected<std::unique_ptr<AudioArchive>, EncoderError> AudioArchive::create(Output output, qint32 bitrate,
                                                                                 const QString& appVersion) {
    auto encoder = OpusEncoder::create(bitrate);
    if (!encoder) return std::unexpected(encoder.error());
    WebMWriter writer(kSampleRate, (*encoder)->preSkip48k(), kClusterMs, appVersion);
    return std::unique_ptr<AudioArchive>(new AudioArchive(std::move(output), std::move(*encoder), std::move(writer)));
}

std::expected<std::unique_ptr<AudioArchive>, EncoderError> AudioArchive::create(Output output) {
    return create(std::move(output), kBitrate, appVersion());
}

AudioArchive::AudioArchive(Output output, std::unique_ptr<OpusEncoder> encoder, WebMWriter writer)
    : encoder_(std::move(encoder)),
      writer_(std::move(writer)),
      output_(std::move(output)),
      header_(writer_.header()),
      preSkip48k_(writer_.preSkip48k()) {
    // About two seconds of audio before anything grows: a chunk is 2400 samples.
    inbox_.reserve(32000);
    work_.reserve(32000);
    encoder_->pending.reserve(32000);
}

AudioArchive::~AudioArchive() = default;

qint64 AudioArchive::nextClusterLeavesAt(qint64 appended) {
    // A Cluster of one second leaves with the first packet of the next, once that frame is whole.
    constexpr qint64 cluster = kSampleRate * kClusterMs / 1000;
    constexpr qint64 frame = OpusEncoder::kFrameSamples;
    return (std::max<qint64>(appended - frame, 0) / cluster + 1) * cluster + frame;
}

void AudioArchive::append(std::span<const qint16> samples) {
    if (samples.empty()) return;
    bool schedule = false;
    {
        std::lock_guard lock(inboxMutex_);
        if (closed_) return;
        inbox_.insert(inbox_.end(), samples.begin(), samples.end());
        appended_ += qint64(samples.size());
        // Nothing leaves the archive before a Cluster is complete: the samples wait here until
        // the one that completes it, and the queue then encodes the whole second in one go (a
        // second of frames back to back costs the encoder less than seven bursts of seven, and
        // the queue wakes once a second instead of for every chunk). Clusters leave when they
        // did with a drain per chunk.
        if (appended_ >= drainAt_ && !drainScheduled_) {
            schedule = true;
            drainScheduled_ = true;
            drainAt_ = nextClusterLeavesAt(appended_);
        }
    }
    // One queued drain serves every append that lands before it runs.
    if (schedule) queue_.async([this] { drain(); });
}

void AudioArchive::drain() {
    drains_ += 1;
    {
        std::lock_guard lock(inboxMutex_);
        work_.swap(inbox_);
        drainScheduled_ = false;
    }
    if (!finished_) {
        // A backlog (the queue fell behind) is encoded a second at a time, so the encoder's
        // buffers stay the size of a second whatever the backlog; the packets are the same.
        auto& pending = encoder_->pending;
        for (size_t at = 0; at < work_.size(); at += kSamplesPerSlice) {
            const size_t n = std::min(kSamplesPerSlice, work_.size() - at);
            pending.insert(pending.end(), work_.begin() + qsizetype(at), work_.begin() + qsizetype(at + n));
            encodePending(false);
        }
    }
    work_.clear();
}

void AudioArchive::encodePending(bool flush) {
    for (const OpusEncoder::Packet& packet : encoder_->encode(flush)) {
        if (auto cluster = writer_.appendPacket(packet.data, kPacketMs)) output_(*cluster);
    }
}

void AudioArchive::finishOnQueue() {
    // Everything appended before finish() is in the inbox by now (finish closed it).
    drain();
    if (finished_) return;
    finished_ = true;
    auto& pending = encoder_->pending;
    const size_t r = pending.size() % OpusEncoder::kFrameSamples;
    if (r != 0) pending.resize(pending.size() + (OpusEncoder::kFrameSamples - r), 0);
    encodePending(true);
    if (writer_.hasBlocks()) output_(writer_.flushCluster());
}

QCoro::Task<void> AudioArchive::finish() {
    {
        std::lock_guard lock(inboxMutex_);
        closed_ = true;
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    queue_.async([this, promise] {
        finishOnQueue();
        promise->finish();
    });
    co_await done;
}

} // namespace pemmo
