// A late-meeting assist state: 150 screen frames, 60 nudges, 40 suggestions, 30 CRM updates, with
// commitments, goals, claims and suggested names beside them. Measures one read of every list (what
// the panel does at each update) and one addScreenFrame when the frame list is full.
#include <QString>
#include <chrono>
#include <benchmark/benchmark.h>

#include "foundation/JSONValue.h"
#include "live/LiveAssistState.h"

namespace {

pemmo::JSONValue liveBenchFrame(int i) {
    using pemmo::JSONValue;
    return JSONValue::object({
        {"frame_id", QStringLiteral("fr_%1").arg(i, 4, 10, QLatin1Char('0'))},
        {"title", QStringLiteral("Northwind pricing deck, slide %1").arg(i)},
        {"kind", i % 3 ? "slides" : "document"},
        {"notable", JSONValue::array({"SSO required", "Annual plan", QStringLiteral("Seat count %1").arg(i)})},
        {"at_label", QStringLiteral("%1:%2").arg(i / 6).arg((i % 6) * 10, 2, 10, QLatin1Char('0'))},
        {"at_ms", qint64(i) * 10000},
        {"digest_status", "ready"},
        {"digest", QStringLiteral("The slide compares the annual and monthly plans for %1 seats, with the security "
                                  "add-on priced separately and a pilot discount for the first quarter.")
                       .arg(i * 5)},
    });
}

pemmo::LiveAssistState liveBenchState() {
    using pemmo::JSONValue;
    JSONValue::Array nudges, suggestions, crm, commitments, goals, speakers;
    for (int i = 0; i < 60; ++i)
        nudges.push_back(JSONValue::object({{"id", QStringLiteral("n_%1").arg(i)},
                                            {"text", QStringLiteral("Ask an open question about the timeline (%1).").arg(i)},
                                            {"severity", i % 4 ? "info" : "warn"},
                                            {"theme", "talk_ratio"},
                                            {"dimension", "discovery"},
                                            {"supersedes", JSONValue::array({QStringLiteral("n_%1").arg(i - 1)})}}));
    for (int i = 0; i < 40; ++i)
        suggestions.push_back(JSONValue::object({{"kind", i % 2 ? "ASK" : "say"},
                                                 {"text", QStringLiteral("  Who else reviews the security questionnaire? %1\n").arg(i)},
                                                 {"theme", "process"}}));
    const char* fields[] = {"value", "expected_close_date", "stage", "probability", "next_steps"};
    for (int i = 0; i < 30; ++i)
        crm.push_back(JSONValue::object({{"id", QStringLiteral("crm_%1").arg(i)},
                                         {"field", fields[i % 5]},
                                         {"value", QStringLiteral("%1").arg(40000 + i * 1000)},
                                         {"label", "$41k"},
                                         {"quote", "we're looking at about forty-one thousand"},
                                         {"evidence", JSONValue::object({{"title", "Pricing slide"}, {"at_label", "12:04"}})}}));
    for (int i = 0; i < 20; ++i)
        commitments.push_back(JSONValue::object({{"kind", "Date"}, {"text", QStringLiteral("Send the report by day %1").arg(i)}}));
    for (int i = 0; i < 6; ++i) goals.push_back(JSONValue::object({{"title", QStringLiteral("Goal %1").arg(i)}}));
    for (int i = 0; i < 8; ++i)
        speakers.push_back(JSONValue::object(
            {{"speaker", QStringLiteral("Speaker %1").arg(i)}, {"name", "Dana Whitfield"}, {"confidence", "0.86"}}));

    pemmo::LiveAssistState state;
    state.merge(JSONValue::object({{"summary", "Dana is comparing us with their in-house tool."},
                                   {"current_topic", "Security review"},
                                   {"nudges", JSONValue(std::move(nudges))},
                                   {"suggestions", JSONValue(std::move(suggestions))},
                                   {"crm_updates", JSONValue(std::move(crm))},
                                   {"commitments", JSONValue(std::move(commitments))},
                                   {"goals", JSONValue(std::move(goals))},
                                   {"speaker_suggestions", JSONValue(std::move(speakers))},
                                   {"goals_progress", JSONValue::object({{"a", true}, {"b", "yes"}})},
                                   {"suggestion_claims", JSONValue::object({{"s1", JSONValue::object({{"user_id", "u1"}})}})}}));
    for (int i = 0; i < pemmo::LiveAssistState::maxScreenFrames; ++i) state.addScreenFrame(liveBenchFrame(i));
    return state;
}

void BM_LiveAssistReadEveryList(benchmark::State& bench) {
    const pemmo::LiveAssistState state = liveBenchState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.nudges());
        benchmark::DoNotOptimize(state.suggestions());
        benchmark::DoNotOptimize(state.commitments());
        benchmark::DoNotOptimize(state.crmUpdates());
        benchmark::DoNotOptimize(state.screenFrames());
        // A kept list, read by reference: its length stands for it (the benchmark library of
        // Debian 13 deprecates keeping a const reference).
        benchmark::DoNotOptimize(state.speakerSuggestions().size());
        benchmark::DoNotOptimize(state.attendeeSuggestions());
        benchmark::DoNotOptimize(state.tuning());
        benchmark::DoNotOptimize(state.goals());
        benchmark::DoNotOptimize(state.suggestionClaims());
        benchmark::DoNotOptimize(state.summary());
        benchmark::DoNotOptimize(state.currentTopic());
        benchmark::DoNotOptimize(state.currentScreen());
        benchmark::DoNotOptimize(state.goalsProgress());
    }
}
BENCHMARK(BM_LiveAssistReadEveryList)->Unit(benchmark::kMicrosecond);

void BM_LiveAssistAddScreenFrameAtCap(benchmark::State& bench) {
    pemmo::LiveAssistState state = liveBenchState();
    int next = pemmo::LiveAssistState::maxScreenFrames;
    // Frames are built outside the timed region (manual time: pausing the timer costs more than
    // the call); each one is the newest and pushes out the oldest.
    for (auto _ : bench) {
        const pemmo::JSONValue frame = liveBenchFrame(next++);
        const auto start = std::chrono::steady_clock::now();
        state.addScreenFrame(frame);
        bench.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (state.screenFrames().size() != pemmo::LiveAssistState::maxScreenFrames) bench.SkipWithError("cap not kept");
}
BENCHMARK(BM_LiveAssistAddScreenFrameAtCap)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
