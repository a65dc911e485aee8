#include "tasks/model/TaskLabels.h"

#include <QHash>

#include "foundation/L10n.h"

namespace pemmo {

QString capitalizedWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            out += c;
            wordStart = true;
        } else {
            out += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        }
    }
    return out;
}

QString taskStatusLabel(const QString& status) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("todo"), QStringLiteral("To do")},
        {QStringLiteral("in_progress"), QStringLiteral("In progress")},
        {QStringLiteral("in-progress"), QStringLiteral("In progress")},
        {QStringLiteral("review"), QStringLiteral("In review")},
        {QStringLiteral("blocked"), QStringLiteral("Blocked")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("archived"), QStringLiteral("Archived")},
    };
    if (const auto it = labels.constFind(status); it != labels.constEnd()) return L10n::string(*it);
    QString spaced = status;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    return capitalizedWords(spaced);
}

QString taskPriorityLabel(const QString& priority) {
    if (priority == u"low") return L10n::string(QStringLiteral("Low priority"));
    if (priority == u"medium") return L10n::string(QStringLiteral("Medium priority"));
    if (priority == u"high") return L10n::string(QStringLiteral("High priority"));
    return L10n::format(L10n::string(QStringLiteral("%@ priority")), {capitalizedWords(priority)});
}

QString taskPriorityShortLabel(const QString& priority) {
    if (priority == u"low") return L10n::string(QStringLiteral("Low"));
    if (priority == u"medium") return L10n::string(QStringLiteral("Medium"));
    if (priority == u"high") return L10n::string(QStringLiteral("High"));
    return capitalizedWords(priority);
}

QString taskTypeLabel(const QString& type) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("personal"), QStringLiteral("Personal")},
        {QStringLiteral("meeting"), QStringLiteral("Meeting")},
        {QStringLiteral("project"), QStringLiteral("Project task")},
        {QStringLiteral("workflow"), QStringLiteral("Workflow")},
        {QStringLiteral("commitment"), QStringLiteral("Commitment")},
    };
    if (const auto it = labels.constFind(type); it != labels.constEnd()) return L10n::string(*it);
    QString spaced = type;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return capitalizedWords(spaced);
}

} // namespace pemmo
