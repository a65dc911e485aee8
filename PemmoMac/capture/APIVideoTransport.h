#pragma once
// The recording-video upload spoken to the service: the REST operations go through the signed-in
// user's API client; the parts go straight to the presigned storage URLs on a session of their
// own that carries no authorization, no cookies and no cache.
//
// A presigned URL receives the meeting's video, so only https URLs are used (http only in the
// development environment and only on loopback); any other answer is unusable.
//
// Threads: the operations may be awaited from any thread that runs an event loop (an upload job's
// thread); the REST calls and the storage transfers run on their sessions' thread.
#include <QPointer>
#include <chrono>
#include <memory>

#include "capture/VideoUploadTransport.h"
#include "foundation/APIClient.h"

namespace pemmo {

class HTTPSession;

class APIVideoTransport final : public VideoUploadTransport {
public:
    // The longest time a part's PUT may go without progress, and the most any storage transfer may
    // take.
    static constexpr std::chrono::milliseconds kPutIdleTimeout{std::chrono::seconds(120)};
    static constexpr std::chrono::milliseconds kStorageResourceTimeout{std::chrono::seconds(600)};

    // `storage` is made by makeStorageSession() on the main thread; `isStillAuthorized` goes with
    // every REST request.
    APIVideoTransport(APIClient& api, std::shared_ptr<HTTPSession> storage,
                      APIClient::AuthorizationCheck isStillAuthorized = {});

    // The storage session: no cookies, no cache, no extra headers, 60 s without progress aborts.
    static std::shared_ptr<HTTPSession> makeStorageSession();

    // Tests shorten these.
    std::chrono::milliseconds putIdleTimeout = kPutIdleTimeout;
    std::chrono::milliseconds storageResourceTimeout = kStorageResourceTimeout;

    QCoro::Task<VideoUploadTicket> createUpload(QString eventId, JSONValue body, CancellationToken token) override;
    QCoro::Task<QUrl> presignPart(QString uploadId, qint64 partNumber, CancellationToken token) override;
    QCoro::Task<QString> putPart(QUrl url, QByteArray bytes, CancellationToken token) override;
    QCoro::Task<JSONValue> completeUpload(QString uploadId, JSONValue body, CancellationToken token) override;
    QCoro::Task<bool> attachUpload(QString uploadId, JSONValue body, CancellationToken token) override;
    QCoro::Task<void> abortUpload(QString uploadId, CancellationToken token) override;

    // Whether a presigned URL may receive the video: https with a host; http only when
    // `development` is set and the host is loopback.
    static bool isUsableStorageURL(const QUrl& url, bool development);

private:
    struct Answer {
        JSONValue json;
        int status = 0;
    };
    // One REST request: the JSON answer (null when not JSON) and its status.
    QCoro::Task<Answer> send(QString method, QString path, std::optional<JSONValue> body, CancellationToken token);
    QCoro::Task<QString> putOnSessionThread(QUrl url, QByteArray bytes, CancellationToken token);

    QPointer<APIClient> api_;
    std::shared_ptr<HTTPSession> storage_;
    APIClient::AuthorizationCheck isStillAuthorized_;
    bool development_ = false;
};

} // namespace pemmo
