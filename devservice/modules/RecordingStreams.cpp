#include "RecordingStreams.h"

#include <QFile>
#include <QJsonObject>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const QString kStreams = QStringLiteral("/calendar/recording-streams/{stream}");

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

RecordingStreams::RecordingStreams(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("RecordingStreams"));

    // Every request of the protocol carries the user's bearer token.
    const auto unauthorized = [this](const Request& request) -> std::optional<Reply> {
        const QByteArray header = request.header("Authorization");
        if (!header.startsWith("Bearer ") || header.size() <= 7) return Reply::error(401, QStringLiteral("Not authenticated."));
        if (acceptedToken && QString::fromUtf8(header.mid(7)) != *acceptedToken) {
            return Reply::error(401, QStringLiteral("Token expired."));
        }
        return std::nullopt;
    };

    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/events/{event}/recording-streams"),
                  [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        if (refuseOpen) return Reply::error(403, *refuseOpen);
        const QJsonObject body = request.jsonObject();
        if (!body.value(QLatin1String("mime_type")).isString() || !body.value(QLatin1String("source_mode")).isString()) {
            return Reply::error(422, QStringLiteral("mime_type and source_mode are required."));
        }
        Stream stream;
        stream.id = service_.state().nextId(QStringLiteral("stream"));
        stream.eventId = request.param(QStringLiteral("event"));
        stream.mimeType = body.value(QLatin1String("mime_type")).toString();
        stream.sourceMode = body.value(QLatin1String("source_mode")).toString();
        if (body.value(QLatin1String("live_session_id")).isString()) {
            stream.liveSessionId = body.value(QLatin1String("live_session_id")).toString();
        }
        QJsonObject answer{{QStringLiteral("stream_id"), stream.id},
                           {QStringLiteral("event_id"), stream.eventId},
                           {QStringLiteral("max_segment_bytes"), 8 * 1024 * 1024}};
        if (heartbeatIntervalS) answer.insert(QStringLiteral("heartbeat_interval_s"), *heartbeatIntervalS);
        streams_.emplace(stream.id, std::move(stream));
        return Reply::json(answer, 201);
    });

    service.route(QStringLiteral("PUT"), kStreams + QStringLiteral("/segments/{seq}"), [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        Stream* s = stream(request.param(QStringLiteral("stream")));
        if (!s) return Reply::error(404, QStringLiteral("Recording stream not found."));
        if (s->status == QStringLiteral("abandoned")) return Reply::error(410, QStringLiteral("Recording stream was abandoned."));
        bool ok = false;
        const qint64 seq = request.param(QStringLiteral("seq")).toLongLong(&ok);
        if (!ok || seq < 1) return Reply::error(400, QStringLiteral("Bad segment number."));
        if (request.body.isEmpty()) return Reply::error(400, QStringLiteral("Empty segment."));
        if (seq == 1 && request.queryItem(QStringLiteral("mime_type")).isEmpty()) {
            return Reply::error(400, QStringLiteral("The first segment names its mime_type."));
        }
        s->puts.append(seq);
        const QString time = request.queryItem(QStringLiteral("recording_time"));
        if (!time.isEmpty()) s->recordingTime = time.toLongLong();
        if (auto it = s->segments.find(seq); it != s->segments.end()) {
            if (it->second != request.body) {
                return Reply::error(409, QStringLiteral("Segment %1 was already received with other content.").arg(seq));
            }
            ++s->repeatedPuts;
            return Reply::json(QJsonObject{{QStringLiteral("seq"), seq}, {QStringLiteral("bytes"), request.body.size()}});
        }
        if (s->status != QStringLiteral("streaming")) {
            return Reply::error(409, QStringLiteral("Recording stream is already finalized."));
        }
        if (seq != s->lastSeq() + 1) {
            return Reply::error(409, QStringLiteral("Segment %1 is out of order; expected %2.").arg(seq).arg(s->lastSeq() + 1));
        }
        s->segments.emplace(seq, request.body);
        return Reply::json(QJsonObject{{QStringLiteral("seq"), seq}, {QStringLiteral("bytes"), request.body.size()}});
    });

    service.route(QStringLiteral("POST"), kStreams + QStringLiteral("/heartbeat"), [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        Stream* s = stream(request.param(QStringLiteral("stream")));
        if (!s) return Reply::error(404, QStringLiteral("Recording stream not found."));
        ++s->heartbeats;
        if (auto time = wholeNumber(request.jsonObject().value(QLatin1String("recording_time")))) s->recordingTime = *time;
        return Reply::json(QJsonObject{{QStringLiteral("status"), s->status}});
    });

    service.route(QStringLiteral("DELETE"), kStreams, [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        Stream* s = stream(request.param(QStringLiteral("stream")));
        if (!s) return Reply::error(404, QStringLiteral("Recording stream not found."));
        s->status = QStringLiteral("abandoned");
        return Reply::empty(204);
    });

    service.route(QStringLiteral("POST"), kStreams + QStringLiteral("/finalize"), [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        Stream* s = stream(request.param(QStringLiteral("stream")));
        if (!s) return Reply::error(404, QStringLiteral("Recording stream not found."));
        if (s->status == QStringLiteral("abandoned")) return Reply::error(410, QStringLiteral("Recording stream was abandoned."));
        const QJsonObject body = request.jsonObject();
        const auto expected = wholeNumber(body.value(QLatin1String("expected_last_seq")));
        if (!expected) return Reply::error(422, QStringLiteral("expected_last_seq is required."));
        if (s->status == QStringLiteral("streaming")) {
            s->expectedLastSeq = expected;
            s->durationSeconds = wholeNumber(body.value(QLatin1String("duration_s")));
            if (finalizeError) {
                s->finalizeError = finalizeError;
            } else if (*expected != s->lastSeq()) {
                s->finalizeError = QStringLiteral("Missing segments: received %1 of %2.").arg(s->lastSeq()).arg(*expected);
            } else {
                s->finalizeError.reset();
                s->status = QStringLiteral("finalizing");
                s->pollsLeft = finalizePolls;
                if (s->pollsLeft <= 0) complete(*s);
            }
        }
        return Reply::json(QJsonObject{{QStringLiteral("status"), s->status}}, 202);
    });

    service.route(QStringLiteral("GET"), kStreams, [this, unauthorized](const Request& request) {
        if (auto denied = unauthorized(request)) return *denied;
        Stream* s = stream(request.param(QStringLiteral("stream")));
        if (!s) return Reply::error(404, QStringLiteral("Recording stream not found."));
        if (s->status == QStringLiteral("finalizing") && --s->pollsLeft < 0) complete(*s);
        QJsonObject answer{{QStringLiteral("stream_id"), s->id},
                           {QStringLiteral("status"), s->status},
                           {QStringLiteral("last_seq"), s->lastSeq()},
                           {QStringLiteral("finalize_error"), s->finalizeError ? QJsonValue(*s->finalizeError) : QJsonValue()}};
        if (s->status == QStringLiteral("completed")) {
            if (!omitRecordingId) answer.insert(QStringLiteral("recording_id"), s->recordingId);
            if (!s->attachmentId.isEmpty()) answer.insert(QStringLiteral("finalized_attachment_id"), s->attachmentId);
        }
        return Reply::json(answer);
    });
}

RecordingStreams* RecordingStreams::of(DevService& service) {
    return service.findChild<RecordingStreams*>(QStringLiteral("RecordingStreams"), Qt::FindDirectChildrenOnly);
}

void RecordingStreams::complete(Stream& s) {
    s.recording = joinedSegments(s.id);
    s.status = QStringLiteral("completed");
    s.recordingId = service_.state().nextId(QStringLiteral("recording"));
    if (withAttachment) s.attachmentId = service_.state().nextId(QStringLiteral("attachment"));
    Q_EMIT streamCompleted(s.id);
}

QStringList RecordingStreams::streamIds() const {
    QStringList ids;
    for (const auto& [id, s] : streams_) ids.append(id);
    return ids;
}

const RecordingStreams::Stream* RecordingStreams::stream(const QString& id) const {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : &it->second;
}

RecordingStreams::Stream* RecordingStreams::stream(const QString& id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : &it->second;
}

QByteArray RecordingStreams::joinedSegments(const QString& id) const {
    QByteArray joined;
    if (const Stream* s = stream(id)) {
        for (const auto& [seq, bytes] : s->segments) joined.append(bytes);
    }
    return joined;
}

bool RecordingStreams::writeRecording(const QString& id, const QString& path) const {
    const Stream* s = stream(id);
    if (!s || s->status != QStringLiteral("completed")) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(s->recording) == s->recording.size();
}

QString RecordingStreams::addStream(const QString& eventId, const QList<QByteArray>& segments) {
    Stream stream;
    stream.id = service_.state().nextId(QStringLiteral("stream"));
    stream.eventId = eventId;
    stream.mimeType = QStringLiteral("audio/webm;codecs=opus");
    stream.sourceMode = QStringLiteral("meeting_audio");
    for (qsizetype i = 0; i < segments.size(); ++i) stream.segments.emplace(i + 1, segments[i]);
    const QString id = stream.id;
    streams_.emplace(id, std::move(stream));
    return id;
}

void RecordingStreams::completeStream(const QString& id) {
    if (Stream* s = stream(id)) complete(*s);
}

void registerRecordingStreams(DevService& service) {
    if (!RecordingStreams::of(service)) new RecordingStreams(service);
}

} // namespace pemmo::dev
