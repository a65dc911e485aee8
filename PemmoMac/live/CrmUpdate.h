#pragma once
// A change the service proposes for a CRM field of the meeting's deal, and how it shows against
// the deal's current values.
#include <QString>
#include <optional>

namespace pemmo {

class JSONValue;

struct CrmUpdate {
    QString id;                             // "id", required non-empty
    QString field;                          // "field", required non-empty: the CRM field name
    QString value;                          // "value", required non-empty: the proposed value as text
    QString label;                          // "label": a display form of the value
    QString quote;                          // "quote"
    QString source = QStringLiteral("said"); // "source"
    std::optional<QString> evidenceTitle;   // "evidence"."title", when a non-empty string
    std::optional<QString> evidenceAtLabel; // "evidence"."at_label", when a non-empty string

    static std::optional<CrmUpdate> parse(const JSONValue& json);

    // The localized name of the field ("Deal amount", "Close date", ...); a field without a
    // known name is shown as it is.
    QString fieldLabel() const;
    // The localized name of a deal stage (case-insensitive); an unknown stage unchanged; nothing
    // for an absent or empty stage.
    static std::optional<QString> stageLabel(const std::optional<QString>& stage);

    // The proposal as one line, against the deal's current values ("amount", "currency",
    // "close_date", "stage", "probability" of `current`; anything but an object has none):
    // "old → new" when there is a different current value, else the new value alone.
    QString displayText(const JSONValue& current) const;

    bool operator==(const CrmUpdate&) const = default;
};

} // namespace pemmo
