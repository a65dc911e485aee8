#pragma once
// Takes one meeting-video spool to the service: makes the file to upload from the capture, opens
// (or reuses) a multipart upload, stores every part that has no ETag yet through a fresh presigned
// URL, completes the upload and attaches the video to the saved recording. Everything achieved is
// written into the spool's manifest at once, so a new job for the same spool (after a quit, a
// crash or a lost network) continues where the last one stopped.
//
// Threads: start() runs the job once, on a low-priority thread of its own with an event loop. The
// owner (on the main thread) sets the recording id, cancels the handle at quit or account change,
// and discards the job when the recording is thrown away. `lock_` guards the job's own fields, the
// spool's lock its manifest; the job never holds both at once.
#include <QString>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/VideoPartPlan.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadTransport.h"
#include "foundation/Backoff.h"
#include "foundation/JSONValue.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

namespace videoupload {
// A reused server upload that the service no longer knows: the job opens a new one, once.
struct UploadGone : std::exception {
    const char* what() const noexcept override { return "upload gone"; }
};
} // namespace videoupload

class VideoUploadJob : public std::enable_shared_from_this<VideoUploadJob> {
public:
    // How a job ended.
    struct Outcome {
        enum class Kind {
            Failed,    // the video will not reach the recording; `reason` says why
            Saved,     // completed and attached
            Uploaded,  // completed; attaching was not confirmed but the audio stream is known
            Cancelled, // cancelled or discarded; the job removed nothing
        };
        Kind kind = Kind::Cancelled;
        QString reason; // Failed only

        static Outcome failed(QString reason) { return {Kind::Failed, std::move(reason)}; }
        static Outcome saved() { return {Kind::Saved, {}}; }
        static Outcome uploaded() { return {Kind::Uploaded, {}}; }
        static Outcome cancelled() { return {Kind::Cancelled, {}}; }
        bool operator==(const Outcome&) const = default;
    };

    // Turns the capture file into the file to upload (source, destination).
    using Prepare = std::function<QCoro::Task<void>(QString, QString, CancellationToken)>;
    // Waits the given seconds (negative counts as 0); returns early, without an error, when the
    // token is cancelled.
    using Sleep = std::function<QCoro::Task<void>(double, CancellationToken)>;

    struct Tuning {
        Backoff backoff{1.0, 1.8, 60.0, 0.3, 0};
        int storageRefusals = 3;
        double patience = 1800;      // seconds one operation is retried
        double attachInterval = 5;   // seconds between attach attempts
        int attachTries = 120;
        Sleep sleep;                 // every wait of the job
        Prepare prepare;             // "capture.mp4" → "upload.mp4"
        // Where "now" comes from for the retry limit; the system clock when null. Read on the job's
        // thread.
        Clock* clock = nullptr;

        // The production values, with sleeps on `clock`.
        static Tuning standard(Prepare prepare, Clock& clock = Clock::system());
        // A sleep on `clock` that swallows the cancellation.
        static Sleep sleepOn(Clock& clock);
    };

    // The running job: its outcome once it ends, and its cancellation. Shared with the owner.
    class Handle {
    public:
        // Ends the job with `cancelled`, leaving spool and server upload as they are.
        void cancel() const { token_.cancel(); }
        bool isCancelled() const { return token_.isCancelled(); }
        const CancellationToken& token() const { return token_; }
        std::optional<Outcome> outcome() const;
        // The outcome, awaited on any thread that runs an event loop.
        QCoro::Task<Outcome> result();

    private:
        friend class VideoUploadJob;
        void finish(const Outcome& outcome);

        CancellationToken token_;
        mutable std::mutex mutex_;
        std::optional<Outcome> outcome_;
        std::vector<std::function<void()>> waiters_;
    };

    static std::shared_ptr<VideoUploadJob> make(std::shared_ptr<VideoSpool> spool,
                                                std::shared_ptr<VideoUploadTransport> transport, Tuning tuning);

    // Starts the job once; every later call returns the same handle.
    std::shared_ptr<Handle> start();
    // The recording the video belongs to; may arrive at any time (it is read at completion and
    // before every attach attempt). Also written into the manifest.
    void setRecordingId(std::optional<QString> recordingId);
    // Stops the job for good, deletes the server upload when one exists and removes the spool.
    QCoro::Task<void> discard();

    // Called on the job's thread with the stored share of the file (0 to 1): once before the first
    // part is sent and after every stored part. Set before start().
    std::function<void(double)> onProgress;

    const std::shared_ptr<VideoSpool>& spool() const { return spool_; }

private:
    VideoUploadJob(std::shared_ptr<VideoSpool> spool, std::shared_ptr<VideoUploadTransport> transport, Tuning tuning);

    // The upload the parts go to, with the size of "upload.mp4".
    struct Opened {
        VideoUploadTicket ticket;
        qint64 size = 0;
        bool reused = false; // opened by an earlier run
    };
    enum class RetryRule { Plain, Completion };

    QCoro::Task<Outcome> run(CancellationToken token);
    QCoro::Task<void> prepareUploadFile(CancellationToken token);
    QCoro::Task<Opened> ensureUpload(CancellationToken token);
    QCoro::Task<std::vector<VideoPartPlan::Part>> uploadParts(Opened opened, bool mayBeGone, CancellationToken token);
    QCoro::Task<QString> uploadPart(QString uploadId, VideoPartPlan::Part part, QByteArray bytes, int* refusals,
                                    bool* mayBeGone, CancellationToken token);
    QCoro::Task<JSONValue> completeUpload(std::vector<VideoPartPlan::Part> parts, bool mayBeGone,
                                          CancellationToken token);
    QCoro::Task<Outcome> attachVideo(JSONValue answer, CancellationToken token);
    QCoro::Task<void> withRetries(std::function<QCoro::Task<void>()> operation, RetryRule rule,
                                  CancellationToken token);
    QCoro::Task<Outcome> drop(std::exception_ptr failure, CancellationToken token);
    void report(double stored, double size);
    std::optional<QString> recordingId() const;
    std::chrono::milliseconds monotonicNow() const;

    const std::shared_ptr<VideoSpool> spool_;
    const std::shared_ptr<VideoUploadTransport> transport_;
    const Tuning tuning_;

    mutable std::mutex lock_; // guards the three fields below
    std::optional<QString> recordingId_;
    std::shared_ptr<Handle> task_;
    bool discardRequested_ = false;
};

// The retry policy of the job's operations, as a pure decision on one failure.
struct VideoRetryVerdict {
    bool retry = false;
    std::exception_ptr failure; // when final: what the operation ends with
};
// `completion` adds the service's 409 "complete_in_progress" to what is retried.
VideoRetryVerdict classifyVideoUploadFailure(std::exception_ptr failure, bool completion);
// The reason of a refused REST request: the body's "detail"."code", else "detail" when it is text,
// else "http_" and the status.
QString videoRefusalReason(int status, const QByteArray& body);

} // namespace pemmo
