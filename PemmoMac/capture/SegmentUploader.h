#pragma once
// Carries one recording's audio to the service. The recording coordinator creates an uploader per
// recording, opens the service's recording stream with start(), and hands it every piece of the
// WebM stream through append(). The uploader copies the bytes into the disk spool, cuts them into
// numbered segments (at 256 KiB, or 15 s after the previous cut), uploads them strictly in order,
// one at a time, retrying a failed upload with backoff until the service accepts or refuses it,
// and sends a heartbeat while the stream is open. finish() drains the segments and has the service
// turn the stream into a recording; resume() rebuilds an uploader from a spool left behind by an
// earlier run so that saving can be retried after a restart.
//
// Threads: the uploader is a main-thread object. Spool writes, cuts, acknowledgements and state
// changes run on its serial queue "app.pemmo.mac.uploader"; append(), setRecordingTime() and
// setLiveSessionId() only post there and may be called from any thread. Network requests, the
// upload loop, the heartbeat and finish() run as coroutines on the main thread and reach the
// queue's fields through posted hops, never by blocking. Every published state reaches onState on
// the main thread, in order.
#include <QObject>
#include <QCoroTask>
#include <atomic>
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "capture/DiskSpool.h"
#include "foundation/JSONValue.h"
#include "records/StreamCreateResponse.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/SerialQueue.h"

namespace pemmo {

class APIClient;
class SegmentChannel;
struct UploaderJob;

// Tuning of a SegmentUploader; every field has the production value by default. Tests inject a
// manual clock and a temporary spool root.
struct SegmentUploaderOptions {
    Clock* clock = nullptr; // the system clock when absent
    QString spoolRoot;      // DiskSpool::root() when empty
    std::chrono::milliseconds finalizePollInterval{3000};
    std::chrono::milliseconds drainLimit{20000};
    // Unacknowledged segment bytes kept in memory; beyond it, segments whose bytes are safely in
    // the spool wait there and are read back when their turn comes.
    qint64 memoryLimit = 104857600;
};

class SegmentUploader : public QObject {
    Q_OBJECT
public:
    using Segment = DiskSpool::Segment;

    // The published state of the upload.
    struct State {
        enum class Kind { Idle, Opening, Streaming, Draining, Finalizing, Completed, Failed, Abandoned };
        Kind kind = Kind::Idle;
        qint64 lastSeq = 0;      // Streaming: the last acknowledged segment number
        qint64 pendingBytes = 0; // Streaming: bytes cut and not yet acknowledged
        std::optional<QString> recordingId;  // Completed
        std::optional<QString> attachmentId; // Completed
        QString message;                     // Failed: the user-facing text

        static State of(Kind kind) {
            State s;
            s.kind = kind;
            return s;
        }
        static State idle() { return of(Kind::Idle); }
        static State opening() { return of(Kind::Opening); }
        static State streaming(qint64 lastSeq, qint64 pendingBytes) {
            State s = of(Kind::Streaming);
            s.lastSeq = lastSeq;
            s.pendingBytes = pendingBytes;
            return s;
        }
        static State draining() { return of(Kind::Draining); }
        static State finalizing() { return of(Kind::Finalizing); }
        static State completed(std::optional<QString> recording, std::optional<QString> attachment) {
            State s = of(Kind::Completed);
            s.recordingId = std::move(recording);
            s.attachmentId = std::move(attachment);
            return s;
        }
        static State failed(QString text) {
            State s = of(Kind::Failed);
            s.message = std::move(text);
            return s;
        }
        static State abandoned() { return of(Kind::Abandoned); }
        bool operator==(const State&) const = default;
    };

    // The service's answer to the open request.
    using StreamCreateResponse = ::pemmo::StreamCreateResponse;

    // What a successful finish() gives.
    struct Saved {
        QString recordingId;
        std::optional<QString> attachmentId;
        bool operator==(const Saved&) const = default;
    };

    // Failures raised by the uploader itself: domain "PemmoMac.Upload".
    enum ErrorCode {
        DrainIncomplete = 2,
        FinalizeRefused = 3,
        StreamAbandoned = 4,
        FinalizeTimeout = 5,
        NotConfirmed = 6,
    };

    using Options = SegmentUploaderOptions;

    // An uploader for a new recording. Nothing is sent before start().
    SegmentUploader(APIClient& api, QString eventId, std::optional<QString> liveSessionId,
                    std::optional<QString> ownerId, std::optional<QString> title, Options options = {},
                    QObject* parent = nullptr);
    // An uploader rebuilt from a spool left by an earlier run: it holds every unacknowledged
    // segment, sends nothing and starts nothing, and is in `failed` ("The app closed before saving
    // finished.", or the reason a parked stream needs attention) until finish() is called. Fails
    // when the spool cannot be reopened or does not fit its file (the folder is then parked as
    // "unreadable", which DiskSpool::scan still lists so that the user can delete it).
    static std::expected<std::unique_ptr<SegmentUploader>, PlatformError>
    resume(APIClient& api, const DiskSpool::Manifest& manifest, const QString& spoolRoot,
           std::chrono::milliseconds finalizePollInterval = std::chrono::milliseconds(3000), Options options = {});

    // The file work of resume(), apart so that it can run off the main thread (on any one thread):
    // the spool reopened, the places of its unacknowledged segments, an uncut tail listed as one
    // more segment, an unreadable spool parked. Fails as resume() does.
    struct ReopenedSpool {
        std::shared_ptr<DiskSpool> spool;
        std::vector<DiskSpool::Range> ranges;
        qint64 listedBefore = 0; // segments the manifest listed when it was read
        qint64 listedBytes = 0;  // bytes of the segments listed now
    };
    static std::expected<ReopenedSpool, PlatformError> reopenSpool(const DiskSpool::Manifest& manifest,
                                                                    const QString& spoolRoot);
    // The uploader over a spool reopenSpool() gave, for `manifest`; reads and writes no file.
    static std::unique_ptr<SegmentUploader>
    resume(APIClient& api, const DiskSpool::Manifest& manifest, ReopenedSpool reopened, const QString& spoolRoot,
           std::chrono::milliseconds finalizePollInterval = std::chrono::milliseconds(3000), Options options = {});
    ~SegmentUploader() override;

    // Opens the recording stream ("meeting_audio" for a capture on this computer), creates the
    // spool and starts the flush timer, the heartbeat and the upload loop.
    QCoro::Task<StreamCreateResponse> start(QString sourceMode);
    // Hands over the next bytes of the WebM stream; returns at once, from any thread.
    void append(const QByteArray& bytes);
    // The recording's elapsed whole seconds (the coordinator's ticker, once a second). The spool's
    // manifest takes each value; a change of the time alone is saved at most every
    // kRecordingTimeSaveInterval, any other save of the manifest carries the newest.
    static constexpr std::chrono::seconds kRecordingTimeSaveInterval{5};
    void setRecordingTime(qint64 seconds);
    // The live-session identifier, once known or changed.
    void setLiveSessionId(const std::optional<QString>& identifier);

    // Stops every task of the uploader for good and keeps the spool for the next start; with
    // `closeSpool` the spool file is closed too. Blocks briefly for the queue.
    void suspend(bool closeSpool);
    // The recording waits for the user to retry saving: stops the upload loop and every task,
    // closes the spool file (the folder stays) and lets the queue's thread go, so that a waiting
    // recording holds neither. finish() takes up again what it needs.
    QCoro::Task<void> rest();
    // Gives the recording up: stops the tasks, deletes the stream on the service (failure
    // ignored) and removes the spool. Ends in `abandoned`.
    QCoro::Task<void> deleteStream();
    // Drains every cut segment, finalizes the stream and waits for the service's recording.
    // On failure the uploader and its spool stay usable for another call.
    QCoro::Task<Saved> finish(qint64 durationSeconds);

    // Main-thread reads of what was last published.
    const State& state() const { return publishedState_; }
    const std::optional<QString>& streamId() const { return streamId_; }
    const std::optional<QString>& storageEventId() const { return storageEventId_; }
    const QString& eventId() const { return eventId_; }
    // A text when the local copy of the recording is not being kept completely (the spool could
    // not be created, or the disk refuses writes); absent while the spool is healthy. The upload
    // goes on either way.
    const std::optional<QString>& spoolProblem() const { return publishedSpoolProblem_; }
    // The spool folder, when there is one.
    QString spoolDirectory() const;
    // Why a resumed stream needs the user's attention (DiskSpool::Park*), when it was parked.
    const std::optional<QString>& parkedReason() const { return parkedReason_; }
    // Unacknowledged segment bytes held in memory right now (waits briefly for the queue).
    qint64 bytesHeldInMemory() const;

    // Called on the main thread with every published state, in order.
    std::function<void(const State&)> onState;
    // Called on the main thread when spoolProblem() changes. The application leaves it unset: the
    // upload goes on from memory and the problem is logged; no view shows it.
    std::function<void(const std::optional<QString>&)> onSpoolProblem;

    // Constants of the protocol and the cutting rule.
    static constexpr qint64 kCutBytes = 262144;          // cut when the buffer holds this much
    static constexpr qint64 kMaxQueuedBytes = 104857600; // more unacknowledged bytes fail the upload
    static constexpr std::chrono::milliseconds kFlushTick{5000};
    static constexpr std::chrono::milliseconds kFlushAfter{15000};
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};
    static constexpr std::chrono::milliseconds kDrainCheck{100};
    static constexpr std::chrono::milliseconds kPollLimit{600000};

Q_SIGNALS:
    // Emitted after state() or spoolProblem() changed.
    void changed();

private:
    SegmentUploader(APIClient& api, QString eventId, Options options, QObject* parent);

    // Runs `fn` on the queue and resumes the caller on the main thread with its result. Callers
    // build `fn` in a named local: g++ 12 destroys a capturing lambda temporary of a co_await
    // expression twice.
    template <typename F>
    auto onQueue(F fn) -> QCoro::Task<std::invoke_result_t<F>>;

    // Queue work.
    void appendOnQueue(const QByteArray& bytes);
    void flush();
    void flushIfIdle(qint64 cutsSeen);
    void acknowledge(qint64 seq);
    void listSegments();
    void syncSpool();
    struct Turn;
    Turn takeTurn(qint64 seq);
    void failUpload(const QString& text);
    void beginDrain();
    void requeuePending(const std::shared_ptr<SegmentChannel>& channel);
    void discardSpool();
    void closeSpool();
    void setState(State state); // on the queue: set and publish
    void publishState();
    void noteSpoolFailure(const std::optional<PlatformError>& failure);
    void park(const QString& reason);

    // Main-thread tasks.
    void startFlushTimer();
    void startHeartbeat(std::chrono::milliseconds interval);
    void startUploadLoop(std::shared_ptr<SegmentChannel> channel);
    void stopTasks();
    QCoro::Task<void> runUploadLoop(std::shared_ptr<SegmentChannel> channel, CancellationToken token);
    QCoro::Task<void> runHeartbeat(std::chrono::milliseconds interval, CancellationToken token);
    QCoro::Task<void> runFlushTimer(CancellationToken token);
    QCoro::Task<void> uploadSegment(qint64 seq, QByteArray data, CancellationToken token);
    QCoro::Task<bool> sendWithRetry(qint64 seq, QByteArray data, CancellationToken token);
    QCoro::Task<std::optional<Saved>> completeIfFinalized(const JSONValue& answer);
    QCoro::Task<JSONValue> requestStatus();
    QCoro::Task<void> checkpoint();
    bool isSuspended() const;

    APIClient& api_;
    Clock& clock_;
    const QString eventId_;
    QString mimeType_;
    std::optional<QString> ownerId_;
    std::optional<QString> title_;
    QString spoolRoot_;
    std::chrono::milliseconds finalizePollInterval_;
    std::chrono::milliseconds drainLimit_;
    qint64 memoryLimit_;
    std::optional<QString> parkedReason_;

    // Main thread.
    std::optional<QString> streamId_;
    std::optional<QString> storageEventId_;
    std::shared_ptr<UploaderJob> flushTimer_;
    std::shared_ptr<UploaderJob> heartbeatTask_;
    std::shared_ptr<UploaderJob> uploadLoop_;
    std::chrono::milliseconds lastFlush_{0};
    qint64 cutsSeen_ = 0;
    CancellationToken suspendToken_; // cancelled by suspend(): wakes finish() from its sleeps
    State publishedState_;
    std::optional<QString> publishedSpoolProblem_;

    // Owned by the queue (set before any task exists, or only touched on the queue).
    std::shared_ptr<DiskSpool> spool_;
    std::shared_ptr<SegmentChannel> continuation_;
    QByteArray buffer_;
    qint64 nextSeq_ = 1;
    qint64 recordingTime_ = 0;
    std::optional<std::chrono::milliseconds> recordingTimeSavedAt_; // the last save for the time alone
    qint64 queuedBytes_ = 0;
    qint64 lastAcked_ = 0;
    // A segment cut and not yet acknowledged: its bytes in memory, or (past the memory limit) only
    // its place in the spool file.
    struct Pending {
        QByteArray data;
        qint64 offset = 0;
        qint64 length = 0;
        bool inMemory = true;
    };
    std::map<qint64, Pending> pendingSegments_;
    qint64 memoryBytes_ = 0;  // bytes of pendingSegments_ held in memory
    qint64 cutBytes_ = 0;     // stream bytes cut into segments so far
    qint64 durableBytes_ = 0; // spool file bytes known to be on stable storage
    qint64 listedCount_ = 0;  // segments listed in the spool manifest
    qint64 listedBytes_ = 0;  // their total length
    std::deque<qint64> unlisted_; // lengths of the segments cut after those, in order
    std::optional<QString> liveSessionId_;
    std::optional<QString> fatal_;
    std::optional<QString> spoolProblem_;
    bool spoolClosed_ = false;
    // The file was closed while the recording waits (resumed or resting), not given up: bytes
    // appended later open it again.
    bool spoolResting_ = false;
    qint64 cuts_ = 0;
    State state_;
    std::atomic<bool> suspended_{false};

    // Last member: destroyed first, so work still queued runs while the fields above exist.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace pemmo
