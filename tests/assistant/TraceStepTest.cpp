#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "assistant/AssistantTools.h"
#include "assistant/OruTraceStep.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "ui/Symbols.h"

namespace pemmo {
namespace {

class TraceStepTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
};

JSONValue traceJson(const char* text) { return *parseJSON(QByteArray(text)); }

OruTraceStep traceStep(const char* tool, const char* label, std::optional<QString> detail = std::nullopt) {
    return OruTraceStep{QString::fromUtf8(tool), QString::fromUtf8(label), std::move(detail)};
}

TEST_F(TraceStepTest, ReadsArraysAndArraysWrappedInText) {
    const char* array = R"([
        {"tool": "query_crm", "label": "Searched CRM", "detail": "  Acme \n"},
        {"label": ""}, {"label": 3}, {"label": null}, {"tool": "web_search"}, "Searched CRM", 7,
        {"tool": 5, "label": " Searched the web ", "detail": " \n\t "},
        {"tool": "navigate", "label": "Navigated", "detail": 12}
    ])";
    const std::vector<OruTraceStep> expected{
        traceStep("query_crm", "Searched CRM", QStringLiteral("Acme")),
        traceStep("", " Searched the web "),
        traceStep("navigate", "Navigated"),
    };
    EXPECT_EQ(OruTraceStep::parseList(traceJson(array)), expected);
    EXPECT_EQ(OruTraceStep::parseList(JSONValue(QString::fromUtf8(array))), expected);
    // Wrapped twice: the text holds JSON text of the array.
    EXPECT_EQ(OruTraceStep::parseList(JSONValue(QString::fromUtf8(writeJSON(JSONValue(QString::fromUtf8(array)))))),
              expected);
}

TEST_F(TraceStepTest, AnythingButAnArrayGivesNoSteps) {
    for (const JSONValue& value : {JSONValue(), traceJson(R"({"label": "Searched CRM"})"), JSONValue(3), JSONValue(true),
                                   JSONValue("[{\"label\": \"Searched CRM\""), JSONValue(""), JSONValue("null")})
        EXPECT_TRUE(OruTraceStep::parseList(value).empty()) << writeJSON(value).constData();
}

TEST_F(TraceStepTest, GroupsByLabelInOrderOfFirstAppearance) {
    const std::vector<OruTraceStep> steps{
        traceStep("query_crm", "Searched CRM", QStringLiteral("x")),
        traceStep("web_search", "Searched the web", QStringLiteral("y")),
        traceStep("search_workspace", "Searched CRM", QStringLiteral("z")),
    };
    const std::vector<OruTraceStep::Group> expected{
        {steps[0], 2, std::nullopt},
        {steps[1], 1, QStringLiteral("y")},
    };
    EXPECT_EQ(OruTraceStep::groups(steps), expected);
    EXPECT_TRUE(OruTraceStep::groups({}).empty());
}

TEST_F(TraceStepTest, LabelsAndActivityLines) {
    EXPECT_EQ(assistantToolLabel(QStringLiteral("Searched CRM")), QStringLiteral("Searched CRM"));
    EXPECT_EQ(assistantToolLabel(QStringLiteral("searched crm")), QStringLiteral("searched crm"));
    const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const struct {
        std::optional<QString> label, detail;
        const char* expected;
    } cases[] = {
        {s("Searched CRM"), s("Acme"), "Searching CRM \u00B7 Acme\u2026"},
        {s("Searched CRM"), std::nullopt, "Searching CRM\u2026"},
        {s("Searched CRM"), s(""), "Searching CRM\u2026"},
        {s("Started a Pemmo Meet"), s(" Acme "), "Starting a Pemmo Meet \u00B7  Acme \u2026"},
        {s("Polished slides"), std::nullopt, "Polished slides\u2026"},
        {s("searched crm"), s("x"), "searched crm \u00B7 x\u2026"},
        {std::nullopt, s("Acme"), "Working \u00B7 Acme\u2026"},
        {s(""), std::nullopt, "Working\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assistantActivityText(c.label, c.detail), QString::fromUtf8(c.expected)) << c.expected;
}

TEST_F(TraceStepTest, ActivityLinesFollowTheInterfaceLanguage) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("de"));
    QFile table(dir.filePath(QStringLiteral("de/assistant.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"Searching CRM": "CRM wird durchsucht", "Searched CRM": "CRM durchsucht"})");
    table.close();
    L10n::setResourceRootsForTesting({dir.path()});
    L10n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(assistantActivityText(QStringLiteral("Searched CRM"), std::nullopt), QStringLiteral("CRM wird durchsucht\u2026"));
    EXPECT_EQ(assistantToolLabel(QStringLiteral("Searched CRM")), QStringLiteral("CRM durchsucht"));
    L10n::setResourceRootsForTesting({});
    L10n::setLanguage(QStringLiteral("en"));
}

TEST_F(TraceStepTest, ToolSymbolsMatchExactlyAndAllDrawRealIcons) {
    const struct {
        const char* tool;
        const char* symbol;
    } cases[] = {
        {"query_crm", "cylinder"},  {"navigate", "location"},           {"Query_crm", "sparkles"},
        {"", "sparkles"},           {"recall_memory", "book"},          {"text_me_update", "message"},
        {"schedule_meet", "headphones"}, {"delete_alert", "bell"},      {"update_opportunity", "chart.line.uptrend.xyaxis"},
    };
    for (const auto& c : cases) EXPECT_EQ(assistantToolSymbol(QString::fromUtf8(c.tool)), QString::fromUtf8(c.symbol)) << c.tool;

    const QStringList symbols = assistantToolSymbols();
    EXPECT_EQ(symbols.size(), 26);
    for (const QString& symbol : symbols + QStringList{QStringLiteral("sparkles")})
        EXPECT_TRUE(Symbols::resolve(symbol).known) << symbol.toStdString();
    // The record types' symbols of the command bar and the companion draw real icons too.
    for (const char* symbol : {"building.2", "person.crop.circle", "checkmark.circle", "calendar", "target",
                               "pencil.and.outline", "folder", "doc"})
        EXPECT_TRUE(Symbols::resolve(QString::fromUtf8(symbol)).known) << symbol;
}

} // namespace
} // namespace pemmo
