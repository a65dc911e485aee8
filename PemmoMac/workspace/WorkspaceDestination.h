#pragma once
// The ten top-level places of the web workspace, as the sidebar lists them in groups and the Go
// menu lists them as items. Who sees which depends on two flags: students see their own set
// (never the sales places, and only they see the Library), and the Leads place shows only while
// the workspace's leads feature is visible. Compiled-in constants; every function may run on any
// thread.
#include <QList>
#include <QSet>
#include <QString>

namespace pemmo {

struct WorkspaceDestination {
    QString id;    // the page path; also its identity
    QString title; // a localized-text key
    QString symbol;
    bool studentOnly = false;
    int group = 0; // rows of one group stand together
    bool leadsOnly = false;

    bool operator==(const WorkspaceDestination&) const = default;

    // All ten, in display order.
    static const QList<WorkspaceDestination>& table();
    // The places students never see.
    static const QSet<QString>& studentHidden();

    // The places a user sees, in table order.
    static QList<WorkspaceDestination> all(bool student, bool leadsVisible);
    // Those places by group, in ascending group order; no group is empty.
    static QList<QList<WorkspaceDestination>> grouped(bool student, bool leadsVisible);
    // Whether the place's row stands for the page at `path` (which may carry a query): the path
    // equals the place or lies under it; the Leads place also covers "/leads-admin".
    static bool isSelected(const QString& id, const QString& path);
};

} // namespace pemmo
