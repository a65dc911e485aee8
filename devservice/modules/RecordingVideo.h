#pragma once
// The recording-video upload of the development service: a meeting-window video goes up in
// presigned parts, is completed into one file and attached to the saved recording.
//
//   POST   "/calendar/events/{event}/recording-video" {"mime_type", "width", "height", "source", ...}
//          → the ticket {"upload_id", "part_size_bytes", "min_part_size_bytes", "max_parts",
//          "max_bytes"}; `ticket` replaces or removes members.
//   POST   "/calendar/recording-video/{upload}/parts" {"part_numbers": [n, ...]} → {"parts":
//          [{"part_number", "url"}]}: a fresh URL of the storage route below for each part.
//   PUT    "/storage/recording-video/{upload}/{part}?signature=…" (no bearer: the signature is the
//          permission; 403 for an unknown one) → 200 with a quoted ETag; the bytes are kept.
//   POST   "/calendar/recording-video/{upload}/complete" {"parts": [{"part_number", "etag"}],
//          "duration_s", ...} → {"upload_id", "status": "completed", "attached": bool}; the parts
//          are joined in order into one file. 400 when a part is missing or its ETag differs.
//   POST   "/calendar/recording-video/{upload}/attach" {"recording_id"?, "stream_id"?} → 202
//          {"attached": false} `attachPending` times, then 200 {"attached": true}; once attached, 409
//          {"detail": {"code": "already_attached"}} when `conflictWhenAttached` is set.
//   DELETE "/calendar/recording-video/{upload}" → 204.
//
// The REST routes want a bearer token the sign-in module honours; an unknown upload answers 404.
// Route faults (5xx, 408, 429, 409 "complete_in_progress", a dropped connection, 400 or 403 from
// storage) come from the service's faults on the patterns below; `omitETag` makes the storage
// forget the ETag. With `storageDirectory` set, parts and assembled files live there instead of in
// memory (for large files).
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace pemmo::dev {

class DevService;

class RecordingVideo : public QObject {
    Q_OBJECT

public:
    static inline const QString kOpenPattern = QStringLiteral("/calendar/events/{event}/recording-video");
    static inline const QString kUploadPattern = QStringLiteral("/calendar/recording-video/{upload}");
    static inline const QString kPartsPattern = QStringLiteral("/calendar/recording-video/{upload}/parts");
    static inline const QString kCompletePattern = QStringLiteral("/calendar/recording-video/{upload}/complete");
    static inline const QString kAttachPattern = QStringLiteral("/calendar/recording-video/{upload}/attach");
    static inline const QString kStoragePattern = QStringLiteral("/storage/recording-video/{upload}/{part}");

    struct StoredPart {
        qint64 size = 0;
        QString etag;     // as sent, with its quotes
        QByteArray bytes; // empty when kept in the storage directory
    };

    struct Upload {
        QString id;
        QString eventId;
        QJsonObject openBody;
        QString status = QStringLiteral("open"); // open, completed, deleted
        std::map<qint64, StoredPart> parts;
        QList<qint64> puts;          // every part number stored, in order (repeats included)
        int authorizedPuts = 0;      // storage PUTs that carried an "Authorization" header
        std::optional<QJsonObject> completeBody;
        QList<QJsonObject> attachBodies;
        bool attached = false;
        int pendingLeft = 0;
        QByteArray assembled;        // completed, in memory
        QString assembledPath;       // completed, in the storage directory
    };

    explicit RecordingVideo(DevService& service);
    static RecordingVideo* of(DevService& service);

    // ---- Behaviour a test can change.
    // Members put into (or, with a null value, removed from) every ticket; the ticket defaults to
    // a new "upload_id" and the limits 8 MiB / 5 MiB / 820 / 4 GiB.
    QJsonObject ticket;
    // Attach answers pending this many times per upload before it attaches.
    int attachPending = 0;
    // Completion answers "attached": true (the service attached by itself).
    bool attachOnComplete = false;
    // An attach after the upload was attached answers 409 "already_attached".
    bool conflictWhenAttached = false;
    // The next n storage PUTs answer 200 without an ETag (the bytes are not kept).
    int omitETag = 0;
    // Keep parts and assembled files here instead of in memory.
    QString storageDirectory;

    // ---- Inspection.
    QStringList uploadIds() const;
    const Upload* upload(const QString& id) const;
    // The completed file of an upload (read from the storage directory when kept there).
    QByteArray assembled(const QString& id) const;
    bool writeAssembled(const QString& id, const QString& path) const;
    // Forgets an upload, as a service that expired it would.
    void forget(const QString& id);

private:
    QString partFile(const QString& uploadId, qint64 number) const;
    bool assemble(Upload& upload);

    DevService& service_;
    std::map<QString, Upload> uploads_;
    std::map<QString, std::pair<QString, qint64>> signatures_; // signature → upload and part
};

void registerRecordingVideo(DevService& service);

} // namespace pemmo::dev
