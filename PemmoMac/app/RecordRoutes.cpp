#include "app/RecordRoutes.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "commandbar/QuickCompanion.h"
#include "companion/CompanionActivityStore.h"
#include "companion/CompanionRow.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "records/CalendarEvent.h"
#include "panel/HUDController.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Async.h"
#include "platform/x11/FloatingWindows.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "tasks/model/TaskDraft.h"

namespace pemmo {

namespace {

QString recordText(const CompanionRow& record, const char* key) {
    if (!record.data.isObject()) return {};
    const QString* text = record.data[key].asString();
    return text ? *text : QString();
}

} // namespace

RecordRoutes::RecordRoutes(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

void RecordRoutes::showPopover() {
    if (StatusItemController* item = app_.statusItem()) item->showPopover();
}

void RecordRoutes::openOru() {
    app_.routing().dismissBar(true);
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    companion.setTab(QStringLiteral("Oru"));
    companion.setPane(std::nullopt);
    app_.pulse().clearFresh();
    showPopover();
}

void RecordRoutes::askOru(const QString& text) {
    app_.routing().closePopover();
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    companion.setQuestion(text);
    app_.quickCompanion().show(false, false);
    if (companion.student() || text.trimmed().isEmpty()) return;
    spawn(&companion, companion.ask(std::nullopt), "question from the popover");
}

void RecordRoutes::askAboutMeeting(const CalendarEvent& event) {
    app_.routing().closePopover();
    app_.workspaceCompanion().discussMeeting(event);
    app_.quickCompanion().show(false, false);
}

void RecordRoutes::openPulseWork(const QString& workID) {
    // The application state keeps the item as the companion's; its routing hook shows it.
    app_.openPulseWork(workID);
}

void RecordRoutes::showPulseWork(const QString& workID) {
    app_.quickCompanion().show(false, true);
    QPointer<PulseService> pulse(&app_.pulse());
    spawn(pulse, [](QPointer<PulseService> pulse, QString id) -> QCoro::Task<void> {
        if (!pulse) co_return;
        co_await pulse->loadWork();
        if (!pulse) co_return;
        co_await pulse->loadWorkDetail(std::move(id));
    }(pulse, workID), "pulse work item");
}

void RecordRoutes::openTasks(const QString& taskID) {
    app_.routing().dismissBar(true);
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    companion.setTab(QStringLiteral("Tasks"));
    companion.setPane(std::nullopt);
    showPopover();
    TaskService& tasks = app_.tasks();
    spawn(&tasks, tasks.loadDetail(taskID), "task detail");
}

void RecordRoutes::createFollowUpTask(const CompanionRow& record) {
    app_.routing().dismissBar(true);
    TaskDraft draft;
    draft.title = L10n::format(L10n::string(QStringLiteral("Follow up with %@")), {recordText(record, "title")});
    draft.priority = QStringLiteral("medium");
    if (recordText(record, "type") == QLatin1String("account")) draft.accountId = record.id;
    else draft.contactId = record.id;
    app_.tasks().setDraft(std::move(draft));
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    companion.setTab(QStringLiteral("Tasks"));
    companion.setPane(std::nullopt);
    showPopover();
}

void RecordRoutes::openRecord(const CompanionRow& record) {
    if (!record.data.isObject() || !record.data["type"].asString()) return;
    const QString type = recordText(record, "type");
    if (type == QLatin1String("task")) {
        openTasks(record.id);
    } else if (type == QLatin1String("meeting")) {
        const QString* eventId = record.data["metadata"]["event_id"].asString();
        app_.routing().openMeeting(eventId ? *eventId : record.id);
    } else if (type == QLatin1String("opportunity") || type == QLatin1String("deal")) {
        app_.routing().openPage(QStringLiteral("/sales-pipeline"), {{QStringLiteral("id"), record.id}});
    } else if (type == QLatin1String("account") || type == QLatin1String("contact")) {
        WorkspaceCompanion& companion = app_.workspaceCompanion();
        spawn(&companion, companion.openCustomer(record), "customer record");
    }
}

void RecordRoutes::presentMeetingPanel() {
    // The activity may have ended while the popover was closing.
    if (!app_.activity().current()) return;
    HUDController& panel = app_.meetingPanelController();
    panel.show(true);
    if (!HUDPrefs::shared().privateMode()) panel.setExpanded(true);
}

void RecordRoutes::rememberSourceApp() {
    const std::optional<quint32> window = activeWindowId();
    if (!window) return;
    const std::optional<qint64> pid = windowProcessId(*window);
    if (!pid || *pid == QCoreApplication::applicationPid()) return;
    app_.quickCompanion().rememberSourceWindow(*window);
}

} // namespace pemmo
