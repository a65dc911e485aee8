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
    // One pass, each row copied once: the status item re-reads the inbox after every reload.
    QSet<QString> seen;
    seen.reserve(qsizetype(fresh.size() + existing.size()));
    std::vector<CompanionRow> joined;
    joined.reserve(fresh.size() + existing.size());
    for (const CompanionRow& row : fresh) {
        if (seen.contains(row.id)) continue;
        seen.insert(row.id);
        joined.push_back(row);
    }
    size_t from = 0;
    for (size_t i = existing.size(); i-- > 0;) {
        if (seen.contains(existing[i].id)) {
            from = i + 1;
            break;
        }
    }
    for (size_t i = from; i < existing.size(); ++i) {
        if (seen.contains(existing[i].id)) continue;
        seen.insert(existing[i].id);
        joined.push_back(existing[i]);
    }
    return joined;
}

bool isReadNotification(const CompanionRow& row) {
    static const QString kRead = QStringLiteral("read");
    const JSONObject* members = row.data.asObject();
    if (!members) return false;
    const auto it = members->constFind(kRead);
    if (it == members->constEnd()) return false;
    const JSONValue& read = it.value();
    if (const QString* text = read.asString()) {
        return text->compare(u"true", Qt::CaseInsensitive) == 0 || *text == u"1" ||
               text->compare(u"yes", Qt::CaseInsensitive) == 0;
    }
    if (const auto number = read.asNumber()) return *number != 0;
    if (const auto flag = read.asBool()) return *flag;
    return false;
}

} // namespace pemmo
