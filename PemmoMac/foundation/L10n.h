#pragma once
// Localized texts. Every user-facing text is identified by its English text (the key) and passed
// through L10n::string. Tables ship as Qt resources, one folder per language code:
// ":/l10n/<code>/<module>.json", each a flat JSON object key → text; all files of one language
// form its "Localizable" table. A key is looked up in the interface language, then in "en", then
// the key itself is returned.
//
// Thread safety: lookups may run on any thread (audio, upload and spool queues build texts too).
// The current language and the loaded tables live in one immutable snapshot that is swapped
// atomically, so a lookup never sees a half-changed language or a half-filled cache.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace pemmo::L10n {

// The table every lookup uses unless it names another.
inline constexpr QStringView defaultTable = u"Localizable";
// The language whose table is complete and serves as fallback.
inline constexpr QStringView fallbackLanguage = u"en";

// The interface language codes, in order: "en", "it", "es", "fr", "de", "pt".
const QStringList& interfaceCodes();

// The text of `key` in `language` (absent: the current interface language), falling back to "en"
// and then to the key. A translation that exists but is empty is returned as the empty text.
QString string(const QString& key, const std::optional<QString>& language = std::nullopt,
               QStringView table = defaultTable);

// string() of a key written in the source. Always called qualified, L10n::tr("…"): inside a
// QObject's member an unqualified tr() is Qt's own translator, which has no tables here and
// returns the English text.
QString tr(const char* key);
// Key combinations written in English ("Ctrl+Shift+V", "Alt+Space", "Ctrl+Alt+P · Ctrl+Alt+B")
// with the key names of the interface language ("Strg+Umschalt+V"), as the texts of the tables
// write them. Names a desktop gave (in its own words) are shown as they are, not through this.
QString keys(const QString& combination);
// Whether `text` is one of the interface's own texts in the current language: a text of its
// table, its placeholders filled with short values (a count, a time, a name) and its plural groups
// with one of their forms. Tells the
// words the interface writes, which the views never shorten, from data (titles, names, messages),
// which they may. Slow on first use per language: for checks, not for views.
bool isInterfaceText(const QString& text);
// The current interface language code. Computed on first use from the system's preferred
// languages; afterwards changed only by setLanguage.
QString language();

// Makes `code` the interface language (not checked against the interface codes). A change of
// language drops every loaded table, so tables are found afresh.
void setLanguage(const QString& code);

// The interface code of the first tag in `preferences` that has one, else "en".
QString supportedLanguage(const QStringList& preferences);

// The interface code of one language tag ("fr_CA" → "fr", "EN_gb" → "en", "ja-JP" → absent).
std::optional<QString> interfaceCode(const std::optional<QString>& tag);

// The folders searched for language folders, in order: the tables built into the program first.
QStringList resourceRoots();

// The language folders found for `code`, in search order (loaded once per code between two
// changes of language).
QStringList bundles(const QString& code);

// The plural categories of `code`'s counts, in the order a "{…|…}" group lists its forms: "one"
// then "other" for every interface language (French puts 0 and 1 in "one", the others only 1).
// A language with more forms (a "few", a "many") adds them here in CLDR order; its groups then list
// that many forms.
QStringList pluralCategories(const QString& code);

// The category of a whole `count` in `code` (one of pluralCategories(code)).
QString pluralCategory(const QString& code, qint64 count);

// Fills a printf-style format of a localized text with already formatted arguments: "%@", "%d",
// "%ld", "%lld", "%u", "%lu", "%llu", "%s" and "%f" take the next argument, "%1$@" (any of those
// with a position) takes the numbered one, "%%" writes "%". Unknown or missing ones stay as written.
// A group "{one|other}" after a filled count writes the form of that count's plural category in the
// interface language; a group before any count, or with another number of forms, stays as written.
QString format(const QString& format, const QStringList& arguments);

// Tests only: replaces the search roots (empty list: back to the built-in tables) and drops every
// loaded table.
void setResourceRootsForTesting(const QStringList& roots);

} // namespace pemmo::L10n
