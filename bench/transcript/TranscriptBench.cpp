// The transcript tab rebuilds its lines, and the recording coordinator its voices, on every change
// of the live transcript; nothing is cached between builds. A two-hour meeting: 3,000 final
// utterances from 8 voices, 2 partials, 3 names and 4 naming suggestions.
//   BM_BuildLines3000: HUDTranscriptLine::buildLines (goal: under 5 ms).
//   BM_VoiceModelBuild3000: VoiceModel::build (goal: under 5 ms).
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "panelmodel/HUDTranscriptLine.h"
#include "panelmodel/VoiceModel.h"

namespace {

using namespace pemmo;

struct TranscriptBenchMeeting {
    QList<Utterance> finals;
    QHash<QString, Utterance> partials;
    QHash<QString, QString> names;
    QList<SpeakerSuggestion> suggestions;
};

const TranscriptBenchMeeting& transcriptBenchMeeting() {
    static const TranscriptBenchMeeting meeting = [] {
        TranscriptBenchMeeting m;
        const QStringList speakers{"host", "spk_0", "spk_1", "spk_2", "Speaker 4", "Marta Ruiz", "spk_5", "spk_6"};
        // 3,000 lines of about 2.4 s each fill two hours.
        for (int i = 0; i < 3000; ++i) {
            const qint64 start = qint64(i) * 2400;
            m.finals.append(Utterance(QStringLiteral("r%1").arg(i), speakers.at((i * 7 + i / 5) % speakers.size()),
                                      QStringLiteral("We could move the renewal to the second quarter if procurement "
                                                     "signs off on line %1.")
                                          .arg(i),
                                      start, start + 2100, i % 8 == 0 ? std::optional<QString>(QStringLiteral("mic")) : std::nullopt,
                                      false));
        }
        m.partials.insert(QStringLiteral("mic"), Utterance(QStringLiteral("p1"), QStringLiteral("host"),
                                                           QStringLiteral("and so"), 7200000, 7201000,
                                                           QStringLiteral("mic"), true));
        m.partials.insert(QStringLiteral("meeting"), Utterance(QStringLiteral("p2"), QStringLiteral("spk_1"),
                                                               QStringLiteral("right"), 7200500, 7201000, std::nullopt, true));
        m.names = {{QStringLiteral("spk_0"), QStringLiteral("Ada")}, {QStringLiteral("spk_2"), QStringLiteral("Bo")},
                   {QStringLiteral("spk_6"), QStringLiteral("Cy")}};
        const QStringList suggested{"spk_0", "spk_1", "spk_2", "spk_5"};
        for (int i = 0; i < 4; ++i) {
            SpeakerSuggestion s;
            s.speaker = suggested.at(i);
            s.name = QStringLiteral("Guess %1").arg(i);
            s.confidence = 0.5 + i / 10.0;
            m.suggestions.append(s);
        }
        return m;
    }();
    return meeting;
}

void BM_BuildLines3000(benchmark::State& state) {
    const TranscriptBenchMeeting& m = transcriptBenchMeeting();
    for (auto _ : state) {
        auto lines = HUDTranscriptLine::buildLines(m.finals, m.partials, m.names);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_BuildLines3000)->Unit(benchmark::kMillisecond);

void BM_VoiceModelBuild3000(benchmark::State& state) {
    const TranscriptBenchMeeting& m = transcriptBenchMeeting();
    const QColor host(0x84, 0xCC, 0x16);
    for (auto _ : state) {
        auto voices = VoiceModel::build(m.finals, m.partials, m.names, m.suggestions, QStringLiteral("host"), host);
        benchmark::DoNotOptimize(voices);
    }
    state.counters["voices"] =
        double(VoiceModel::build(m.finals, m.partials, m.names, m.suggestions, QStringLiteral("host"), host).size());
}
BENCHMARK(BM_VoiceModelBuild3000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
