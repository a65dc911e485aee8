#include "assistant/AssistantTools.h"

#include <QHash>
#include <utility>
#include <vector>

#include "foundation/L10n.h"

namespace pemmo {

namespace {

// Step label as the service sends it (done form) → the in-progress form. Both are lookup keys, so
// the texts follow the interface language at each use.
const QHash<QString, QString>& toolProgressTable() {
    static const QHash<QString, QString> table = [] {
        static const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"Queued a text", u"Queuing a text"},
            {u"Checked meeting prep", u"Checking meeting prep"},
            {u"Saved meeting prep", u"Saving meeting prep"},
            {u"Checked your calendar", u"Checking your calendar"},
            {u"Updated meeting", u"Updating meeting"},
            {u"Deleted meeting", u"Deleting meeting"},
            {u"Read Oru Memory", u"Reading Oru Memory"},
            {u"Searched CRM", u"Searching CRM"},
            {u"Searched files", u"Searching files"},
            {u"Searched workspace content", u"Searching workspace content"},
            {u"Searched knowledge base", u"Searching knowledge base"},
            {u"Read an article", u"Reading an article"},
            {u"Checked sales content", u"Checking sales content"},
            {u"Checked meetings", u"Checking meetings"},
            {u"Generated image", u"Generating image"},
            {u"Prospected", u"Prospecting"},
            {u"Researched people", u"Researching people"},
            {u"Searched the web", u"Searching the web"},
            {u"Read a webpage", u"Reading a webpage"},
            {u"Analyzed pipeline", u"Analyzing pipeline"},
            {u"Checked your schedule", u"Checking your schedule"},
            {u"Prepped meeting", u"Prepping meeting"},
            {u"Pulled battle cards", u"Pulling battle cards"},
            {u"Analyzed deals", u"Analyzing deals"},
            {u"Read enrichment", u"Reading enrichment"},
            {u"Checked signals", u"Checking signals"},
            {u"Verified email", u"Verifying email"},
            {u"Found stale records", u"Finding stale records"},
            {u"Validated record", u"Validating record"},
            {u"Started deep research", u"Running deep research"},
            {u"Created account", u"Creating account"},
            {u"Updated account", u"Updating account"},
            {u"Built report", u"Building report"},
            {u"Read GTM profile", u"Reading GTM profile"},
            {u"Saved strategy doc", u"Saving strategy doc"},
            {u"Analyzed attribution", u"Analyzing attribution"},
            {u"Created task", u"Creating task"},
            {u"Updated task", u"Updating task"},
            {u"Added contact", u"Adding contact"},
            {u"Updated contact", u"Updating contact"},
            {u"Created deal", u"Creating deal"},
            {u"Updated deal", u"Updating deal"},
            {u"Logged note", u"Logging note"},
            {u"Enrolled in cadence", u"Enrolling in cadence"},
            {u"Scheduled event", u"Scheduling event"},
            {u"Started a Pemmo Meet", u"Starting a Pemmo Meet"},
            {u"Scheduled a Pemmo Meet", u"Scheduling a Pemmo Meet"},
            {u"Navigated", u"Navigating"},
            {u"Opened record", u"Opening record"},
            {u"Drafted email", u"Drafting email"},
            {u"Drafted automation", u"Drafting automation"},
            {u"Drafted cadence", u"Drafting cadence"},
            {u"Created alert", u"Creating alert"},
            {u"Checked alerts", u"Checking alerts"},
            {u"Deleted alert", u"Deleting alert"},
            {u"Mapped next steps on a board", u"Mapping next steps on a board"},
            {u"Drafted a whiteboard", u"Drafting a whiteboard"},
            {u"Checked campaign calendar", u"Checking campaign calendar"},
            {u"Planned campaign", u"Planning campaign"},
        };
        QHash<QString, QString> out;
        for (const auto& [done, progress] : rows) out.insert(QString::fromUtf16(done), QString::fromUtf16(progress));
        return out;
    }();
    return table;
}

// Tool name → symbol name of the step's chip.
const QHash<QString, QString>& toolSymbolTable() {
    static const QHash<QString, QString> table = [] {
        struct ToolSymbolRow {
            const char16_t* symbol;
            std::vector<const char16_t*> tools;
        };
        const ToolSymbolRow rows[] = {
            {u"cylinder", {u"query_crm", u"search_workspace"}},
            {u"book", {u"search_knowledge_base", u"read_webpage", u"recall_memory"}},
            {u"doc.text", {u"get_article", u"get_sales_content", u"add_note"}},
            {u"folder", {u"search_files"}},
            {u"calendar",
             {u"query_meetings", u"create_calendar_event", u"search_calendar_events", u"update_calendar_event",
              u"delete_calendar_event"}},
            {u"photo", {u"generate_image"}},
            {u"person.2", {u"prospect_search", u"prospect_web_contacts"}},
            {u"globe", {u"web_search"}},
            {u"chart.bar", {u"get_pipeline_snapshot", u"build_report"}},
            {u"calendar.badge.clock", {u"get_agenda"}},
            {u"message", {u"text_me_update"}},
            {u"list.clipboard", {u"get_meeting_brief", u"save_meeting_prep"}},
            {u"shield.lefthalf.filled", {u"get_battle_cards"}},
            {u"lightbulb", {u"get_deal_insights"}},
            {u"checklist", {u"create_task", u"update_task"}},
            {u"person.badge.plus", {u"create_crm_contact", u"update_crm_contact"}},
            {u"building.2", {u"create_account", u"update_account"}},
            {u"target", {u"create_opportunity"}},
            {u"chart.line.uptrend.xyaxis", {u"update_opportunity"}},
            {u"dot.radiowaves.left.and.right", {u"enroll_in_cadence"}},
            {u"location", {u"navigate"}},
            {u"arrow.up.right.square", {u"open_record"}},
            {u"envelope", {u"draft_email"}},
            {u"headphones", {u"start_meet", u"schedule_meet"}},
            {u"pencil.and.outline", {u"create_meeting_whiteboard", u"create_whiteboard_draft"}},
            {u"bell", {u"create_alert", u"list_alerts", u"delete_alert"}},
        };
        QHash<QString, QString> out;
        for (const ToolSymbolRow& row : rows)
            for (const char16_t* tool : row.tools) out.insert(QString::fromUtf16(tool), QString::fromUtf16(row.symbol));
        return out;
    }();
    return table;
}

QString toolEllipsis() { return QStringLiteral("\u2026"); }

} // namespace

QString assistantToolLabel(const QString& label) {
    return toolProgressTable().contains(label) ? L10n::string(label) : label;
}

QString assistantActivityText(const std::optional<QString>& label, const std::optional<QString>& detail) {
    QString base;
    if (!label || label->isEmpty()) base = L10n::string(QStringLiteral("Working"));
    else if (const auto it = toolProgressTable().constFind(*label); it != toolProgressTable().constEnd())
        base = L10n::string(*it);
    else base = *label;
    if (detail && !detail->isEmpty()) return base + QStringLiteral(" \u00B7 ") + *detail + toolEllipsis();
    return base + toolEllipsis();
}

QString assistantToolSymbol(const QString& tool) {
    return toolSymbolTable().value(tool, QStringLiteral("sparkles"));
}

QStringList assistantToolSymbols() {
    QStringList symbols = toolSymbolTable().values();
    symbols.removeDuplicates();
    symbols.sort();
    return symbols;
}

} // namespace pemmo
