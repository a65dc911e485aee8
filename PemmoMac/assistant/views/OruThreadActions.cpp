#include "assistant/views/OruThreadActions.h"

#include <QDesktopServices>
#include <QHash>

namespace pemmo {

QString receiptToolName(const QString& type) {
    static const QHash<QString, QString> table{
        {QStringLiteral("task_created"), QStringLiteral("create_task")},
        {QStringLiteral("task_updated"), QStringLiteral("update_task")},
        {QStringLiteral("contact_created"), QStringLiteral("create_crm_contact")},
        {QStringLiteral("contact_updated"), QStringLiteral("create_crm_contact")},
        {QStringLiteral("account_created"), QStringLiteral("create_account")},
        {QStringLiteral("account_updated"), QStringLiteral("create_account")},
        {QStringLiteral("opportunity_created"), QStringLiteral("create_opportunity")},
        {QStringLiteral("opportunity_updated"), QStringLiteral("update_opportunity")},
        {QStringLiteral("note_added"), QStringLiteral("add_note")},
        {QStringLiteral("cadence_enrolled"), QStringLiteral("enroll_in_cadence")},
        {QStringLiteral("event_created"), QStringLiteral("create_calendar_event")},
        {QStringLiteral("event_updated"), QStringLiteral("update_calendar_event")},
        {QStringLiteral("meeting_prep_saved"), QStringLiteral("save_meeting_prep")},
        {QStringLiteral("text_queued"), QStringLiteral("text_me_update")},
        {QStringLiteral("event_deleted"), QStringLiteral("delete_calendar_event")},
        {QStringLiteral("meet_created"), QStringLiteral("start_meet")},
        {QStringLiteral("report_created"), QStringLiteral("build_report")},
        {QStringLiteral("strategy_doc_created"), QStringLiteral("save_strategy_doc")},
        {QStringLiteral("meeting_whiteboard_created"), QStringLiteral("create_whiteboard_draft")},
        {QStringLiteral("whiteboard_drafted"), QStringLiteral("create_whiteboard_draft")},
        {QStringLiteral("meeting_project_created"), QStringLiteral("create_task")},
        {QStringLiteral("alert_created"), QStringLiteral("create_alert")},
    };
    return table.value(type, QStringLiteral("sparkles"));
}

namespace {
std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

void openOruURL(const QUrl& url) {
    if (const auto& opener = urlOpener()) opener(url);
    else QDesktopServices::openUrl(url);
}

void setOruURLOpener(std::function<void(const QUrl&)> opener) {
    urlOpener() = std::move(opener);
}

} // namespace pemmo
