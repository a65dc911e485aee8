#pragma once
// The route table of the web workspace: every page path belongs to the route with the longest
// prefix that equals it or stands before a "/" in it, and to the fallback route ("/", "Pemmo",
// "doc") when none does. A route names the section its pages are listed under, their symbol and,
// where its pages are records, the kind of record. Sections and record kinds are English keys of
// the localized-text table. Compiled-in constants; every function may run on any thread.
#include <QList>
#include <QString>
#include <optional>

namespace pemmo {

struct WorkspaceRoute {
    QString prefix;
    QString section;
    QString symbol;
    std::optional<QString> record;

    bool operator==(const WorkspaceRoute&) const = default;

    // The 47 routes, in table order.
    static const QList<WorkspaceRoute>& routes();
    static const WorkspaceRoute& fallback();
    // The route of a page path (without query or fragment). Case-sensitive; the earlier of two
    // equally long prefixes wins.
    static const WorkspaceRoute& match(const QString& path);
};

} // namespace pemmo
