#pragma once
// The account's three language choices, and the option tables of the language pickers with the
// code matching that keeps every stored code inside those tables.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

namespace PemmoLanguages {

struct Option {
    QString code;
    QString label;
    bool operator==(const Option&) const = default;
};

// The interface languages (the interface codes of the localized texts), in picker order.
const QList<Option>& interface();
// The account's spoken and response languages.
const QList<Option>& spoken();
// The languages of this computer's transcript override.
const QList<Option>& transcript();
// The languages live captions can be translated into.
const QList<Option>& captions();

// The label of the first entry with exactly `code`, searching transcript, spoken, interface,
// then caption languages; `code` itself when none has it.
QString label(const QString& code);

// The spoken code that `code` names: an exact match (any case, "_" for "-"), else the first
// spoken entry with the same base language ("es-MX" → "es-US", "fr-CA" → "fr-FR"); absent for
// absent or blank input and for unknown languages.
std::optional<QString> spokenCode(const std::optional<QString>& code);

// "_" → "-", lower case, after trimming white space; absent when nothing is left.
std::optional<QString> canonicalTag(const std::optional<QString>& code);

} // namespace PemmoLanguages

struct LanguagePreferences {
    QString uiLanguage;                        // an interface code
    QString spokenLanguage;                    // a spoken code
    std::optional<QString> responsePreference; // a spoken code; absent: follow the conversation

    bool operator==(const LanguagePreferences&) const = default;

    // The stored form: a JSON object with "uiLanguage", "spokenLanguage" (both required texts)
    // and "responsePreference" (left out when absent; null reads as absent). Other keys ignored.
    static std::optional<LanguagePreferences> fromStored(const QByteArray& bytes);
    QByteArray toStored() const;

    // The preferences when the account has said nothing: the interface language of the
    // preferred languages, its spoken language (or "en-US"), no response language.
    static LanguagePreferences defaults(const QStringList& preferredLanguages);

    // The preferences the account settings ("/users/settings", read loosely) give, with the
    // workspace locale as `fallbackTag` and the system's preferred languages last.
    static LanguagePreferences fromSettings(const JSONValue& userSettings,
                                            const std::optional<QString>& fallbackTag,
                                            const QStringList& preferredLanguages);
};

} // namespace pemmo
