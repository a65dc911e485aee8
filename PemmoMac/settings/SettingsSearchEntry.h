#pragma once
// The settings search: a fixed table of 19 entries (a setting, its tab, the card to scroll to, a
// scope line and extra keywords) and the matcher over it. Titles, anchors and scopes are looked up
// in the interface language each time the table is built; keywords stay English.
#include <QList>
#include <QString>
#include <QStringList>

#include "settings/SettingsTab.h"

namespace pemmo {

struct SettingsSearchEntry {
    QString title;
    SettingsTab section = SettingsTab::general;
    // The id of the card to scroll to (its localized title), or "settings-top".
    QString anchor;
    QString scope;
    QString keywords;

    // "<raw tab>:<anchor>:<title>".
    QString id() const;
    bool operator==(const SettingsSearchEntry&) const = default;

    static QList<SettingsSearchEntry> catalog();
    // The entries whose title, tab title, scope and keywords contain every whitespace-separated
    // token of `query`, ignoring case and accents; in table order. No token matches every entry.
    static QList<SettingsSearchEntry> search(const QString& query);

    // A text reduced for comparison: decomposed, combining marks dropped, case-folded.
    static QString folded(const QString& text);
    // `query` split at every whitespace character, empty pieces dropped.
    static QStringList tokens(const QString& query);
};

inline constexpr auto kSettingsTopAnchor = "settings-top";

} // namespace pemmo
