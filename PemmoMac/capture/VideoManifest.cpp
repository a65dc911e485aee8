#include "capture/VideoManifest.h"

#include <QRegularExpression>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"

namespace pemmo {

namespace {

// Only the internet date-time form the manifest writes: no fraction, UTC.
std::optional<QDateTime> manifestDate(const JSONValue& value) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString* text = value.asString();
    if (!text || !form.match(*text).hasMatch()) return std::nullopt;
    return parseISODate(*text);
}

// A JSON number holding a whole value that fits 64 bits; a number text does not count.
std::optional<qint64> manifestInteger(const JSONValue& value) {
    const std::optional<double> number = value.asNumber();
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
    return value.intValue();
}

// Absent members read as nullopt; present ones must be text. False when one is not.
bool manifestOptionalText(const JSONValue& object, const char* key, std::optional<QString>& out) {
    const JSONValue& value = object[key];
    if (value.isNull()) return true;
    if (!value.isString()) return false;
    out = *value.asString();
    return true;
}

} // namespace

QString VideoManifest::stageText(Stage stage) {
    switch (stage) {
    case Stage::Capturing:
        return QStringLiteral("capturing");
    case Stage::Captured:
        return QStringLiteral("captured");
    case Stage::Ready:
        return QStringLiteral("ready");
    }
    return {};
}

std::optional<VideoManifest::Stage> VideoManifest::stageFromText(const QString& text) {
    for (Stage stage : {Stage::Capturing, Stage::Captured, Stage::Ready}) {
        if (stageText(stage) == text) return stage;
    }
    return std::nullopt;
}

QByteArray VideoManifest::encode() const {
    JSONObject object;
    object.insert(QStringLiteral("id"), id);
    if (ownerId) object.insert(QStringLiteral("ownerId"), *ownerId);
    object.insert(QStringLiteral("eventId"), eventId);
    if (streamId) object.insert(QStringLiteral("streamId"), *streamId);
    if (liveSessionId) object.insert(QStringLiteral("liveSessionId"), *liveSessionId);
    if (recordingId) object.insert(QStringLiteral("recordingId"), *recordingId);
    object.insert(QStringLiteral("createdAt"), formatISODatePlain(createdAt));
    object.insert(QStringLiteral("stage"), stageText(stage));
    object.insert(QStringLiteral("width"), width);
    object.insert(QStringLiteral("height"), height);
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    if (uploadId) object.insert(QStringLiteral("uploadId"), *uploadId);
    if (partSize) object.insert(QStringLiteral("partSize"), *partSize);
    JSONObject tags;
    for (const auto& [number, etag] : etags) tags.insert(number, etag);
    object.insert(QStringLiteral("etags"), JSONValue(std::move(tags)));
    return writeJSON(JSONValue(std::move(object)));
}

std::optional<VideoManifest> VideoManifest::decode(QByteArrayView json) {
    const std::optional<JSONValue> parsed = parseJSON(json);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    const JSONValue& o = *parsed;
    VideoManifest m;

    const QString* id = o["id"].asString();
    const QString* eventId = o["eventId"].asString();
    const QString* stageName = o["stage"].asString();
    const auto created = manifestDate(o["createdAt"]);
    const auto width = manifestInteger(o["width"]);
    const auto height = manifestInteger(o["height"]);
    const auto duration = manifestInteger(o["durationSeconds"]);
    if (!id || !eventId || !stageName || !created || !width || !height || !duration || !o["etags"].isObject())
        return std::nullopt;
    const auto stage = stageFromText(*stageName);
    if (!stage) return std::nullopt;
    m.id = *id;
    m.eventId = *eventId;
    m.stage = *stage;
    m.createdAt = *created;
    m.width = *width;
    m.height = *height;
    m.durationSeconds = *duration;

    if (!manifestOptionalText(o, "ownerId", m.ownerId) || !manifestOptionalText(o, "streamId", m.streamId) ||
        !manifestOptionalText(o, "liveSessionId", m.liveSessionId) ||
        !manifestOptionalText(o, "recordingId", m.recordingId) || !manifestOptionalText(o, "uploadId", m.uploadId))
        return std::nullopt;
    if (!o["partSize"].isNull()) {
        m.partSize = manifestInteger(o["partSize"]);
        if (!m.partSize) return std::nullopt;
    }
    for (auto it = o["etags"].objectValue().begin(); it != o["etags"].objectValue().end(); ++it) {
        const QString* etag = it.value().asString();
        if (!etag) return std::nullopt;
        m.etags.emplace(it.key(), *etag);
    }
    return m;
}

} // namespace pemmo
