#pragma once
// The recording-stream protocol of the development service: a stream is opened for a calendar
// event, receives numbered segments strictly in order (a repeated segment with the same bytes is
// accepted again, with other bytes refused), a heartbeat, deletion, and finalize with status
// polling. The finished recording is the concatenation of the accepted segments and stays
// inspectable, so tests can compare it with what was recorded or hand it to ffprobe.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace pemmo::dev {

class DevService;

class RecordingStreams : public QObject {
    Q_OBJECT
public:
    struct Stream {
        QString id;
        QString eventId;
        QString mimeType;
        QString sourceMode;
        std::optional<QString> liveSessionId;
        QString status = QStringLiteral("streaming"); // streaming, finalizing, completed, abandoned
        std::map<qint64, QByteArray> segments;        // accepted segments by number
        QList<qint64> puts;                           // every segment number received, in order
        int repeatedPuts = 0;                         // repeats of an accepted segment (same bytes)
        qint64 recordingTime = 0;                     // the last "recording_time" received
        int heartbeats = 0;
        int pollsLeft = 0;                            // status requests before completion
        std::optional<qint64> expectedLastSeq;
        std::optional<qint64> durationSeconds;
        std::optional<QString> finalizeError;
        QString recordingId;
        QString attachmentId;
        QByteArray recording; // the finished recording (completed streams)
        qint64 lastSeq() const { return segments.empty() ? 0 : segments.rbegin()->first; }
    };

    explicit RecordingStreams(DevService& service);
    // The module of a service that registered it; null otherwise.
    static RecordingStreams* of(DevService& service);

    // ---- Behaviour a test can change.
    // Status requests answered "finalizing" after a finalize before the stream completes.
    int finalizePolls = 1;
    // "heartbeat_interval_s" of new streams (absent: the key is left out).
    std::optional<qint64> heartbeatIntervalS = 60;
    // When set, only this bearer token is accepted; any other gets 401.
    std::optional<QString> acceptedToken;
    // When set, opening a stream is refused with 403 and this detail.
    std::optional<QString> refuseOpen;
    // When set, finalizing reports this "finalize_error" instead of completing.
    std::optional<QString> finalizeError;
    // Answer with "finalized_attachment_id" on completion.
    bool withAttachment = true;
    // Answer a completed stream without "recording_id" (a service that has not confirmed it).
    bool omitRecordingId = false;

    // ---- Inspection and manipulation.
    QStringList streamIds() const;
    const Stream* stream(const QString& id) const;
    Stream* stream(const QString& id);
    // The accepted segments joined in order (what a completed stream's recording is).
    QByteArray joinedSegments(const QString& id) const;
    // Writes a completed stream's recording to a file; false when there is none.
    bool writeRecording(const QString& id, const QString& path) const;
    // Opens a stream directly (as if a client had), holding `segments` as segments 1, 2, ...
    QString addStream(const QString& eventId, const QList<QByteArray>& segments = {});
    // Completes a stream at once (its recording is the segments received so far).
    void completeStream(const QString& id);

Q_SIGNALS:
    void streamCompleted(const QString& id);

private:
    void complete(Stream& stream);
    DevService& service_;
    std::map<QString, Stream> streams_;
};

void registerRecordingStreams(DevService& service);

} // namespace pemmo::dev
