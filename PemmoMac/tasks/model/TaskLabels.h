#pragma once
// The words a task's status and priority are shown with, wherever a task appears.
#include <QString>

namespace pemmo {

// "todo" → "To do", "in_progress" or "in-progress" → "In progress", "review" → "In review",
// "blocked", "done", "archived" (localized). Any other value is shown as written, with "-" and "_"
// turned into spaces and each word capitalized ("waiting_on-client" → "Waiting On Client").
QString taskStatusLabel(const QString& status);

// "low", "medium", "high" → "Low priority", "Medium priority", "High priority" (localized); any
// other value fills the localized "%@ priority" with the value capitalized word by word.
QString taskPriorityLabel(const QString& priority);

// Each space-separated word with its first letter upper case and the rest lower case.
QString capitalizedWords(const QString& text);

} // namespace pemmo
