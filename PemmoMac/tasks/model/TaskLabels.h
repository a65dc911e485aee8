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

// "low", "medium", "high" → "Low", "Medium", "High" (localized); any other value capitalized word
// by word, as written.
QString taskPriorityShortLabel(const QString& priority);

// "personal", "meeting", "project" ("Project task"), "workflow", "commitment" (localized); any other
// value with "_" turned into spaces and each word capitalized ("follow_up" → "Follow Up").
QString taskTypeLabel(const QString& type);

// Each space-separated word with its first letter upper case and the rest lower case.
QString capitalizedWords(const QString& text);

} // namespace pemmo
