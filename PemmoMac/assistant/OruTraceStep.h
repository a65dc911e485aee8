#pragma once
// The tools the assistant ran for one reply, as the final frame (or a stored message) lists them
// under "tool_trace", and their grouping into one chip per label.
#include <QString>
#include <optional>
#include <vector>

namespace pemmo {

class JSONValue;

struct OruTraceStep {
    QString tool;                  // "query_crm"; empty when the entry names none
    QString label;                 // as sent ("Searched CRM"), never empty, not trimmed
    std::optional<QString> detail; // trimmed; absent rather than empty

    bool operator==(const OruTraceStep&) const = default;

    struct Group;

    // An array of step objects, or a string holding one as JSON text; anything else, and text
    // that is not JSON, gives no steps. Entries without a non-empty string "label" are skipped.
    static std::vector<OruTraceStep> parseList(const JSONValue& value);

    // One group per label, in order of first appearance, whether or not the steps are adjacent.
    static std::vector<Group> groups(const std::vector<OruTraceStep>& steps);
};

struct OruTraceStep::Group {
    OruTraceStep step;             // the first step with this label
    int count = 1;                 // steps with this label, at least 1
    std::optional<QString> detail; // the first step's detail while count is 1

    bool operator==(const Group&) const = default;
};

} // namespace pemmo
