#include "companion/CompanionRow.h"

namespace pemmo {

std::optional<CompanionRow> CompanionRow::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    // Only the first key holding a string decides: an empty "id" is not rescued by a "task_id".
    for (const char* key : {"id", "task_id", "notification_id", "conversation_id"}) {
        const QString* text = json[key].asString();
        if (!text) continue;
        if (text->isEmpty()) return std::nullopt;
        return CompanionRow{*text, json};
    }
    return std::nullopt;
}

} // namespace pemmo
