#pragma once
// The pages of the web workspace and the create actions the command bar offers by name. Both
// tables are built on first use, with their labels in the interface language then in force, and
// live as long as the program.
#include <QList>
#include <QString>
#include <QStringList>

namespace pemmo {

struct PaletteDestination {
    QString id;         // rows are keyed by it
    QString path;       // relative to the web application's base; "native:settings" is our own window
    QString symbol;
    QString label;      // localized
    QStringList keywords; // lower-case English words that also find it
    bool nonStudent = false; // offered only outside student mode (unless studentOnly too)
    bool studentOnly = false;

    bool operator==(const PaletteDestination&) const = default;

    // The page destinations and the create actions, in the order the matching keeps on ties.
    static const QList<PaletteDestination>& all();
    static const QList<PaletteDestination>& createActions();
};

} // namespace pemmo
