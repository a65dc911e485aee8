#include "workspace/WorkspaceDestination.h"

#include <QStringList>
#include <map>

namespace pemmo {

namespace {

WorkspaceDestination destinationRow(const char* id, const char* title, const char* symbol, bool studentOnly, int group,
                                    bool leadsOnly) {
    WorkspaceDestination destination;
    destination.id = QString::fromUtf8(id);
    destination.title = QString::fromUtf8(title);
    destination.symbol = QString::fromUtf8(symbol);
    destination.studentOnly = studentOnly;
    destination.group = group;
    destination.leadsOnly = leadsOnly;
    return destination;
}

} // namespace

const QList<WorkspaceDestination>& WorkspaceDestination::table() {
    static const QList<WorkspaceDestination> destinations = {
        destinationRow("/dashboard", "Today", "sun.max", false, 0, false),
        destinationRow("/oru-pulse", "Oru Pulse", "waveform.path", false, 0, false),
        destinationRow("/accounts", "Accounts", "building.2", false, 1, false),
        destinationRow("/contacts", "Contacts", "person.crop.circle", false, 1, false),
        destinationRow("/leads-inbox", "Leads", "person.badge.plus", false, 1, true),
        destinationRow("/outreach", "Outreach", "paperplane", false, 1, false),
        destinationRow("/chat", "Messages", "bubble.left.and.bubble.right", false, 1, false),
        destinationRow("/calendar", "Meetings", "calendar", false, 2, false),
        destinationRow("/tasks", "Tasks", "checkmark.circle", false, 2, false),
        destinationRow("/library", "Library", "books.vertical", true, 2, false),
    };
    return destinations;
}

const QSet<QString>& WorkspaceDestination::studentHidden() {
    // A function-local static: its first initialisation is safe against concurrent first calls.
    static const QSet<QString> hidden = {
        QStringLiteral("/accounts"), QStringLiteral("/contacts"), QStringLiteral("/leads-inbox"),
        QStringLiteral("/outreach"), QStringLiteral("/chat"),     QStringLiteral("/oru-pulse"),
    };
    return hidden;
}

QList<WorkspaceDestination> WorkspaceDestination::all(bool student, bool leadsVisible) {
    QList<WorkspaceDestination> visible;
    for (const WorkspaceDestination& destination : table()) {
        const bool audience = student ? !studentHidden().contains(destination.id) : !destination.studentOnly;
        const bool leads = leadsVisible || !destination.leadsOnly;
        if (audience && leads) visible.append(destination);
    }
    return visible;
}

QList<QList<WorkspaceDestination>> WorkspaceDestination::grouped(bool student, bool leadsVisible) {
    std::map<int, QList<WorkspaceDestination>> groups;
    for (const WorkspaceDestination& destination : all(student, leadsVisible)) groups[destination.group].append(destination);
    QList<QList<WorkspaceDestination>> result;
    for (auto& [group, destinations] : groups) result.append(std::move(destinations));
    return result;
}

bool WorkspaceDestination::isSelected(const QString& id, const QString& path) {
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    const QString cut = question < 0 ? path : path.left(question);
    QStringList candidates{id};
    if (id == QLatin1String("/leads-inbox")) candidates.append(QStringLiteral("/leads-admin"));
    for (const QString& candidate : candidates) {
        if (cut == candidate || cut.startsWith(candidate + QLatin1Char('/'))) return true;
    }
    return false;
}

} // namespace pemmo
