#include "RecordingVideo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QString recordingVideoSignature() {
    QByteArray random(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<qint64> recordingVideoNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (d < 1 || d != double(qint64(d))) return std::nullopt;
    return qint64(d);
}

Reply recordingVideoUnknown() {
    return Reply::error(404, QStringLiteral("Recording video upload not found."));
}

} // namespace

RecordingVideo::RecordingVideo(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("RecordingVideo"));
    const QString post = QStringLiteral("POST");

    service.route(post, kOpenPattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonObject body = request.jsonObject();
        if (body.value(QLatin1String("mime_type")).toString() != u"video/mp4" || !body.value(QLatin1String("width")).isDouble() ||
            !body.value(QLatin1String("height")).isDouble()) {
            return Reply::error(422, QStringLiteral("mime_type video/mp4, width and height are required."));
        }
        Upload upload;
        upload.id = service_.state().nextId(QStringLiteral("video"));
        upload.eventId = request.param(QStringLiteral("event"));
        upload.openBody = body;
        upload.pendingLeft = attachPending;
        QJsonObject answer{{QStringLiteral("upload_id"), upload.id},
                           {QStringLiteral("part_size_bytes"), 8 * 1024 * 1024},
                           {QStringLiteral("min_part_size_bytes"), 5 * 1024 * 1024},
                           {QStringLiteral("max_parts"), 820},
                           {QStringLiteral("max_bytes"), 4294967296.0}};
        for (auto it = ticket.begin(); it != ticket.end(); ++it) {
            if (it.value().isNull()) answer.remove(it.key());
            else answer.insert(it.key(), it.value());
        }
        uploads_.emplace(upload.id, std::move(upload));
        return Reply::json(answer, 201);
    });

    service.route(post, kPartsPattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        auto it = uploads_.find(request.param(QStringLiteral("upload")));
        if (it == uploads_.end() || it->second.status != u"open") return recordingVideoUnknown();
        const QJsonArray numbers = request.jsonObject().value(QLatin1String("part_numbers")).toArray();
        if (numbers.isEmpty()) return Reply::error(422, QStringLiteral("part_numbers is required."));
        QJsonArray parts;
        for (const QJsonValue& value : numbers) {
            const auto number = recordingVideoNumber(value);
            if (!number) return Reply::error(422, QStringLiteral("part_numbers holds positive integers."));
            const QString signature = recordingVideoSignature();
            signatures_[signature] = {it->first, *number};
            QUrl url = service_.restUrl(QStringLiteral("/storage/recording-video/%1/%2").arg(it->first).arg(*number));
            url.setQuery(QStringLiteral("signature=") + signature);
            parts.append(QJsonObject{{QStringLiteral("part_number"), *number}, {QStringLiteral("url"), url.toString()}});
        }
        return Reply::json(QJsonObject{{QStringLiteral("parts"), parts}});
    });

    service.route(QStringLiteral("PUT"), kStoragePattern, [this](const Request& request) {
        // The signature is the permission; a bearer token is neither needed nor expected.
        const auto signed_ = signatures_.find(request.queryItem(QStringLiteral("signature")));
        bool ok = false;
        const qint64 number = request.param(QStringLiteral("part")).toLongLong(&ok);
        if (signed_ == signatures_.end() || !ok || signed_->second != std::pair{request.param(QStringLiteral("upload")), number})
            return Reply::text("<Error><Code>AccessDenied</Code></Error>", 403, "application/xml");
        auto it = uploads_.find(signed_->second.first);
        if (it == uploads_.end() || it->second.status != u"open") return Reply::text("<Error><Code>NoSuchUpload</Code></Error>", 404, "application/xml");
        Upload& upload = it->second;
        upload.puts.append(number);
        if (!request.header("Authorization").isEmpty()) ++upload.authorizedPuts;
        if (omitETag > 0) {
            --omitETag;
            return Reply::empty(200);
        }
        StoredPart part;
        part.size = request.body.size();
        part.etag = QStringLiteral("\"%1\"").arg(QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex()));
        if (storageDirectory.isEmpty()) {
            part.bytes = request.body;
        } else {
            QDir().mkpath(storageDirectory + u'/' + upload.id);
            QFile file(partFile(upload.id, number));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(request.body) != request.body.size())
                return Reply::text("<Error><Code>InternalError</Code></Error>", 500, "application/xml");
        }
        const QByteArray etag = part.etag.toLatin1();
        upload.parts[number] = std::move(part);
        return Reply::empty(200).withHeader("ETag", etag);
    });

    service.route(post, kCompletePattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        auto it = uploads_.find(request.param(QStringLiteral("upload")));
        if (it == uploads_.end() || it->second.status == u"deleted") return recordingVideoUnknown();
        Upload& upload = it->second;
        const QJsonObject body = request.jsonObject();
        if (upload.status == u"open") {
            const QJsonArray listed = body.value(QLatin1String("parts")).toArray();
            if (listed.isEmpty()) return Reply::error(400, QStringLiteral("parts is required."));
            qint64 expected = 1;
            for (const QJsonValue& value : listed) {
                const QJsonObject entry = value.toObject();
                const auto number = recordingVideoNumber(entry.value(QLatin1String("part_number")));
                const auto stored = number ? upload.parts.find(*number) : upload.parts.end();
                if (!number || *number != expected++ || stored == upload.parts.end() ||
                    stored->second.etag != entry.value(QLatin1String("etag")).toString()) {
                    return Reply::error(400, QStringLiteral("Part %1 is missing or its ETag differs.").arg(expected - 1));
                }
            }
            if (listed.size() != qsizetype(upload.parts.size()))
                return Reply::error(400, QStringLiteral("Parts were stored that the completion does not list."));
            if (!assemble(upload)) return Reply::error(500, QStringLiteral("The parts could not be joined."));
            upload.completeBody = body;
            upload.status = QStringLiteral("completed");
            if (attachOnComplete) upload.attached = true;
        }
        return Reply::json(QJsonObject{{QStringLiteral("upload_id"), upload.id},
                                       {QStringLiteral("status"), upload.status},
                                       {QStringLiteral("attached"), upload.attached}});
    });

    service.route(post, kAttachPattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        auto it = uploads_.find(request.param(QStringLiteral("upload")));
        if (it == uploads_.end() || it->second.status == u"deleted") return recordingVideoUnknown();
        Upload& upload = it->second;
        const QJsonObject body = request.jsonObject();
        if (!body.value(QLatin1String("recording_id")).isString() && !body.value(QLatin1String("stream_id")).isString())
            return Reply::error(422, QStringLiteral("recording_id or stream_id is required."));
        if (upload.status != u"completed")
            return Reply::json(QJsonObject{{QStringLiteral("detail"), QJsonObject{{QStringLiteral("code"), QStringLiteral("not_completed")}}}}, 409);
        upload.attachBodies.append(body);
        if (upload.attached && conflictWhenAttached)
            return Reply::json(QJsonObject{{QStringLiteral("detail"), QJsonObject{{QStringLiteral("code"), QStringLiteral("already_attached")}}}}, 409);
        if (!upload.attached && upload.pendingLeft > 0) {
            --upload.pendingLeft;
            return Reply::json(QJsonObject{{QStringLiteral("attached"), false}}, 202);
        }
        upload.attached = true;
        return Reply::json(QJsonObject{{QStringLiteral("attached"), true}});
    });

    service.route(QStringLiteral("DELETE"), kUploadPattern, [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        auto it = uploads_.find(request.param(QStringLiteral("upload")));
        if (it == uploads_.end()) return recordingVideoUnknown();
        it->second.status = QStringLiteral("deleted");
        return Reply::empty(204);
    });
}

RecordingVideo* RecordingVideo::of(DevService& service) {
    return service.findChild<RecordingVideo*>(QStringLiteral("RecordingVideo"), Qt::FindDirectChildrenOnly);
}

QString RecordingVideo::partFile(const QString& uploadId, qint64 number) const {
    return QStringLiteral("%1/%2/%3.part").arg(storageDirectory, uploadId).arg(number);
}

bool RecordingVideo::assemble(Upload& upload) {
    if (storageDirectory.isEmpty()) {
        upload.assembled.clear();
        for (const auto& [number, part] : upload.parts) upload.assembled.append(part.bytes);
        return true;
    }
    upload.assembledPath = QStringLiteral("%1/%2.mp4").arg(storageDirectory, upload.id);
    QFile out(upload.assembledPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const auto& [number, part] : upload.parts) {
        QFile in(partFile(upload.id, number));
        if (!in.open(QIODevice::ReadOnly)) return false;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (out.write(chunk) != chunk.size()) return false;
        }
        in.close();
        in.remove();
    }
    return true;
}

QStringList RecordingVideo::uploadIds() const {
    QStringList ids;
    for (const auto& [id, upload] : uploads_) ids.append(id);
    return ids;
}

const RecordingVideo::Upload* RecordingVideo::upload(const QString& id) const {
    auto it = uploads_.find(id);
    return it == uploads_.end() ? nullptr : &it->second;
}

QByteArray RecordingVideo::assembled(const QString& id) const {
    const Upload* u = upload(id);
    if (!u || u->status != u"completed") return {};
    if (u->assembledPath.isEmpty()) return u->assembled;
    QFile file(u->assembledPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool RecordingVideo::writeAssembled(const QString& id, const QString& path) const {
    const Upload* u = upload(id);
    if (!u || u->status != u"completed") return false;
    if (!u->assembledPath.isEmpty()) {
        QFile::remove(path);
        return QFile::copy(u->assembledPath, path);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(u->assembled) == u->assembled.size();
}

void RecordingVideo::forget(const QString& id) {
    uploads_.erase(id);
}

void registerRecordingVideo(DevService& service) {
    if (!RecordingVideo::of(service)) new RecordingVideo(service);
}

} // namespace pemmo::dev
