#include "companion/CompanionRow.h"

#include <QSet>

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

CompanionRow CompanionRow::updating(const JSONObject& fields) const {
    JSONObject members = data.isObject() ? data.objectValue() : JSONObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) members.insert(it.key(), it.value());
    if (std::optional<CompanionRow> row = fromJson(JSONValue(std::move(members)))) return *row;
    return *this;
}

std::vector<CompanionRow> uniqueByID(const std::vector<CompanionRow>& rows) {
    std::vector<CompanionRow> out;
    out.reserve(rows.size());
    QSet<QString> seen;
    seen.reserve(qsizetype(rows.size()));
    for (const CompanionRow& row : rows) {
        if (seen.contains(row.id)) continue;
        seen.insert(row.id);
        out.push_back(row);
    }
    return out;
}

std::vector<CompanionRow> mergeFirstPage(const std::vector<CompanionRow>& fresh, const std::vector<CompanionRow>& existing) {
    QSet<QString> freshIDs;
    freshIDs.reserve(qsizetype(fresh.size()));
    for (const CompanionRow& row : fresh) freshIDs.insert(row.id);
    std::optional<size_t> lastShared;
    for (size_t i = existing.size(); i-- > 0;) {
        if (freshIDs.contains(existing[i].id)) {
            lastShared = i;
            break;
        }
    }
    std::vector<CompanionRow> joined = fresh;
    if (!lastShared) {
        joined.insert(joined.end(), existing.begin(), existing.end());
        return uniqueByID(joined);
    }
    for (size_t i = *lastShared + 1; i < existing.size(); ++i)
        if (!freshIDs.contains(existing[i].id)) joined.push_back(existing[i]);
    return uniqueByID(joined);
}

bool isReadNotification(const CompanionRow& row) {
    if (!row.data.isObject() || !row.data.contains(QStringLiteral("read"))) return false;
    const JSONValue& read = row.data["read"];
    if (read.isString()) {
        const QString lower = read.asString()->toLower();
        return lower == u"true" || lower == u"1" || lower == u"yes";
    }
    if (const auto number = read.asNumber()) return *number != 0;
    if (const auto flag = read.asBool()) return *flag;
    return false;
}

} // namespace pemmo
