#pragma once
// The loose reading rules shared by every live record: the service's live messages are read
// member by member, and a member of the wrong JSON kind counts as missing rather than failing the
// item. Internal to the live library.
#include <QString>
#include <QStringView>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo::liveread {

// The member when it is a JSON string (numbers are not converted), else absent.
std::optional<QString> string(const JSONValue& object, const char* key);
// The member when it is a JSON string, else `fallback`.
QString string(const JSONValue& object, const char* key, const QString& fallback);
// The member when it is a JSON string with at least one character, else absent.
std::optional<QString> nonEmptyString(const JSONValue& object, const char* key);

// The identifier of an item that may be sent as text or as a number: a string unchanged, a number
// as its integer part in decimal. Absent for any other kind and for a number that is not finite or
// lies outside the signed 64-bit range.
std::optional<QString> textOrIntegerId(const JSONValue& member);

// White space and line breaks removed from both ends (Unicode white space, not only ASCII).
QString trimmed(const QString& text);

// A number written as text: the whole text, without surrounding white space, in C syntax (an
// optional sign, digits, fraction, exponent). Absent when it does not parse or is not finite.
std::optional<double> finiteNumber(QStringView text);

// The first `count` user-perceived characters of `text` (never splitting a surrogate pair or a
// combining sequence), or all of it when shorter.
QString leadingCharacters(const QString& text, int count);

// The first `count` Unicode characters (code points) of `text`, or all of it when shorter; a
// surrogate pair always stays whole.
QString leadingCodePoints(const QString& text, qsizetype count);

} // namespace pemmo::liveread
