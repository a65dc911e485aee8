#pragma once
// What a meeting-video spool records about itself in "manifest.json": whose meeting it is, how far
// the local files have come, and how far the upload got (the server's upload, its part size and
// the ETag of every part stored). The JSON keys are the field names.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>

namespace pemmo {

struct VideoManifest {
    // How far the local files have come; only ever moves forward.
    enum class Stage {
        Capturing, // "capture.mp4" may be incomplete
        Captured,  // "capture.mp4" was finished and closed
        Ready,     // "upload.mp4" holds the file to upload; "capture.mp4" is gone
    };

    QString id;                          // the folder name: an upper-case UUID
    std::optional<QString> ownerId;
    QString eventId;
    std::optional<QString> streamId;
    std::optional<QString> liveSessionId;
    std::optional<QString> recordingId;
    QDateTime createdAt;                 // UTC, whole seconds once stored
    Stage stage = Stage::Capturing;
    qint64 width = 1280;
    qint64 height = 720;
    qint64 durationSeconds = 0;
    std::optional<QString> uploadId;
    std::optional<qint64> partSize;
    std::map<QString, QString> etags;    // part number in decimal → ETag as received

    static QString stageText(Stage stage);
    static std::optional<Stage> stageFromText(const QString& text);

    // Compact JSON; optional fields without a value are left out; dates as 2025-03-04T15:22:09Z.
    QByteArray encode() const;
    // Absent when a required key is missing, a value has the wrong type, the date has another
    // form or the stage is unknown.
    static std::optional<VideoManifest> decode(QByteArrayView json);

    bool operator==(const VideoManifest&) const = default;
};

} // namespace pemmo
