#pragma once
// How the tools the assistant runs are shown: the localized label of a finished step, the activity
// line while a step runs, and the symbol of a step's chip.
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

// The localized text of a known step label ("Searched CRM"); any other label unchanged (labels are
// matched exactly, case included).
QString assistantToolLabel(const QString& label);

// The line shown while a tool runs, from a "tool_start" event's label and detail (untrimmed):
// the in-progress form of a known label ("Searching CRM"), another label as it is, or "Working"
// when there is none; then " · " and the detail when it is not empty; then "…".
QString assistantActivityText(const std::optional<QString>& label, const std::optional<QString>& detail);

// The symbol name of a tool's chip (exact match of the tool name); "sparkles" for any other name.
QString assistantToolSymbol(const QString& tool);

// Every symbol the tool table uses, sorted (the fallback "sparkles" not included).
QStringList assistantToolSymbols();

} // namespace pemmo
