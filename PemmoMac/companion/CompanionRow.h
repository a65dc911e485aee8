#pragma once
// One loose row of the service (a notification, a promise, a conversation, a search hit), kept
// whole: the views read what they need from `data`. Its identity is the first of "id", "task_id",
// "notification_id" and "conversation_id" that holds a string; a row whose first such string is
// empty has no identity and is not a row.
//
// Beside it, the plain list functions the inbox and the conversation list share.
#include <QString>
#include <optional>
#include <vector>

#include "foundation/JSONValue.h"

namespace pemmo {

struct CompanionRow {
    QString id;     // never empty
    JSONValue data; // the whole object as the service sent it

    static std::optional<CompanionRow> fromJson(const JSONValue& json);

    // A copy whose data object has `fields` set (data that is no object counts as an empty one).
    // The identity is read again from the new data; when that gives none, the row is returned
    // unchanged.
    CompanionRow updating(const JSONObject& fields) const;

    bool operator==(const CompanionRow& other) const { return id == other.id && data == other.data; }
};

// The first row of each id, in order.
std::vector<CompanionRow> uniqueByID(const std::vector<CompanionRow>& rows);

// A freshly loaded first page joined to a longer list: the fresh rows, then the rows of `existing`
// after the last one the fresh page also holds (those before it that the page no longer lists are
// gone at the service). Without a shared row, the fresh page then all of `existing`.
std::vector<CompanionRow> mergeFirstPage(const std::vector<CompanionRow>& fresh, const std::vector<CompanionRow>& existing);

// A notification counts as read when its "read" is true, a number other than zero, or a text
// that lower-cased is "true", "1" or "yes"; everything else (missing, null, other texts, data that
// is not an object) counts as unread.
bool isReadNotification(const CompanionRow& row);

} // namespace pemmo
