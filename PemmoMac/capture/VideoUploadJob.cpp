#include "capture/VideoUploadJob.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <cmath>

#include "capture/VideoError.h"
#include "foundation/APIError.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

QCoro::Task<void> videoJobSleep(Clock& clock, double seconds, CancellationToken token) {
    const auto duration = std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
    try {
        co_await clock.sleep(duration, std::move(token));
    } catch (const Cancelled&) {
        // A cancelled wait ends early; the caller looks at the token next.
    }
}

qint64 videoJobFileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

// ---- handle ---------------------------------------------------------------------------------------

std::optional<VideoUploadJob::Outcome> VideoUploadJob::Handle::outcome() const {
    std::lock_guard guard(mutex_);
    return outcome_;
}

void VideoUploadJob::Handle::finish(const Outcome& outcome) {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard guard(mutex_);
        outcome_ = outcome;
        waiters.swap(waiters_);
    }
    for (auto& wake : waiters) wake();
}

QCoro::Task<VideoUploadJob::Outcome> VideoUploadJob::Handle::result() {
    auto event = std::make_shared<AsyncEvent>();
    QObject anchor; // on the awaiting thread: the outcome is handed over through it
    QPointer<QObject> context(&anchor);
    {
        std::lock_guard guard(mutex_);
        if (outcome_) co_return *outcome_;
        waiters_.push_back([context, event] {
            if (context) QMetaObject::invokeMethod(context.data(), [event] { event->set(); }, Qt::QueuedConnection);
        });
    }
    co_await *event;
    co_return *outcome();
}

// ---- job ------------------------------------------------------------------------------------------

VideoUploadJob::Tuning VideoUploadJob::Tuning::standard(Prepare prepare, Clock& clock) {
    Tuning tuning;
    tuning.prepare = std::move(prepare);
    tuning.sleep = sleepOn(clock);
    tuning.clock = &clock;
    return tuning;
}

VideoUploadJob::Sleep VideoUploadJob::Tuning::sleepOn(Clock& clock) {
    return [&clock](double seconds, CancellationToken token) { return videoJobSleep(clock, seconds, std::move(token)); };
}

VideoUploadJob::VideoUploadJob(std::shared_ptr<VideoSpool> spool, std::shared_ptr<VideoUploadTransport> transport,
                               Tuning tuning)
    : spool_(std::move(spool)), transport_(std::move(transport)), tuning_(std::move(tuning)) {
    recordingId_ = spool_->manifest().recordingId;
}

std::shared_ptr<VideoUploadJob> VideoUploadJob::make(std::shared_ptr<VideoSpool> spool,
                                                     std::shared_ptr<VideoUploadTransport> transport, Tuning tuning) {
    if (!tuning.sleep) tuning.sleep = Tuning::sleepOn(tuning.clock ? *tuning.clock : Clock::system());
    return std::shared_ptr<VideoUploadJob>(new VideoUploadJob(std::move(spool), std::move(transport), std::move(tuning)));
}

std::shared_ptr<VideoUploadJob::Handle> VideoUploadJob::start() {
    std::shared_ptr<Handle> handle;
    bool discarded = false;
    {
        std::lock_guard guard(lock_);
        if (task_) return task_;
        task_ = std::make_shared<Handle>();
        handle = task_;
        discarded = discardRequested_;
    }
    if (discarded) {
        handle->cancel();
        handle->finish(Outcome::cancelled());
        return handle;
    }

    // A thread of its own at low priority, with an event loop for the job's coroutines; it ends
    // when the job has its outcome and is deleted on the thread that started it.
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("app.pemmo.mac.video-upload"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    auto* launcher = new QObject();
    launcher->moveToThread(thread);
    auto self = shared_from_this();
    QMetaObject::invokeMethod(launcher, [self, handle, launcher, thread] {
        launcher->deleteLater();
        // The thread is the one started above, never the current one: a step that resumed
        // elsewhere would otherwise end that thread's loop (the main one's, say) with the job.
        [](std::shared_ptr<VideoUploadJob> job, std::shared_ptr<Handle> handle, QThread* thread) -> QCoro::Task<void> {
            Outcome outcome = Outcome::cancelled();
            try {
                outcome = co_await job->run(handle->token());
            } catch (const std::exception& e) {
                outcome = Outcome::failed(describeFailure(e));
            }
            handle->finish(outcome);
            // The job may hold the last references to objects of the starting thread (the storage
            // session, say): let them go there, not here.
            if (QThread::currentThread() != thread)
                pemmoCritical(logUpload) << "video upload ended off its own thread";
            QMetaObject::invokeMethod(thread, [job = std::move(job)] {}, Qt::QueuedConnection);
            thread->quit();
        }(self, handle, thread);
    }, Qt::QueuedConnection);
    return handle;
}

void VideoUploadJob::setRecordingId(std::optional<QString> recordingId) {
    {
        std::lock_guard guard(lock_);
        recordingId_ = recordingId;
    }
    spool_->update([&](VideoManifest& m) { m.recordingId = recordingId; });
}

std::optional<QString> VideoUploadJob::recordingId() const {
    std::lock_guard guard(lock_);
    return recordingId_;
}

QCoro::Task<void> VideoUploadJob::discard() {
    auto self = shared_from_this();
    std::shared_ptr<Handle> task;
    {
        std::lock_guard guard(lock_);
        discardRequested_ = true;
        task = task_;
    }
    if (task) {
        task->cancel();
        co_await task->result();
    }
    if (const auto uploadId = spool_->manifest().uploadId)
        co_await transport_->abortUpload(*uploadId, CancellationToken::none());
    spool_->remove();
}

std::chrono::milliseconds VideoUploadJob::monotonicNow() const {
    return (tuning_.clock ? *tuning_.clock : Clock::system()).monotonic();
}

void VideoUploadJob::report(double stored, double size) {
    if (onProgress) onProgress(stored / std::max(size, 1.0));
}

QCoro::Task<VideoUploadJob::Outcome> VideoUploadJob::run(CancellationToken token) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await prepareUploadFile(token);
        std::optional<JSONValue> answer;
        bool reopened = false;
        while (!answer) {
            const Opened opened = co_await ensureUpload(token);
            // Only an upload stored by an earlier run can have expired on the service.
            const bool mayBeGone = opened.reused && !reopened;
            try {
                const auto parts = co_await uploadParts(opened, mayBeGone, token);
                answer = co_await completeUpload(parts, mayBeGone, token);
            } catch (const videoupload::UploadGone&) {
                reopened = true;
                pemmoInfo(logUpload) << "video upload unknown to the service; opening a new one";
                spool_->update([](VideoManifest& m) {
                    m.uploadId.reset();
                    m.partSize.reset();
                    m.etags.clear();
                });
            }
        }
        const Outcome outcome = co_await attachVideo(*answer, token);
        spool_->remove();
        co_return outcome;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return co_await drop(failure, token);
}

QCoro::Task<VideoUploadJob::Outcome> VideoUploadJob::drop(std::exception_ptr failure, CancellationToken token) {
    QString reason;
    bool keep = false;
    bool cancelled = false;
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const VideoError& e) {
        reason = e.errorDescription();
        // A session that ended is not the video's fault: the owner's next session resumes it.
        keep = e.kind() == VideoError::Kind::Refused && e.text() == u"signed_out";
    } catch (const std::exception& e) {
        reason = describeFailure(e);
    } catch (...) {
        reason = QStringLiteral("unknown failure");
    }
    {
        std::lock_guard guard(lock_);
        cancelled = cancelled || discardRequested_;
    }
    if (cancelled || token.isCancelled()) co_return Outcome::cancelled();

    if (keep) {
        pemmoWarning(logUpload) << "video upload stopped:" << Public(reason) << "(spool kept for the next session)";
        co_return Outcome::failed(reason);
    }
    pemmoWarning(logUpload) << "video upload dropped:" << Public(reason);
    if (const auto uploadId = spool_->manifest().uploadId)
        co_await transport_->abortUpload(*uploadId, CancellationToken::none());
    spool_->remove();
    co_return Outcome::failed(reason);
}

QCoro::Task<void> VideoUploadJob::prepareUploadFile(CancellationToken token) {
    const QString capture = spool_->capturePath();
    const QString upload = spool_->uploadPath();
    const auto finishReady = [&] {
        spool_->update([](VideoManifest& m) { m.stage = VideoManifest::Stage::Ready; });
        if (videoJobFileSize(upload) <= 0) throw VideoError::emptyCapture();
    };

    if (spool_->manifest().stage == VideoManifest::Stage::Ready) {
        if (videoJobFileSize(upload) <= 0) throw VideoError::emptyCapture();
        co_return;
    }
    if (!QFileInfo::exists(capture)) throw VideoError::emptyCapture();

    std::exception_ptr failure;
    try {
        co_await tuning_.prepare(capture, upload, token);
    } catch (const Cancelled&) {
        throw;
    } catch (const VideoError& e) {
        // A capture that holds nothing is not uploaded in any form; the raw file would hold nothing too.
        if (e.kind() == VideoError::Kind::EmptyCapture) throw;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        token.throwIfCancelled();
        QFile::remove(capture);
        finishReady();
        co_return;
    }

    if (spool_->manifest().stage != VideoManifest::Stage::Captured) throw VideoError::remuxFailed();
    QString why;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        why = describeFailure(e);
    }
    pemmoWarning(logUpload).nospace() << "video fast-start failed (" << Reason(why) << "); uploading the capture file";
    QFile::remove(upload);
    if (!QFile::rename(capture, upload))
        throw PlatformError(QStringLiteral("PemmoMac.VideoUpload"), 1, QStringLiteral("The video file could not be moved."));
    token.throwIfCancelled();
    QFile::remove(capture);
    finishReady();
}

QCoro::Task<VideoUploadJob::Outcome> VideoUploadJob::attachVideo(JSONValue answer, CancellationToken token) {
    if (answer.isObject() && answer["attached"].boolValue() == true) co_return Outcome::saved();
    const VideoManifest m = spool_->manifest();
    if (!m.uploadId) co_return Outcome::uploaded();

    for (int attempt = 0; attempt < tuning_.attachTries; ++attempt) {
        token.throwIfCancelled();
        std::optional<JSONValue> body;
        if (const auto recording = recordingId()) {
            JSONObject members{{QStringLiteral("recording_id"), *recording}};
            if (m.streamId) members.insert(QStringLiteral("stream_id"), *m.streamId);
            body = JSONValue(std::move(members));
        } else if (m.streamId) {
            body = JSONValue::object({{QStringLiteral("stream_id"), *m.streamId}});
        }
        if (body) {
            std::optional<VideoError> refusal;
            bool attached = false;
            try {
                attached = !co_await transport_->attachUpload(*m.uploadId, *body, token);
            } catch (const Cancelled&) {
                throw;
            } catch (const APIError& e) {
                const int status = e.status();
                if (e.kind() == APIError::Kind::Http && status >= 400 && status <= 499 && status != 404 &&
                    status != 408 && status != 429) {
                    const JSONValue detail = parseJSON(e.body()).value_or(JSONValue())["detail"];
                    const QString* code = detail["code"].asString();
                    if (status == 409 && code && *code == u"already_attached")
                        attached = true;
                    else
                        refusal = VideoError::refused(code ? *code : QStringLiteral("attach_%1").arg(status));
                }
            } catch (...) {
                // Lost connections and time-outs: the next attempt may get through.
            }
            if (refusal) throw *refusal;
            if (attached) co_return Outcome::saved();
        }
        if (attempt + 1 < tuning_.attachTries) co_await tuning_.sleep(tuning_.attachInterval, token);
    }
    if (m.streamId) co_return Outcome::uploaded();
    co_return Outcome::failed(QStringLiteral("recording_not_saved"));
}

} // namespace pemmo
