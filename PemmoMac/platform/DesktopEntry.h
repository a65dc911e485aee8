#pragma once
// The desktop entry that makes pemmo the handler of "pemmo:" URLs for the current user:
// "$XDG_DATA_HOME/applications/pemmo.desktop" with MimeType=x-scheme-handler/pemmo, registered
// as the scheme's default with xdg-mime when that tool is installed. The entry also offers pemmo
// for "tel:" links (x-scheme-handler/tel) without taking them over from the user's dialer.
#include <QList>
#include <QMap>
#include <QString>
#include <expected>
#include <optional>

namespace pemmo {

namespace DesktopEntry {

inline constexpr auto kFileName = "pemmo.desktop";
inline constexpr auto kSchemeMimeType = "x-scheme-handler/pemmo";
inline constexpr auto kTelMimeType = "x-scheme-handler/tel";

// One of the entry's actions (the launcher's menu): run as `pemmo --menu-command ID`.
struct Action {
    QString id; // lower-case letters and hyphens
    QString name;
    QMap<QString, QString> localizedNames; // language code → name
};

// A text of the entry in English and in each interface language (language code → text).
struct LocalizedText {
    QString text;
    QMap<QString, QString> localized;
};

// What the entry says about the program, for the applications menu and software centres: the
// comment, the generic name ("Meeting Companion") and the search keywords (each followed by ";").
// The name stays "Pemmo" in every language.
struct Description {
    LocalizedText comment;
    LocalizedText genericName;
    LocalizedText keywords;
};

// Who the entry is for. The handler entry a user installs for themselves only makes links reach
// the program and stays out of the applications menu; the one a package installs for everyone is
// the program's place in that menu, with its icon and category.
enum class Listing { Handler, Menu };

// The entry's text for `executable` (an absolute path), with `actions`; the menu's entry also
// carries `description` (without one, an English comment alone).
QString contents(const QString& executable, const QList<Action>& actions = {}, Listing listing = Listing::Handler,
                 const Description& description = {});

// The keys and values of the main group ("[Desktop Entry]") of the entry in `file`, as written
// (no unescaping); none when the file cannot be read.
std::optional<QMap<QString, QString>> mainGroup(const QString& file);

// Whether the pemmo entry the desktop finds first (this user's, else the system's) is listed in
// the applications menu, so that a person can start Pemmo from there.
bool isListedInMenu();

// "$XDG_DATA_HOME/applications/pemmo.desktop".
QString path();

// Whether a pemmo entry is installed: this user's, or one in the system's data folders.
bool isRegistered();

// Writes the entry (atomically) and asks xdg-mime, when present, to make it the scheme's default
// and update-desktop-database, when present, to refresh the handler cache. The error says what
// could not be written; a missing or failing helper tool is not an error (the entry alone is
// enough for most desktops).
std::expected<QString, QString> install(const QString& executable, const QList<Action>& actions = {});

// Quotes `executable` for the Exec key: as it is when it holds only safe characters, otherwise
// in double quotes with the characters the desktop-entry format reserves escaped.
QString quoteExecArgument(const QString& executable);

} // namespace DesktopEntry

} // namespace pemmo
