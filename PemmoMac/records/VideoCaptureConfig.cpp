#include "records/VideoCaptureConfig.h"

#include "records/RecordFields.h"

namespace pemmo {

namespace {

std::optional<QStringList> videoConfigAcceptedTypes(const JSONValue& accepted) {
    if (!accepted.isArray()) return std::nullopt;
    QStringList types;
    for (const JSONValue& element : accepted.arrayValue()) {
        if (!element.isObject()) return std::nullopt;
        const JSONValue& type = element["mime_type"];
        if (type.isNull()) continue;
        const QString* text = type.asString();
        if (!text) return std::nullopt;
        types.append(*text);
    }
    return types;
}

} // namespace

VideoCaptureConfig VideoCaptureConfig::fromJson(const JSONValue& json) {
    VideoCaptureConfig config;
    if (!json.isObject()) return config;
    config.available = json["available"].asBool().value_or(false);
    config.preference = json["preference"].asBool().value_or(false);
    if (config.available) config.enabled = json["enabled"].asBool().value_or(false);
    config.reason = json["reason"].stringValue();
    config.partSizeBytes = recordfields::wholeNumber(json["part_size_bytes"]);
    config.minPartSizeBytes = recordfields::wholeNumber(json["min_part_size_bytes"]);
    config.maxParts = recordfields::wholeNumber(json["max_parts"]);
    config.maxBytes = recordfields::wholeNumber(json["max_bytes"]);
    config.acceptedMimeTypes = videoConfigAcceptedTypes(json["accepted"]);
    return config;
}

JSONValue VideoCaptureConfig::toJson() const {
    JSONObject object;
    object.insert(QStringLiteral("available"), JSONValue(available));
    object.insert(QStringLiteral("enabled"), JSONValue(enabled));
    object.insert(QStringLiteral("preference"), JSONValue(preference));
    recordfields::put(object, "reason", reason);
    recordfields::put(object, "part_size_bytes", partSizeBytes);
    recordfields::put(object, "min_part_size_bytes", minPartSizeBytes);
    recordfields::put(object, "max_parts", maxParts);
    recordfields::put(object, "max_bytes", maxBytes);
    if (acceptedMimeTypes) {
        JSONValue::Array accepted;
        for (const QString& type : *acceptedMimeTypes)
            accepted.push_back(JSONValue::object({{QStringLiteral("mime_type"), JSONValue(type)}}));
        object.insert(QStringLiteral("accepted"), JSONValue(std::move(accepted)));
    }
    return JSONValue(std::move(object));
}

bool VideoCaptureConfig::acceptsMP4() const {
    if (!acceptedMimeTypes || acceptedMimeTypes->isEmpty()) return true;
    for (const QString& type : *acceptedMimeTypes)
        if (type.toLower().startsWith(QLatin1String("video/mp4"))) return true;
    return false;
}

} // namespace pemmo
