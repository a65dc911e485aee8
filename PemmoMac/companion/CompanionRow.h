#pragma once
// One loose row of the service (a notification, a promise, a conversation, a search hit), kept
// whole: the views read what they need from `data`. Its identity is the first of "id", "task_id",
// "notification_id" and "conversation_id" that holds a string; a row whose first such string is
// empty has no identity and is not a row.
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct CompanionRow {
    QString id;     // never empty
    JSONValue data; // the whole object as the service sent it

    static std::optional<CompanionRow> fromJson(const JSONValue& json);

    bool operator==(const CompanionRow& other) const { return id == other.id && data == other.data; }
};

} // namespace pemmo
