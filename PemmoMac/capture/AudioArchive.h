#pragma once
// The recording's encoding pipeline: the mono mix of every mixer chunk → 20 ms Opus packets
// (OpusEncoder) → WebM Clusters (WebMWriter) → one output callback (the uploader's append).
//
// All encoding runs on the archive's own serial queue ("app.pemmo.mac.archive"), so the capture
// path that delivers chunks never waits for it: append() copies the samples into an inbox and
// returns; once the inbox holds the samples that complete a Cluster, the queue drains it, encodes
// every whole frame and writes the blocks. Bytes leave only as complete Clusters (about one per
// second of audio), in stream order, on the queue, as soon as their last frame has arrived.
//
// Creation (by the recording coordinator, after the uploader has started):
//
//     auto archive = AudioArchive::create([uploader](const QByteArray& b) { uploader->append(b); });
//     if (!archive) throw archive.error();          // EncoderError: no archive is made
//     uploader->append((*archive)->header());       // the stream begins with the header
//     ... archive->append(chunk.monoSamples()) for every chunk ...
//     co_await archive->finish();                   // the last partial Cluster has been output
//
// The archive never writes the header itself; its creator sends header() to the same sink before
// the first append.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "capture/OpusEncoder.h"
#include "capture/WebMWriter.h"
#include "platform/SerialQueue.h"

namespace pemmo {

class AudioArchive {
public:
    // Receives the stream bytes on the archive's queue, once per finished Cluster, in order. It
    // must return quickly (the uploader only queues the bytes on its own queue).
    using Output = std::function<void(const QByteArray&)>;

    static constexpr qint32 kBitrate = 24000;
    static constexpr qint64 kSampleRate = 16000;
    static constexpr qint64 kClusterMs = 1000;
    static constexpr qint64 kPacketMs = 20;

    // Creates the queue, the encoder at `bitrate` and the writer (16 kHz, the encoder's pre-skip,
    // 1000 ms clusters, `appVersion` as the writing application). Fails with the encoder's error,
    // and then nothing is created.
    static std::expected<std::unique_ptr<AudioArchive>, EncoderError> create(Output output, qint32 bitrate,
                                                                              const QString& appVersion);
    // The same with the recording's settings: 24000 bit/s and the application's version.
    static std::expected<std::unique_ptr<AudioArchive>, EncoderError> create(Output output);

    // Runs what is queued (appends and finishes) to completion, then stops the queue.
    ~AudioArchive();
    AudioArchive(const AudioArchive&) = delete;
    AudioArchive& operator=(const AudioArchive&) = delete;

    // The stream header of the archive's writer. Any thread.
    const QByteArray& header() const { return header_; }
    // The Opus pre-skip the stream declares, in 48 kHz samples.
    qint64 preSkip48k() const { return preSkip48k_; }

    // Queues a run of mono capture samples (in practice the mono mix of one chunk). Any thread;
    // returns at once. Ignored once finish() has been called.
    void append(std::span<const qint16> samples);
    // The number of samples appended in all at which the next Cluster can leave, after
    // `appended`: the first packet after each whole second closes it (16320, 32320, ...).
    static qint64 nextClusterLeavesAt(qint64 appended);
    // How many times the queue drained the inbox (finish() included), for tests.
    int drains() const { return drains_.load(); }

    // Completes when every append made before it has been encoded, the tail has been padded with
    // silence to a whole 20 ms frame and encoded, and every Cluster (the last partial one
    // included) has been handed to the output. Later appends are ignored. Safe to call more than
    // once (the later calls send nothing). Any thread that runs an event loop.
    QCoro::Task<void> finish();

private:
    AudioArchive(Output output, std::unique_ptr<OpusEncoder> encoder, WebMWriter writer);

    void drain();             // on the queue: moves the inbox into the encoder and encodes
    void encodePending(bool flush);
    void finishOnQueue();

    // Touched only on the queue.
    std::atomic<int> drains_{0};
    std::unique_ptr<OpusEncoder> encoder_;
    WebMWriter writer_;
    bool finished_ = false;
    const Output output_;
    std::vector<qint16> work_;

    // Fixed at creation.
    const QByteArray header_;
    const qint64 preSkip48k_;

    // The inbox between append() and the queue.
    std::mutex inboxMutex_;
    std::vector<qint16> inbox_;
    bool drainScheduled_ = false;
    bool closed_ = false; // finish() was called: appends are ignored
    qint64 appended_ = 0;                     // samples taken in all
    qint64 drainAt_ = nextClusterLeavesAt(0); // the next drain

    // Declared last: destroyed first, so queued work finishes while the fields above live.
    SerialQueue queue_{QStringLiteral("app.pemmo.mac.archive")};
};

} // namespace pemmo
