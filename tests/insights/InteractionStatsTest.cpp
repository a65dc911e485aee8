// The talk statistics: what is read from an analysis, how each value is written, the healthy
// ranges, and what an analysis body amounts to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/CallAnalysis.h"
#include "insights/InteractionStats.h"

namespace pemmo {
namespace {

using StatKind = InteractionStats::Kind;

JSONValue statsJson(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

TEST(InteractionStats, ReadsNumbersAndDecimalTextsInKindOrder) {
    const InteractionStats stats = InteractionStats::parse(statsJson(R"({
        "customer_questions":"4", "rep_words_per_minute":"142", "interactivity":7.5,
        "patience_seconds":true, "interruptions":" 3", "rep_longest_monologue_seconds":"95s", "other":1})"));
    const QList<InteractionStats::Tile> expected{{StatKind::interactivity, 7.5}, {StatKind::pace, 142}, {StatKind::customerQuestions, 4}};
    EXPECT_EQ(stats.tiles, expected);
    EXPECT_TRUE(InteractionStats::parse(statsJson("[1]")).tiles.isEmpty());
    for (const char* text : {"\"nan\"", "\"inf\"", "\"1e400\"", "\"\"", "\"1,5\""})
        EXPECT_TRUE(InteractionStats::parse(statsJson(QByteArray(QByteArray("{\"interruptions\":") + text + "}").constData())).tiles.isEmpty())
            << text;
    EXPECT_EQ(InteractionStats::parse(statsJson(R"({"interruptions":"-1.5e1"})")).tiles.value(0).value, -15);
}

TEST(InteractionStats, ValueTexts) {
    L10n::setLanguage(QStringLiteral("en"));
    struct Case {
        StatKind kind;
        double value;
        const char* text;
    } cases[] = {
        {StatKind::monologue, 95.4, "1:35"},  {StatKind::monologue, 59.6, "1:00"},  {StatKind::monologue, 3725, "62:05"},
        {StatKind::monologue, 0, "0:00"},     {StatKind::monologue, -4, "0:00"},    {StatKind::monologue, NAN, "0:00"},
        {StatKind::interactivity, 7.5, "7.5/10"}, {StatKind::interactivity, 10, "10/10"},
        {StatKind::patience, 1.34, "1.3s"},   {StatKind::patience, 2, "2.0s"},      {StatKind::patience, 0.04, "0.0s"},
        {StatKind::interruptions, 3, "3"},    {StatKind::interruptions, -2, "-2"},  {StatKind::pace, 142, "142 wpm"},
        {StatKind::pace, 142.004, "142 wpm"}, {StatKind::customerQuestions, 6.25, "6.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InteractionStats::valueText(c.kind, c.value), QString::fromUtf8(c.text)) << c.value;
    // Huge values and infinity still give a defined clock text.
    EXPECT_FALSE(InteractionStats::clockText(std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(InteractionStats, HealthyRangesAreInclusive) {
    struct Case {
        StatKind kind;
        double value;
        bool healthy;
    } cases[] = {
        {StatKind::patience, 0.6, true}, {StatKind::patience, 3, true},   {StatKind::pace, 120, true},
        {StatKind::pace, 170, true},     {StatKind::pace, 119.5, false},  {StatKind::interactivity, 5, true},
        {StatKind::interactivity, 10, true}, {StatKind::monologue, 150, true}, {StatKind::interruptions, 2, true},
        {StatKind::interruptions, 3, false}, {StatKind::customerQuestions, 1, true}, {StatKind::customerQuestions, 0, false},
        {StatKind::customerQuestions, 1e9, true}, {StatKind::monologue, NAN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(InteractionStats::isHealthy(c.kind, c.value), c.healthy) << c.value;
    EXPECT_EQ(InteractionStats::rangeLabel(StatKind::pace, 119.5), u"Outside the healthy range");

    InteractionStats stats;
    stats.tiles = {{StatKind::interruptions, 3}, {StatKind::pace, 200}};
    EXPECT_EQ(stats.healthyTileCount(), 0);
    stats.tiles.append({StatKind::patience, 1});
    EXPECT_EQ(stats.healthyTileCount(), 1);
}

TEST(CallAnalysisParse, StatusesAndStatistics) {
    struct Case {
        const char* body;
        CallAnalysis::Kind kind;
    } cases[] = {
        {R"({"talk_time":{"interaction":{"interactivity":6}}})", CallAnalysis::Kind::ready},
        {R"({"analysis_status":3,"talk_time":{"interaction":{"interactivity":6}}})", CallAnalysis::Kind::ready},
        {R"({"analysis_status":"pending"})", CallAnalysis::Kind::analysing},
        {R"({"analysis_status":"processing"})", CallAnalysis::Kind::analysing},
        {R"({"analysis_status":"failed","talk_time":{"interaction":{"interactivity":6}}})", CallAnalysis::Kind::none},
        {R"({"talk_time":{"interaction":{"unknown":6}}})", CallAnalysis::Kind::none},
        {R"({"talk_time":[]})", CallAnalysis::Kind::none},
        {"[]", CallAnalysis::Kind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(CallAnalysis::parse(statsJson(c.body)).kind(), c.kind) << c.body;
}

} // namespace
} // namespace pemmo
