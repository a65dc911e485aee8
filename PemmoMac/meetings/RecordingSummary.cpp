#include "meetings/RecordingSummary.h"

#include <cmath>

#include "foundation/JSONValue.h"

namespace pemmo {

namespace {

bool summaryHasText(const std::optional<QString>& text) {
    return text.has_value() && !text->isEmpty();
}

// A whole number stored as a JSON number; 2.5 or a number text is not one.
std::optional<qint64> summaryWholeNumber(const JSONValue& value) {
    const std::optional<double> number = value.asNumber();
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
    if (std::fabs(*number) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(*number);
}

// Absent or null gives none; a text gives itself; any other kind fails (outer nullopt).
std::optional<std::optional<QString>> summaryOptionalText(const JSONValue& json, const char* key) {
    const JSONValue& value = json[key];
    if (value.isNull()) return std::optional<QString>();
    if (const QString* text = value.asString()) return std::optional<QString>(*text);
    return std::nullopt;
}

} // namespace

bool RecordingSummary::isSaved() const {
    return !saveError.has_value() && (summaryHasText(recordingId) || summaryHasText(notetakerBotId));
}

std::optional<RecordingSummary> RecordingSummary::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QString* id = json["id"].asString();
    const QString* eventId = json["eventId"].asString();
    const QString* title = json["title"].asString();
    const auto duration = summaryWholeNumber(json["durationSeconds"]);
    const auto utterances = summaryWholeNumber(json["utteranceCount"]);
    if (!id || !eventId || !title || !duration || !utterances) return std::nullopt;
    const auto recordingId = summaryOptionalText(json, "recordingId");
    const auto saveError = summaryOptionalText(json, "saveError");
    const auto botId = summaryOptionalText(json, "notetakerBotId");
    if (!recordingId || !saveError || !botId) return std::nullopt;

    RecordingSummary summary;
    summary.id = *id;
    summary.eventId = *eventId;
    summary.title = *title;
    summary.durationSeconds = *duration;
    summary.recordingId = *recordingId;
    summary.utteranceCount = *utterances;
    summary.saveError = *saveError;
    summary.notetakerBotId = *botId;
    return summary;
}

JSONValue RecordingSummary::toJson() const {
    JSONValue::Object members;
    members.insert(QStringLiteral("id"), id);
    members.insert(QStringLiteral("eventId"), eventId);
    members.insert(QStringLiteral("title"), title);
    members.insert(QStringLiteral("durationSeconds"), durationSeconds);
    members.insert(QStringLiteral("utteranceCount"), utteranceCount);
    if (recordingId) members.insert(QStringLiteral("recordingId"), *recordingId);
    if (saveError) members.insert(QStringLiteral("saveError"), *saveError);
    if (notetakerBotId) members.insert(QStringLiteral("notetakerBotId"), *notetakerBotId);
    return JSONValue(std::move(members));
}

} // namespace pemmo
