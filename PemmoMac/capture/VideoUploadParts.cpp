// The upload's middle: opening or reusing the server upload, storing the parts, completing it,
// and the retry policy those three operations run under.
#include <QFile>
#include <QFileInfo>
#include <limits>

#include "capture/VideoError.h"
#include "capture/VideoUploadJob.h"
#include "foundation/APIError.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

const QString kVideoPartsDomain = QStringLiteral("PemmoMac.VideoUpload");

PlatformError videoFileError(int code, const QString& text) {
    return PlatformError(kVideoPartsDomain, code, text);
}

// A limit no file reaches, for an upload reused from the manifest.
constexpr qint64 kReusedMaxBytes = std::numeric_limits<qint64>::max();
constexpr qint64 kReusedMaxParts = 10000;

} // namespace

QString videoRefusalReason(int status, const QByteArray& body) {
    const JSONValue detail = parseJSON(body).value_or(JSONValue())["detail"];
    if (const QString* code = detail["code"].asString(); code && detail.isObject()) return *code;
    if (const QString* text = detail.asString()) return *text;
    return QStringLiteral("http_%1").arg(status);
}

VideoRetryVerdict classifyVideoUploadFailure(std::exception_ptr failure, bool completion) {
    const auto retry = VideoRetryVerdict{true, nullptr};
    const auto final = [](std::exception_ptr f) { return VideoRetryVerdict{false, std::move(f)}; };
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return final(failure);
    } catch (const videoupload::UploadGone&) {
        return final(failure);
    } catch (const VideoError& e) {
        return e.kind() == VideoError::Kind::Storage ? retry : final(failure);
    } catch (const APIError& e) {
        switch (e.kind()) {
        case APIError::Kind::Unauthenticated:
            return final(std::make_exception_ptr(VideoError::refused(QStringLiteral("signed_out"))));
        case APIError::Kind::Decoding:
        case APIError::Kind::Transport:
        case APIError::Kind::InvalidResponse:
            return retry;
        case APIError::Kind::Http:
            break;
        }
        const int status = e.status();
        if (status >= 500 || status == 408 || status == 429) return retry;
        if (completion && status == 409) {
            const JSONValue detail = parseJSON(e.body()).value_or(JSONValue())["detail"];
            const QString* code = detail["code"].asString();
            if (code && *code == u"complete_in_progress") return retry;
        }
        return final(std::make_exception_ptr(VideoError::refused(videoRefusalReason(status, e.body()))));
    } catch (...) {
        return retry;
    }
}

QCoro::Task<void> VideoUploadJob::withRetries(std::function<QCoro::Task<void>()> operation, RetryRule rule,
                                              CancellationToken token) {
    const auto start = monotonicNow();
    for (qint64 attempt = 0;; ++attempt) {
        token.throwIfCancelled();
        std::exception_ptr failure;
        try {
            co_await operation();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        const VideoRetryVerdict verdict = classifyVideoUploadFailure(failure, rule == RetryRule::Completion);
        if (!verdict.retry) std::rethrow_exception(verdict.failure);
        const double elapsed = double((monotonicNow() - start).count()) / 1000.0;
        if (elapsed >= tuning_.patience) throw VideoError::gaveUp(QStringLiteral("network_unavailable"));
        co_await tuning_.sleep(tuning_.backoff.delay(attempt), token);
    }
}

QCoro::Task<VideoUploadJob::Opened> VideoUploadJob::ensureUpload(CancellationToken token) {
    Opened opened;
    opened.size = [&] {
        const QFileInfo info(spool_->uploadPath());
        return info.exists() ? info.size() : qint64(0);
    }();
    const VideoManifest m = spool_->manifest();
    if (m.uploadId && m.partSize) {
        opened.ticket.uploadId = *m.uploadId;
        opened.ticket.partSize = *m.partSize;
        opened.ticket.minPartSize = VideoUploadTicket::kDefaultMinPartSize;
        opened.ticket.maxParts = kReusedMaxParts;
        opened.ticket.maxBytes = kReusedMaxBytes;
        opened.reused = true;
        co_return opened;
    }

    JSONObject members{{QStringLiteral("mime_type"), QStringLiteral("video/mp4")},
                       {QStringLiteral("width"), m.width},
                       {QStringLiteral("height"), m.height},
                       {QStringLiteral("source"), QStringLiteral("mac")}};
    if (m.streamId) members.insert(QStringLiteral("stream_id"), *m.streamId);
    if (m.liveSessionId) members.insert(QStringLiteral("live_session_id"), *m.liveSessionId);
    const JSONValue body(std::move(members));
    std::function<QCoro::Task<void>()> open = [&]() -> QCoro::Task<void> {
        opened.ticket = co_await transport_->createUpload(m.eventId, body, token);
    };
    co_await withRetries(open, RetryRule::Plain, token);

    const VideoUploadTicket& ticket = opened.ticket;
    if (opened.size > ticket.maxBytes) {
        // Recorded first so that dropping the job deletes the upload just opened.
        spool_->update([&](VideoManifest& manifest) { manifest.uploadId = ticket.uploadId; });
        throw VideoError::tooLarge();
    }
    const qint64 size = opened.size;
    const auto parts = size > 0 ? VideoPartPlan::parts(size, VideoPartPlan::partSize(size, ticket))
                                : std::vector<VideoPartPlan::Part>();
    spool_->update([&](VideoManifest& manifest) {
        manifest.uploadId = ticket.uploadId;
        manifest.partSize = parts.empty() ? ticket.partSize : parts.front().length;
        manifest.etags.clear();
    });
    co_return opened;
}

QCoro::Task<std::vector<VideoPartPlan::Part>> VideoUploadJob::uploadParts(Opened opened, bool mayBeGone,
                                                                          CancellationToken token) {
    const VideoManifest planned = spool_->manifest();
    const qint64 size = opened.size;
    const auto parts = VideoPartPlan::parts(size, planned.partSize.value_or(opened.ticket.partSize));
    const QString uploadId = planned.uploadId.value_or(opened.ticket.uploadId);

    QFile file(spool_->uploadPath());
    if (!file.open(QIODevice::ReadOnly)) throw videoFileError(2, QStringLiteral("The video file could not be opened."));

    qint64 done = 0;
    for (const auto& part : parts) {
        if (planned.etags.contains(QString::number(part.number))) done += part.length;
    }
    report(double(done), double(size));

    bool firstPresign = mayBeGone;
    for (const auto& part : parts) {
        if (spool_->manifest().etags.contains(QString::number(part.number))) continue;
        // Only this part's bytes are held: the file is never read whole.
        if (!file.seek(part.offset)) throw videoFileError(3, QStringLiteral("The video file could not be read."));
        const QByteArray bytes = file.read(part.length);
        if (file.error() != QFileDevice::NoError) throw videoFileError(3, QStringLiteral("The video file could not be read."));
        if (bytes.size() < part.length) throw VideoError::emptyCapture();

        int refusals = 0;
        QString etag;
        std::function<QCoro::Task<void>()> store = [&]() -> QCoro::Task<void> {
            etag = co_await uploadPart(uploadId, part, bytes, &refusals, &firstPresign, token);
        };
        co_await withRetries(store, RetryRule::Plain, token);
        spool_->update([&](VideoManifest& m) { m.etags[QString::number(part.number)] = etag; });
        done += part.length;
        report(double(done), double(size));
    }
    co_return parts;
}

QCoro::Task<QString> VideoUploadJob::uploadPart(QString uploadId, VideoPartPlan::Part part, QByteArray bytes,
                                                int* refusals, bool* mayBeGone, CancellationToken token) {
    // Every attempt asks for a fresh URL: an earlier one may have expired.
    QUrl url;
    try {
        url = co_await transport_->presignPart(uploadId, part.number, token);
    } catch (const APIError& e) {
        if (*mayBeGone && e.isHttp(404)) throw videoupload::UploadGone();
        throw;
    }
    *mayBeGone = false;
    try {
        co_return co_await transport_->putPart(url, std::move(bytes), token);
    } catch (const VideoError& e) {
        const int status = e.status();
        const bool counted = e.kind() == VideoError::Kind::Storage && status >= 400 && status <= 499 &&
                             status != 403 && status != 408 && status != 429;
        if (!counted) throw;
        if (++*refusals < tuning_.storageRefusals) throw;
        throw VideoError::refused(QStringLiteral("storage_%1").arg(status));
    }
}

QCoro::Task<JSONValue> VideoUploadJob::completeUpload(std::vector<VideoPartPlan::Part> parts, bool mayBeGone,
                                                      CancellationToken token) {
    const VideoManifest m = spool_->manifest();
    if (!m.uploadId) throw VideoError::emptyCapture();
    JSONValue::Array list;
    list.reserve(parts.size());
    for (const auto& part : parts) {
        const auto etag = m.etags.find(QString::number(part.number));
        list.push_back(JSONValue::object({{QStringLiteral("part_number"), part.number},
                                          {QStringLiteral("etag"), etag == m.etags.end() ? QString() : etag->second}}));
    }
    JSONObject members{{QStringLiteral("parts"), JSONValue(std::move(list))},
                       {QStringLiteral("duration_s"), m.durationSeconds},
                       {QStringLiteral("width"), m.width},
                       {QStringLiteral("height"), m.height}};
    if (m.streamId) members.insert(QStringLiteral("stream_id"), *m.streamId);
    if (const auto recording = recordingId()) members.insert(QStringLiteral("recording_id"), *recording);
    const JSONValue body(std::move(members));

    JSONValue answer;
    std::function<QCoro::Task<void>()> complete = [&]() -> QCoro::Task<void> {
        try {
            answer = co_await transport_->completeUpload(*m.uploadId, body, token);
        } catch (const APIError& e) {
            if (mayBeGone && e.isHttp(404)) throw videoupload::UploadGone();
            throw;
        }
    };
    co_await withRetries(complete, RetryRule::Completion, token);
    co_return answer;
}

} // namespace pemmo
