#include "assistant/OruPersona.h"

#include <QHashFunctions>

#include "foundation/L10n.h"
#include "ui/ThemeStore.h"

namespace pemmo {

namespace {

struct PersonaRow {
    const char16_t* raw;
    const char16_t* title;
    const char16_t* summary;
    const char16_t* verb;
    QRgb light;
    QRgb dark;
};

// Indexed by OruPersona::Case. General's colours are unused: it follows the accent.
constexpr std::array<PersonaRow, 7> personaRows{{
    {u"general", u"General", u"General Pemmo assistance", u"Helping", 0, 0},
    {u"strategist", u"Strategist", u"GTM planning, ICP, positioning, and account strategy", u"Strategizing",
     0xFF2563EB, 0xFF3B82F6},
    {u"hunter", u"Hunter", u"Account discovery, ABM lists, and prospect targeting", u"Prospecting", 0xFF4F46E5,
     0xFF6366F1},
    {u"ninja", u"Lead Ninja", u"Lead scoring, routing, and follow-up prioritization", u"Prioritizing", 0xFF047857,
     0xFF10B981},
    {u"whisperer", u"Data Whisperer", u"Data quality, enrichment gaps, dedupe, and identity resolution", u"Unifying",
     0xFFC2410C, 0xFFF97316},
    {u"orchestrator", u"Orchestrator", u"Cadences, campaigns, follow-ups, and multi-channel workflows",
     u"Orchestrating", 0xFF7E22CE, 0xFFA855F7},
    {u"analyst", u"Analyst", u"Metrics, dashboards, revenue, pipeline, and KPI insights", u"Analyzing", 0xFF0E7490,
     0xFF06B6D4},
}};

const PersonaRow& personaRow(OruPersona persona) { return personaRows[size_t(persona.value())]; }

struct PersonaKeywords {
    OruPersona::Case persona;
    std::vector<const char16_t*> keywords;
};

// Tried in this order: a request for a "GTM report" is the analyst's, not the strategist's.
const std::vector<PersonaKeywords>& personaKeywordGroups() {
    static const std::vector<PersonaKeywords> groups{
        {OruPersona::analyst,
         {u"analytic", u"analyze", u"analyse", u"insight", u"metric", u"kpi", u"dashboard", u"report", u"forecast",
          u"revenue", u"pipeline", u"funnel", u"conversion", u"win rate", u"churn", u"quota", u"performance",
          u"trend", u"chart"}},
        {OruPersona::orchestrator,
         {u"cadence", u"campaign", u"sequence", u"workflow", u"orchestrat", u"email draft", u"follow-up",
          u"follow up", u"nurture", u"touchpoint", u"outreach", u"compose", u"reply", u"send email"}},
        {OruPersona::hunter,
         {u"prospect", u"abm", u"target account", u"account list", u"find companies", u"find accounts",
          u"territory", u"lookalike", u"addressable", u"hunter"}},
        {OruPersona::whisperer,
         {u"enrich", u"dedupe", u"duplicate", u"merge", u"identity", u"unify", u"missing data", u"data quality",
          u"clean data", u"normalize", u"field mapping"}},
        {OruPersona::ninja,
         {u"lead score", u"lead scoring", u"route", u"routing", u"prioriti", u"hot lead", u"rank lead",
          u"speed to lead", u"ninja"}},
        {OruPersona::strategist,
         {u"strategy", u"strategic", u"gtm", u"go-to-market", u"go to market", u"icp", u"positioning",
          u"competitive", u"market", u"segment", u"playbook", u"planning", u"priorities"}},
    };
    return groups;
}

} // namespace

std::optional<OruPersona> OruPersona::fromRawValue(const QString& raw) {
    for (const OruPersona persona : allCases())
        if (raw == QStringView(personaRow(persona).raw)) return persona;
    return std::nullopt;
}

QString OruPersona::rawValue() const { return QString::fromUtf16(personaRow(*this).raw); }
QString OruPersona::title() const { return L10n::string(QString::fromUtf16(personaRow(*this).title)); }
QString OruPersona::summary() const { return L10n::string(QString::fromUtf16(personaRow(*this).summary)); }
QString OruPersona::workingVerb() const { return L10n::string(QString::fromUtf16(personaRow(*this).verb)); }

AdaptiveColor OruPersona::tint() const {
    if (case_ == general) return AdaptiveColor::fixed(QColor::fromRgb(ThemeStore::shared().palette().primaryHex | 0xFF000000u));
    const PersonaRow& row = personaRow(*this);
    return AdaptiveColor(QColor::fromRgba(row.light), QColor::fromRgba(row.dark));
}

const std::array<OruPersona, 7>& OruPersona::allCases() {
    static const std::array<OruPersona, 7> cases{general, strategist, hunter, ninja, whisperer, orchestrator, analyst};
    return cases;
}

const std::vector<OruPersona>& OruPersona::specialists() {
    static const std::vector<OruPersona> list = [] {
        std::vector<OruPersona> out;
        for (const OruPersona persona : allCases())
            if (persona != general) out.push_back(persona);
        return out;
    }();
    return list;
}

OruPersona OruPersona::matching(const QString& text) {
    const QString lowered = text.toLower();
    for (const PersonaKeywords& group : personaKeywordGroups())
        for (const char16_t* keyword : group.keywords)
            if (lowered.contains(QStringView(keyword))) return group.persona;
    return general;
}

size_t qHash(OruPersona persona, size_t seed) { return ::qHash(persona.rawValue(), seed); }

QString OruPersona::symbol() const {
    switch (case_) {
    case general: return QStringLiteral("sparkles");
    case strategist: return QStringLiteral("scope");
    case hunter: return QStringLiteral("mappin.and.ellipse");
    case ninja: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case whisperer: return QStringLiteral("person.2");
    case orchestrator: return QStringLiteral("lightbulb");
    case analyst: return QStringLiteral("chart.bar");
    }
    return QStringLiteral("sparkles");
}

} // namespace pemmo
