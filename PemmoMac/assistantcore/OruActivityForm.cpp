#include "assistantcore/OruActivityForm.h"

namespace pemmo {

namespace {

constexpr const char* kActivityFormNames[] = {"think",  "crm",      "web",   "read", "analyze",
                                              "people", "schedule", "write", "act",  "done"};

} // namespace

QString OruActivityForm::rawValue() const { return QString::fromLatin1(kActivityFormNames[kind_]); }

std::optional<OruActivityForm> OruActivityForm::fromRawValue(const QString& raw) {
    for (const OruActivityForm form : allCases()) {
        if (raw == QLatin1String(kActivityFormNames[form.kind()])) return form;
    }
    return std::nullopt;
}

const QList<OruActivityForm>& OruActivityForm::allCases() {
    static const QList<OruActivityForm> all{think, crm, web, read, analyze, people, schedule, write, act, done};
    return all;
}

const QHash<int, QStringList>& OruActivityForm::toolNames() {
    static const QHash<int, QStringList> table{
        {crm,
         {"recall_memory", "query_crm", "search_files", "search_workspace", "list_validation_candidates",
          "get_account_signals", "get_pulse_topics", "list_promises", "list_alerts", "get_relationship_timeline"}},
        {web, {"web_search", "read_webpage", "research_prospect"}},
        {read,
         {"search_knowledge_base", "get_article", "get_sales_content", "get_battle_cards", "get_gtm_profile",
          "get_research_dossier", "get_call_intelligence", "get_deal_story", "get_meeting_brief", "query_meetings"}},
        {analyze,
         {"get_pipeline_snapshot", "get_deal_insights", "build_report", "get_campaign_attribution",
          "get_renewal_health", "get_practice_progress", "validate_crm_record", "verify_email"}},
        {people, {"prospect_search", "prospect_web_contacts", "get_enrichment"}},
        {schedule,
         {"get_agenda", "get_my_day", "search_calendar_events", "create_calendar_event", "update_calendar_event",
          "delete_calendar_event", "start_meet", "schedule_meet", "schedule_work", "list_planned_campaigns",
          "create_planned_campaign"}},
        {write,
         {"draft_email", "draft_workflow", "draft_cadence", "add_note", "save_strategy_doc", "save_meeting_prep",
          "text_me_update", "create_whiteboard_draft", "create_meeting_whiteboard", "generate_image"}},
        {act,
         {"create_account", "update_account", "create_task", "update_task", "create_crm_contact",
          "update_crm_contact", "create_opportunity", "update_opportunity", "enroll_in_cadence",
          "create_meeting_project", "create_alert", "delete_alert", "watch", "delegate_work", "go_plan", "navigate",
          "open_record", "suggest_practice", "assign_practice", "start_practice", "apply_pending_proposal",
          "discard_pending_proposal"}},
    };
    return table;
}

const QHash<QString, OruActivityForm>& OruActivityForm::formByTool() {
    static const QHash<QString, OruActivityForm> inverted = [] {
        QHash<QString, OruActivityForm> out;
        const QHash<int, QStringList>& table = toolNames();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            for (const QString& tool : it.value()) out.insert(tool, OruActivityForm(static_cast<Kind>(it.key())));
        }
        return out;
    }();
    return inverted;
}

std::optional<OruActivityForm> OruActivityForm::forTool(const std::optional<QString>& tool) {
    if (!tool) return std::nullopt;
    const QHash<QString, OruActivityForm>& table = formByTool();
    const auto it = table.constFind(*tool);
    if (it == table.cend()) return std::nullopt;
    return *it;
}

} // namespace pemmo
