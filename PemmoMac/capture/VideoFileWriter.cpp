#include "capture/VideoFileWriter.h"

#include <QFile>
#include <algorithm>
#include <deque>
#include <utility>

#include "capture/VideoError.h"
#include "capture/VideoMedia.h"
#include "capture/VideoWork.h"
#include "platform/Log.h"
#include "platform/Paths.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace pemmo {

namespace {

// The step that failed and the library's reason, when it gave one: "opening the file failed: No
// such file or directory". Neither names a path or anything of the person's.
PlatformError writerStepError(VideoMedia& media, const char* step, int code) {
    QString description = QString::fromUtf8(step && *step ? step : "writing the file failed");
    if (code < 0) description += QStringLiteral(": ") + media.errorText(code);
    return PlatformError(VideoFileWriter::errorDomain(), code, description);
}

} // namespace

// The media library's file, and the first failure it reported, as the application tells it.
struct VideoFileWriter::Impl {
    VideoMedia* media = nullptr;
    std::unique_ptr<VideoMediaFile> file;
    std::shared_ptr<const Failure> failure;
    // What waits on the queue, as the caller last said (set and read on the writer's one thread).
    int framesWaiting = 0;
    qint64 samplesWaiting = 0;
    // The last picture written and its time: repeated at the end when the window gave no picture
    // for a while (a still slide, a window that stopped changing or went away), since the file
    // keeps no picture's duration across a long gap at its end.
    VideoFrameRef lastFrame;
    qint64 lastTicks = -1;
    // Pictures stamped at or beyond the sound handed in so far (the time line lets a picture lead
    // the sound a little), in order: each is written once the sound reaches it, and those the sound
    // never reaches stay out of the file. So the last picture written is always one within the
    // sound, and the end's repeat is decided from it, however the window changed around the end.
    std::deque<std::pair<VideoFrameRef, qint64>> ahead;
    qint64 audioEnd = 0; // the tick after the last sample handed in

    // Writes the waiting pictures that lie before `until`; false when writing failed.
    bool writeAhead(qint64 until, int& written) {
        while (!ahead.empty() && ahead.front().second < until) {
            auto [frame, ticks] = std::move(ahead.front());
            ahead.pop_front();
            if (!check(file->encodeVideo(frame.get(), ticks))) return false;
            ++written;
            lastFrame = std::move(frame);
            lastTicks = ticks;
        }
        return true;
    }

    void close() {
        if (file) file->close();
    }

    bool ok() const { return file && file->ok() && !failure; }

    // Takes note of what a call into the file returned; false when it failed.
    bool check(int rc) {
        if (rc >= 0) return true;
        if (!failure) {
            failure = std::make_shared<PlatformError>(writerStepError(*media, file->failedStep(), rc));
            pemmoWarning(logScreen) << "video writer:" << Public(failure->localizedDescription());
        }
        return false;
    }
};

const QString& VideoFileWriter::errorDomain() {
    static const QString domain = QStringLiteral("PemmoMac.VideoFileWriter");
    return domain;
}

VideoFileWriter::VideoFileWriter(QString path, Settings settings)
    : path_(std::move(path)), settings_(settings), impl_(std::make_unique<Impl>()) {}

VideoFileWriter::~VideoFileWriter() = default;

std::unique_ptr<VideoFileWriter> VideoFileWriter::create(const QString& path, const Settings& settings) {
    VideoMedia* media = videoMedia();
    if (!media) throw PlatformError(errorDomain(), 0, QStringLiteral("the video media module could not be loaded"));
    std::unique_ptr<VideoFileWriter> writer(new VideoFileWriter(path, settings));
    Impl& w = *writer->impl_;
    w.media = media;
    QFile::remove(path);
    const VideoMediaSettings shape{settings.width,           settings.height,          settings.framesPerSecond,
                                   settings.videoBitsPerSecond, settings.audioBitsPerSecond, settings.fragmentSeconds,
                                   kTimescale};
    // The library creates files readable by everyone; one made owner-only first keeps its mode.
    const std::function<bool()> createFile = [path] { return Paths::createPrivateFile(path); };
    VideoMedia::CreateFailure failure;
    w.file = media->createFile(QFile::encodeName(path), shape, createFile, &failure);
    if (!w.file) throw writerStepError(*media, failure.step, failure.error);
    return writer;
}

void VideoFileWriter::setBacklog(int framesWaiting, qint64 samplesWaiting) {
    impl_->framesWaiting = framesWaiting;
    impl_->samplesWaiting = samplesWaiting;
}

bool VideoFileWriter::appendVideo(const VideoFrameRef& frame, qint64 ticks) {
    Impl& w = *impl_;
    if (finished_ || !w.ok() || !frame) return false;
    // Over a second of frames waiting means the encoder does not keep up: drop rather than fall further behind.
    if (w.framesWaiting > std::max(1, settings_.framesPerSecond) || frame->width != ((settings_.width + 1) & ~1) ||
        frame->height != ((settings_.height + 1) & ~1)) {
        ++framesDropped_;
        return false;
    }
    w.ahead.emplace_back(frame, ticks);
    // The sound stalls rarely for long; should it, the oldest picture goes in anyway rather than
    // pictures piling up here.
    if (qsizetype(w.ahead.size()) > std::max(1, settings_.framesPerSecond))
        return w.writeAhead(w.ahead.front().second + 1, framesWritten_);
    return w.writeAhead(w.audioEnd, framesWritten_);
}

bool VideoFileWriter::appendAudio(std::span<const qint16> samples, qint64 ticks) {
    Impl& w = *impl_;
    if (finished_ || !w.ok() || samples.empty()) return false;
    if (w.samplesWaiting > kTimescale) {
        ++audioChunksDropped_;
        return false;
    }
    if (!w.check(w.file->encodeAudio(samples.data(), qsizetype(samples.size()), ticks))) return false;
    w.audioEnd = std::max(w.audioEnd, ticks + qint64(samples.size()));
    return w.writeAhead(w.audioEnd, framesWritten_);
}

VideoFrameRef VideoFileWriter::makeBlankFrame() {
    VideoFramePool pool(settings_.width, settings_.height, 0);
    return pool.takeBlack();
}

bool VideoFileWriter::completeFile(qint64 endTicks) {
    Impl& w = *impl_;
    // The picture lasts as long as the sound: the last one again, one frame before the end, when
    // it would otherwise end more than a frame early (a picture lasts one frame in the file). Not
    // counted: framesWritten says how many pictures the window gave.
    const qint64 frameTicks = kTimescale / std::max(1, settings_.framesPerSecond);
    if (w.ok()) w.writeAhead(endTicks, framesWritten_);
    w.ahead.clear();
    if (w.ok() && w.lastFrame && endTicks - frameTicks > w.lastTicks + frameTicks)
        w.check(w.file->encodeVideo(w.lastFrame.get(), endTicks - frameTicks));
    w.lastFrame.reset();
    int trimmed = 0;
    const bool done = w.check(w.file->complete(endTicks, &trimmed));
    framesWritten_ -= trimmed;
    return done;
}

QCoro::Task<bool> VideoFileWriter::finish(qint64 endTicks) {
    if (finished_) co_return completed_;
    finished_ = true;
    if (!impl_->ok()) co_return false;
    std::function<bool()> complete = [this, endTicks] { return completeFile(endTicks); };
    completed_ = co_await videoWork<bool>(videoWorkInPool(), std::move(complete));
    co_return completed_;
}

void VideoFileWriter::cancel() {
    finished_ = true;
    impl_->ahead.clear();
    impl_->close();
    QFile::remove(path_);
}

std::shared_ptr<const Failure> VideoFileWriter::failure() const {
    return impl_->failure;
}

QCoro::Task<void> VideoFileWriter::makeUploadCopy(QString source, QString destination, CancellationToken token) {
    QFile::remove(destination);
    VideoMedia* media = videoMedia();
    if (!media) throw VideoError::remuxFailed();
    // Named first: g++ 12 destroys a closure temporary inside a co_await expression twice.
    std::function<VideoMedia::RemuxResult()> remux = [media, source, destination, token] {
        return media->remux(QFile::encodeName(source), QFile::encodeName(destination),
                            [destination] { return Paths::createPrivateFile(destination); },
                            [token] { return token.isCancelled(); });
    };
    const VideoMedia::RemuxResult result = co_await videoWork<VideoMedia::RemuxResult>(videoWorkInPool(), std::move(remux));
    if (result.cancelled) throw Cancelled();
    if (result.empty) throw VideoError::emptyCapture();
    if (result.failed) {
        const PlatformError error = writerStepError(*media, result.step, result.error);
        pemmoWarning(logScreen) << "upload copy failed:" << Public(error.localizedDescription());
        if (result.error < 0) throw error;
        throw VideoError::remuxFailed();
    }
}

} // namespace pemmo
