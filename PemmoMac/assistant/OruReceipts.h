#pragma once
// The receipts the assistant sends for work it already did (a task created, a meeting scheduled,
// an alert set up, ...) and the small summaries their cards show.
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

class JSONValue;

// The 23 receipt types understood ("task_created", ..., "meeting_project_created").
const QSet<QString>& oruReceiptTypes();

// The member of the first key that is a non-empty string; nothing when none is, or `object` is not
// an object.
std::optional<QString> firstNonEmptyString(const QStringList& keys, const JSONValue& object);

// A task receipt's state: "Due <due_date>", the priority label, "Status: <status label>", joined.
std::optional<QString> taskReceiptDetail(const JSONValue& object);

// "<weekday> <month> <day> · <start time>[ – <end time>]" in the system locale and time zone, from
// "start_time" and "end_time"; the member "detail" when the start is missing or unreadable.
std::optional<QString> eventTimeDetail(const JSONValue& object);

// The event time and, for a recurring event, which occurrences changed; the empty text when
// neither exists.
QString eventChangeDetail(const JSONValue& object);

// An alert's current value: a JSON number, or a string that is a decimal number as a whole
// (surrounding white space fails), as money with the unit "currency" or as a decimal with at most
// two fraction digits ("%" added for the unit "percent"). Nothing for any other value.
std::optional<QString> alertValueText(const JSONValue& value, const QString& unit, const JSONValue& object);

} // namespace pemmo
