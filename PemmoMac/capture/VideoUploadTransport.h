#pragma once
// The recording-video upload as the upload job sees it: open an upload for a calendar event, get a
// presigned storage URL for one part, store the part there, complete the upload with the parts'
// ETags, attach it to the saved recording, delete it. APIVideoTransport speaks it to the service;
// tests may put another in its place.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

#include "foundation/JSONValue.h"
#include "platform/Async.h"

namespace pemmo {

// The limits of one upload, from the service's answer to opening it.
struct VideoUploadTicket {
    static constexpr qint64 kDefaultPartSize = 8388608;
    static constexpr qint64 kDefaultMinPartSize = 5242880;
    static constexpr qint64 kDefaultMaxParts = 820;
    static constexpr qint64 kDefaultMaxBytes = 4294967296;

    QString uploadId;
    qint64 partSize = kDefaultPartSize;
    qint64 minPartSize = kDefaultMinPartSize;
    qint64 maxParts = kDefaultMaxParts;
    qint64 maxBytes = kDefaultMaxBytes;

    // "upload_id" must be non-empty text; the limits read as integers (numbers or number texts)
    // and take their defaults when missing or unreadable. Absent when the answer is unusable.
    static std::optional<VideoUploadTicket> fromJson(const JSONValue& json);
    bool operator==(const VideoUploadTicket&) const = default;
};

class VideoUploadTransport {
public:
    virtual ~VideoUploadTransport() = default;

    // Opens an upload for `eventId`.
    virtual QCoro::Task<VideoUploadTicket> createUpload(QString eventId, JSONValue body, CancellationToken token) = 0;
    // A fresh presigned URL for one part.
    virtual QCoro::Task<QUrl> presignPart(QString uploadId, qint64 partNumber, CancellationToken token) = 0;
    // Stores one part at a presigned URL; its ETag exactly as the storage sent it.
    virtual QCoro::Task<QString> putPart(QUrl url, QByteArray bytes, CancellationToken token) = 0;
    // Completes the upload; the service's whole answer.
    virtual QCoro::Task<JSONValue> completeUpload(QString uploadId, JSONValue body, CancellationToken token) = 0;
    // Attaches the upload to a recording; true while attaching is still pending.
    virtual QCoro::Task<bool> attachUpload(QString uploadId, JSONValue body, CancellationToken token) = 0;
    // Deletes the upload; never fails.
    virtual QCoro::Task<void> abortUpload(QString uploadId, CancellationToken token) = 0;
};

} // namespace pemmo
