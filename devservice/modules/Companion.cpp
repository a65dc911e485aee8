#include "devservice/modules/Companion.h"

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"

namespace pemmo::dev {

namespace {

QJsonObject companionQuickAction(const char* label, const char* message) {
    return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("message"), QString::fromUtf8(message)}};
}

QJsonObject companionBriefItem(const char* title, const char* detail, const char* url) {
    return QJsonObject{{QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("detail"), QString::fromUtf8(detail)},
                       {QStringLiteral("url"), QString::fromUtf8(url)}};
}

QJsonObject companionBriefSection(const char* id, const char* title, QJsonArray items) {
    return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                       {QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("items"), std::move(items)}};
}

} // namespace

CompanionModule::CompanionModule(DevService& service) : QObject(&service) {
    setObjectName(QStringLiteral("CompanionModule"));
    quickActions = QJsonArray{
        companionQuickAction("Prep my next meeting", "Prepare me for my next meeting."),
        companionQuickAction("What slipped this week?", "Which of my promises slipped this week?"),
        companionQuickAction("Draft a follow-up", "Draft a follow-up for my last meeting."),
        companionQuickAction("Pipeline at risk", "Which deals in my pipeline are at risk?"),
        companionQuickAction("Summarise my inbox", "Summarise what is waiting in my inbox."),
    };
    // Sections by "id", as the service sends them; the Today brief leaves out "meetings" (the
    // popover lists the meetings itself).
    brief = QJsonObject{
        {QStringLiteral("date"), QStringLiteral("today")},
        {QStringLiteral("sections"),
         QJsonArray{companionBriefSection("meetings", "Meetings",
                                          QJsonArray{companionBriefItem("Northwind renewal", "10:00 · Decision maker joins", "/meetings/meeting-1")}),
                    companionBriefSection("priorities", "Priorities",
                                          QJsonArray{companionBriefItem("Send Northwind the pricing sheet", "Promised in the discovery call",
                                                                        "/tasks/task-1"),
                                                     companionBriefItem("Acme renewal", "Negotiation · $48,000", "/deals/deal-1")})}},
        {QStringLiteral("notice"), QStringLiteral("Two more meetings later today.")},
    };
}

CompanionModule* CompanionModule::of(DevService& service) {
    return service.findChild<CompanionModule*>(QStringLiteral("CompanionModule"), Qt::FindDirectChildrenOnly);
}

void registerCompanion(DevService& service) {
    if (!CompanionModule::of(service)) new CompanionModule(service);
    service.route(QStringLiteral("GET"), QStringLiteral("/auth/native/companion"), [&service](const Request& request) {
        AuthModule* auth = AuthModule::of(service);
        const auto user = auth ? auth->userForToken(QString::fromUtf8(request.header("Authorization"))) : std::nullopt;
        if (!user) return Reply::error(401, QStringLiteral("Not authenticated"));
        const CompanionModule& module = *CompanionModule::of(service);
        // A user without a current workspace gets null, as the service answers.
        QJsonValue workspace = QString::fromUtf8(request.header("X-Pemmo-Workspace"));
        if (workspace.toString().isEmpty()) workspace = user->value(QStringLiteral("current_workspace_id"));
        if (module.workspaceOverride) workspace = *module.workspaceOverride;
        return Reply::json(QJsonObject{{QStringLiteral("workspace_id"), workspace},
                                       {QStringLiteral("student"), module.student},
                                       {QStringLiteral("oru_chatbot_id"), module.chatbotId}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/chatbots/{id}"), [&service](const Request& request) {
        const CompanionModule& module = *CompanionModule::of(service);
        if (request.param(QStringLiteral("id")) != module.chatbotId) return Reply::error(404, QStringLiteral("Chatbot not found"));
        return Reply::json(QJsonObject{
            {QStringLiteral("chatbot"), QJsonObject{{QStringLiteral("id"), module.chatbotId},
                                                    {QStringLiteral("name"), QStringLiteral("Oru")},
                                                    {QStringLiteral("config"), QJsonObject{{QStringLiteral("quickActions"), module.quickActions}}}}}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/oru-memory/morning-brief/preview"), [&service](const Request&) {
        const CompanionModule& module = *CompanionModule::of(service);
        if (!module.briefAvailable) return Reply::error(404, QStringLiteral("No brief"));
        return Reply::json(module.brief);
    });
}

} // namespace pemmo::dev
