#pragma once
// Whether two display names denote the same person, tolerating what meeting software adds: a
// company or pronoun in brackets, a title after a separator, "Family, Given" order, nicknames and
// small spelling differences in the family name.
#include <QString>
#include <QStringList>

namespace pemmo {

// Lower-case word tokens of a display name: "Doe, Jane (Acme)" → jane, doe.
QStringList personNameTokens(const QString& name);
// Same given name, the same nickname's full name, or a prefix of at least 3 characters.
bool firstNamesMatch(const QString& a, const QString& b);
// Levenshtein distance over characters.
int editDistance(const QString& a, const QString& b);
bool personNamesMatch(const QString& a, const QString& b);

// The same functions under the names other modules use for meeting titles.
inline QStringList meetingTitleTokens(const QString& title) {
    return personNameTokens(title);
}
inline bool meetingTitlesMatch(const QString& a, const QString& b) {
    return personNamesMatch(a, b);
}

} // namespace pemmo
