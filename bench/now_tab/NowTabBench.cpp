// The Now tab with every section filled, on the panel controller's services, while the live
// session changes the model several times a second.
//   BM_ChangeNothingShown: a partial transcript line arrives (the model changes, nothing the tab
//   shows does); timed: the tab's refresh (gathering and comparing): goal under 0.5 ms.
//   BM_NewSuggestedMove: one new suggested move arrives; timed: the refresh that builds its card
//   and the layout that follows: goal under 8 ms (half a 60 Hz frame).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "bench/support/HUDBenchSession.h"
#include "foundation/JSONValue.h"
#include "live/LiveSessionClient.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panel/HUDNowView.h"
#include "panel/HUDViewModel.h"

namespace {

using namespace pemmo;

JSONValue benchJson(const QJsonObject& object) {
    return *parseJSON(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject benchMove(int i) {
    return QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"kind", i % 2 ? "ask" : "raise"},
                       {"text", QStringLiteral("Suggested move number %1 for the rollout").arg(i)}};
}

QJsonObject benchAssist(int newestMove) {
    QJsonArray frames;
    for (int i = 0; i < 4; ++i)
        frames.append(QJsonObject{{"frame_id", QStringLiteral("f%1").arg(i)}, {"title", QStringLiteral("Screen %1").arg(i)},
                                  {"kind", "document"}, {"notable", QJsonArray{QStringLiteral("Fact %1a").arg(i), QStringLiteral("Fact %1b").arg(i)}},
                                  {"at_label", "04:10"}, {"at_ms", 1000 * i}});
    QJsonArray moves;
    for (int i = newestMove - 3; i <= newestMove; ++i) moves.append(benchMove(i));
    return QJsonObject{
        {"type", "live_assist_update"},
        {"current_topic", "Rollout timeline"},
        {"screen_watching", true},
        {"current_screen", frames.last()},
        {"screen_frames", frames},
        {"summary", "They want forty seats by March."},
        {"action_items", QJsonArray{"a", "b"}},
        {"open_questions", QJsonArray{"q"}},
        {"goals", QJsonArray{"Confirm the date", "Find the buyer", "Agree next steps"}},
        {"goals_progress", QJsonObject{{"0", true}}},
        {"suggestions", moves},
        {"commitments", QJsonArray{QJsonObject{{"id", "c1"}, {"kind", "date"}, {"text", "Forty seats by March"}, {"quote", "By March."}},
                                   QJsonObject{{"id", "c2"}, {"kind", "owner"}, {"text", "Send the plan"}}}},
        {"crm_updates", QJsonArray{QJsonObject{{"id", "u1"}, {"field", "value"}, {"value", "48000"}}}},
        {"tuning", QJsonArray{QJsonObject{{"id", "t1"}, {"scope", "nudge"}, {"theme", "Talk ratio"}}}},
    };
}

struct NowBench : bench::HUDBenchSession {
    NowBench() : model(controller->viewModel()), view(model, prefs) {
        prefs.setDetail(HUDPrefs::Detail::detailed);
        coordinator->setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
        coordinator->live().handleMessage(benchJson(benchAssist(3)));
        view.resize(420, 2400);
        view.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        view.refresh();
    }
    HUDViewModel& model;
    HUDNowView view;
};

void BM_ChangeNothingShown(benchmark::State& state) {
    NowBench bench;
    const int before = bench.view.builtParts();
    int i = 0;
    for (auto _ : state) {
        // The services' own work on the message is theirs; what is timed is the tab's answer to it.
        state.PauseTiming();
        bench.coordinator->live().handleMessage(benchJson(QJsonObject{
            {"type", "live_transcript"}, {"result_id", "r1"}, {"speaker", "Guest"}, {"source", "meeting"},
            {"text", QStringLiteral("partial line %1").arg(++i)}, {"is_partial", true}}));
        state.ResumeTiming();
        bench.view.refresh();
    }
    state.counters["rebuilt"] = double(bench.view.builtParts() - before);
}
BENCHMARK(BM_ChangeNothingShown)->Unit(benchmark::kMicrosecond);

void BM_NewSuggestedMove(benchmark::State& state) {
    NowBench bench;
    int newest = 3;
    const int before = bench.view.builtParts();
    for (auto _ : state) {
        state.PauseTiming();
        bench.coordinator->live().handleMessage(benchJson(benchAssist(++newest)));
        state.ResumeTiming();
        bench.view.refresh();
        // The new card laid out, as before the next frame.
        QCoreApplication::processEvents();
    }
    state.counters["built/iteration"] = double(bench.view.builtParts() - before) / double(state.iterations());
}
BENCHMARK(BM_NewSuggestedMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
