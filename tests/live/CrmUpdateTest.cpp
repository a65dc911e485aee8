#include <gtest/gtest.h>
#include <vector>

#include "live/CrmUpdate.h"
#include "live/LiveTestSupport.h"

using pemmo::test::liveJson;

namespace pemmo {
namespace {

using CrmUpdateDisplay = test::LiveEnglishUser;

CrmUpdate crmProposal(const QString& field, const QString& value, const QString& label = QString()) {
    CrmUpdate update;
    update.id = QStringLiteral("u1");
    update.field = field;
    update.value = value;
    update.label = label;
    return update;
}

TEST(CrmUpdate, Reading) {
    for (const char* json : {R"({"field": "stage", "value": "proposal"})", R"({"id": "", "field": "stage", "value": "x"})",
                             R"({"id": "u", "field": "", "value": "x"})", R"({"id": "u", "field": "stage", "value": 5})",
                             R"(["u"])"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(CrmUpdate::parse(liveJson(json)));
    }
    const auto bare = CrmUpdate::parse(liveJson(R"({"id": "u", "field": "stage", "value": "x", "evidence": "slide 3"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->source, "said");
    EXPECT_EQ(bare->label, "");
    EXPECT_EQ(bare->evidenceTitle, std::nullopt);
    const auto full = CrmUpdate::parse(liveJson(
        R"({"id": "u", "field": "value", "value": "50000", "label": "$50k", "quote": "fifty", "source": "screen",
            "evidence": {"title": "Pricing slide", "at_label": ""}})"));
    EXPECT_EQ(*full, (CrmUpdate{"u", "value", "50000", "$50k", "fifty", "screen", QStringLiteral("Pricing slide"), std::nullopt}));
}

TEST_F(CrmUpdateDisplay, Labels) {
    struct Case {
        const char* field;
        const char* label;
    };
    for (const Case& c : {Case{"value", "Deal amount"}, Case{"expected_close_date", "Close date"}, Case{"next_steps", "Next steps"},
                          Case{"stage", "Stage"}, Case{"probability", "Probability"}, Case{"Stage", "Stage"},
                          Case{"budget_owner", "budget_owner"}}) {
        EXPECT_EQ(crmProposal(c.field, "x").fieldLabel(), c.label);
    }
    EXPECT_EQ(CrmUpdate::stageLabel(QStringLiteral("CLOSED-WON")), QStringLiteral("Closed won"));
    EXPECT_EQ(CrmUpdate::stageLabel(QStringLiteral("closed-lost")), QStringLiteral("Closed lost"));
    EXPECT_EQ(CrmUpdate::stageLabel(QStringLiteral("Discovery Call")), QStringLiteral("Discovery Call"));
    EXPECT_EQ(CrmUpdate::stageLabel(QString()), std::nullopt);
    EXPECT_EQ(CrmUpdate::stageLabel(std::nullopt), std::nullopt);
}

TEST_F(CrmUpdateDisplay, DisplayText) {
    struct Case {
        const char* field;
        const char* value;
        const char* label;
        const char* current; // the deal's current values
        const char* expected;
    };
    const std::vector<Case> cases = {
        // Amounts: the current one first, in the deal's currency.
        {"value", "50000", "", R"({"amount": 40000, "currency": "eur"})", "€40,000 → €50,000"},
        {"value", "50000", "", R"({"amount": "40000", "currency": "  gbp\t"})", "£40,000 → £50,000"},
        {"value", "50000", "", R"({"amount": 40000, "currency": "EURO"})", "$40,000 → $50,000"},
        {"value", "50000", "", R"({"amount": 40000, "currency": 978})", "$40,000 → $50,000"},
        {"value", "50000", "", R"({"amount": 50000})", "$50,000"},
        {"value", "1234.6", "", "null", "$1,235"},
        {"value", "fifty k", "", R"({"amount": 40000})", "$40,000 → fifty k"},
        {"value", "fifty k", "", R"({"amount": 0})", "fifty k"},
        {"value", "fifty k", "$50k", R"({"amount": "none"})", "$50k"},
        {"value", "-5", "", R"({"amount": -10})", "-5"},
        {"value", "1e999", "huge", R"({})", "huge"},
        // Close dates: the date part only.
        {"expected_close_date", "2026-03-31T00:00:00Z", "", R"({"close_date": "2026-03-31"})", "2026-03-31"},
        {"expected_close_date", "2026-03-31T00:00:00Z", "", R"({"close_date": "2026-02-28T12:00:00Z"})", "2026-02-28 → 2026-03-31"},
        {"expected_close_date", "Q3", "", R"({"close_date": 20260101})", "Q3"},
        // Stages by their labels.
        {"stage", "closed-won", "", R"({"stage": "proposal"})", "Proposal → Closed won"},
        {"stage", "closed-won", "", R"({})", "Closed won"},
        {"stage", "Discovery", "", R"({"stage": ""})", "Discovery"},
        {"stage", "Proposal", "", R"({"stage": "PROPOSAL"})", "Proposal"},
        // Probabilities with a single percent sign.
        {"probability", "60", "", R"({"probability": 40})", "40% → 60%"},
        {"probability", "60%", "", R"({"probability": 60})", "60%"},
        {"probability", "60", "", R"({"probability": "40%"})", "40% → 60%"},
        {"probability", "60", "", R"({"probability": "40.7"})", "40% → 60%"},
        {"probability", "60", "", R"({"probability": 1e30})", "60%"},
        {"probability", "60", "", R"({"probability": "likely"})", "likely% → 60%"},
        {"probability", "0.6", "", "[]", "0.6%"},
        // Other fields: the label, else the value.
        {"next_steps", "Send the pricing sheet", "Send pricing", R"({"amount": 1})", "Send pricing"},
        {"next_steps", "Send the pricing sheet", "", R"({})", "Send the pricing sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value + " against " + c.current);
        const CrmUpdate update = crmProposal(c.field, QString::fromUtf8(c.value), QString::fromUtf8(c.label));
        EXPECT_EQ(update.displayText(liveJson(c.current)), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace pemmo
