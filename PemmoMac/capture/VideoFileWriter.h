#pragma once
// Writes one recording's meeting video into one MP4 file: H.264 video from NV12 frames and AAC
// audio from the recording's 16 kHz mono samples, each at the time the capture core gives it, in
// ticks of 1/16000 s (the audio sample clock). The file is fragmented (an empty index up front,
// a fragment every `fragmentSeconds`), so that after a crash it stays readable up to its last
// complete fragment. makeUploadCopy turns a finished file into the upload file: the same packets,
// index first.
//
// A writer is used from one thread at a time (the core's writer queue, then the task that
// finishes it).
#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <span>

#include "capture/VideoFrame.h"
#include "platform/Async.h"
#include "platform/Failure.h"

namespace pemmo {

class VideoFileWriter {
public:
    // The defaults are the file every recording's video is written with.
    struct Settings {
        int width = 1280;
        int height = 720;
        int framesPerSecond = 12;
        int videoBitsPerSecond = 800000;
        int audioBitsPerSecond = 32000;
        double fragmentSeconds = 10.0;

        bool operator==(const Settings&) const = default;
    };

    // Ticks per second of every time the writer takes.
    static constexpr int kTimescale = 16000;
    // Error domain of what the media library reports ("PemmoMac.VideoFileWriter", its code).
    static const QString& errorDomain();

    // Replaces any file at `path` and starts writing it. Throws a PlatformError whose description
    // names the step that failed and the media library's reason ("opening the file failed: No
    // such file or directory"), with the library's code (0 when it gave none).
    static std::unique_ptr<VideoFileWriter> create(const QString& path, const Settings& settings);
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // One frame of the writer's size at `ticks`. False when finished or failed (not counted), or
    // when the encoder is behind (counted in framesDropped). A frame at or beyond the sound handed
    // in so far waits until the sound reaches it; one the sound's end does not reach is left out.
    bool appendVideo(const VideoFrameRef& frame, qint64 ticks);
    // One chunk of mono samples starting at `ticks`. False for an empty chunk, when finished or
    // failed (none counted), or when the encoder is behind (counted in audioChunksDropped).
    bool appendAudio(std::span<const qint16> samples, qint64 ticks);
    // A black frame of the writer's size; null when no memory could be had.
    VideoFrameRef makeBlankFrame();

    // How much waits for the writer on its queue: frames, and audio samples. Above one second's
    // worth of either, the writer counts itself behind and drops what is handed to it.
    void setBacklog(int framesWaiting, qint64 samplesWaiting);

    // Ends both tracks at `endTicks` and completes the file, off the calling thread. True when the
    // file was completed; a second call only repeats whether the first completed it.
    QCoro::Task<bool> finish(qint64 endTicks);
    // Stops writing and deletes the file, whatever state the writer is in.
    void cancel();
    // Why writing failed, once it has; null while all is well.
    std::shared_ptr<const Failure> failure() const;

    // Pictures handed in and written (not the last one repeated at the end).
    int framesWritten() const { return framesWritten_; }
    int framesDropped() const { return framesDropped_; }
    int audioChunksDropped() const { return audioChunksDropped_; }

    // Copies the finished file at `source` into `destination` with its index before the media data,
    // nothing re-encoded, off the calling thread. Replaces `destination`; on failure leaves none and
    // throws the media library's error or VideoError::remuxFailed. Fits VideoUploadJob's `prepare`.
    static QCoro::Task<void> makeUploadCopy(QString source, QString destination,
                                            CancellationToken token = CancellationToken::none());

    struct Impl;

private:
    VideoFileWriter(QString path, Settings settings);

    // Runs on whichever thread finish() hands the work to.
    bool completeFile(qint64 endTicks);

    QString path_;
    Settings settings_;
    std::unique_ptr<Impl> impl_;
    int framesWritten_ = 0;
    int framesDropped_ = 0;
    int audioChunksDropped_ = 0;
    bool finished_ = false;
    bool completed_ = false;
};

} // namespace pemmo
