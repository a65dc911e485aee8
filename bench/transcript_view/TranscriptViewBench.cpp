// The transcript tab re-evaluates on every partial update of the live session. With 3,000
// utterances (400 rows shown):
//   BM_PartialUpdate: a partial's text grows by a word; the lines are rebuilt, filtered and cut to
//   the window and the one changed row is measured and placed (goal: under 8 ms).
//   BM_ScrollStep: the user scrolls by a wheel step; the follow decision runs (goal: under 4 ms).
// Both together fit a 60 Hz frame.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "panel/HUDTranscriptView.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

struct TranscriptBenchRig {
    TranscriptBenchRig() : defaults(dir.filePath(QStringLiteral("bench.ini"))), prefs(defaults) {
        facts.isLive = true;
        for (int i = 0; i < 3000; ++i)
            facts.utterances.append(Utterance(QStringLiteral("u%1").arg(i), i % 3 ? QStringLiteral("spk_1") : QStringLiteral("host"),
                                              QStringLiteral("Point %1: the rollout needs forty seats by March and a trainer.").arg(i),
                                              qint64(i) * 4000, qint64(i) * 4000 + 3000,
                                              i % 3 ? QStringLiteral("meeting") : QStringLiteral("mic"), false));
        facts.voices = VoiceModel::build(facts.utterances, {}, {}, {}, QStringLiteral("host"), QColor(0x84, 0xCC, 0x16));
        HUDTranscriptView::Source source;
        source.facts = [this] { return facts; };
        source.actions = [] { return HUDTranscriptView::Actions{}; };
        view = std::make_unique<HUDTranscriptView>(source, prefs, Clock::system());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(420, 640);
        view->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    HUDPrefs prefs;
    HUDTranscriptView::Facts facts;
    std::unique_ptr<HUDTranscriptView> view;
};

void BM_PartialUpdate(benchmark::State& state) {
    TranscriptBenchRig rig;
    QString text = QStringLiteral("And the training");
    for (auto _ : state) {
        text += QStringLiteral(" word");
        if (text.size() > 400) text = QStringLiteral("And the training");
        rig.facts.partials.insert(QStringLiteral("meeting"),
                                  Utterance(QStringLiteral("partial"), QStringLiteral("spk_1"), text, 12'000'000,
                                            12'001'000, QStringLiteral("meeting"), true));
        rig.view->refresh();
    }
    if (rig.view->shownLines().size() != 400) state.SkipWithError("the window should hold 400 rows");
}
BENCHMARK(BM_PartialUpdate)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    TranscriptBenchRig rig;
    QScrollBar* bar = rig.view->scrollArea()->verticalScrollBar();
    int value = bar->maximum();
    for (auto _ : state) {
        value = value > 120 ? value - 120 : bar->maximum();
        rig.view->scrollTo(value);
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
