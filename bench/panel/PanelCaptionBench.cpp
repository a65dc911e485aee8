// Partial lines arrive several times a second and every one reaches the panel's views: the model
// rebuilds the live caption and the status line, and the caption strip repaints. A session of
// 3,000 finished utterances, a live recording.
//   BM_PartialCaptionFanOut: one partial update through liveCaption(), statusText() and a strip
//   repaint (goal: under 1 ms on average over 1,000 updates).
//   BM_CollapsedSyncReads/N: what the collapsed panel reads from the meeting at each of its
//   updates (the caption and its speaker's tint, which come from the meeting's voices) after N
//   final lines arrived one by one as in a meeting (6 speakers, two of them named, speaker
//   suggestions in the assist state). Goal: the same cost at 10 and at 5,000 lines (within 20 %):
//   the voices come from a tally kept as lines arrive, not from counting every line again.
//   BM_VoicesRecountedPeer/N: the peer, the voices counted again from every kept line.
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "live/LiveSessionClient.h"
#include "meetings/CalendarService.h"
#include "panel/HUDViewModel.h"
#include "panel/LiveCaptionLane.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

struct PanelBenchSession {
    QTemporaryDir dir;
    MemorySecureStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("bench.ini"))};
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<CalendarService> calendar;
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::unique_ptr<MeetingCompanion> companion;
    std::unique_ptr<HUDViewModel> model;

    explicit PanelBenchSession(int seeded = 3000) {
        auth = std::make_unique<AuthService>(environment, store);
        calendar = std::make_unique<CalendarService>(auth->api());
        coordinator = std::make_unique<RecordingCoordinator>(*auth, *calendar);
        companion = std::make_unique<MeetingCompanion>(auth->api(), defaults, Clock::system());
        model = std::make_unique<HUDViewModel>(*coordinator, *companion);
        QList<Utterance> lines;
        for (int i = 0; i < seeded; ++i) {
            const qint64 start = qint64(i) * 2400;
            lines.append(Utterance(QStringLiteral("r%1").arg(i), QStringLiteral("spk_%1").arg(i % 6),
                                   QStringLiteral("We could move the renewal to the second quarter, line %1.").arg(i),
                                   start, start + 2100, std::nullopt, false));
        }
        if (!lines.isEmpty()) coordinator->live().seedUtterances(lines);
        coordinator->setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
    }

    void final(int i) {
        const qint64 start = qint64(i) * 2400;
        coordinator->live().handleMessage(JSONValue::object({
            {QStringLiteral("type"), JSONValue(QStringLiteral("live_transcript"))},
            {QStringLiteral("result_id"), JSONValue(QStringLiteral("f%1").arg(i))},
            {QStringLiteral("speaker"), JSONValue(QStringLiteral("spk_%1").arg(i % 6))},
            {QStringLiteral("source"), JSONValue(QStringLiteral("meeting"))},
            {QStringLiteral("text"), JSONValue(QStringLiteral("We could move the renewal to the second quarter, line %1.").arg(i))},
            {QStringLiteral("start_ms"), JSONValue(double(start))},
            {QStringLiteral("end_ms"), JSONValue(double(start + 2100))},
        }));
    }

    void partial(int n) {
        QString text = QStringLiteral("and the rollout for the second team would start");
        for (int i = 0; i < n % 12; ++i) text += QStringLiteral(" and more");
        coordinator->live().handleMessage(JSONValue::object({
            {QStringLiteral("type"), JSONValue(QStringLiteral("live_transcript"))},
            {QStringLiteral("result_id"), JSONValue(QStringLiteral("p%1").arg(n / 12))},
            {QStringLiteral("speaker"), JSONValue(QStringLiteral("spk_1"))},
            {QStringLiteral("source"), JSONValue(QStringLiteral("meeting"))},
            {QStringLiteral("text"), JSONValue(text)},
            {QStringLiteral("start_ms"), JSONValue(double(7'200'000 + n))},
            {QStringLiteral("is_partial"), JSONValue(true)},
        }));
    }
};

void BM_PartialCaptionFanOut(benchmark::State& state) {
    PanelBenchSession session;
    LiveCaptionLane lane([] {}, session.defaults);
    lane.resize(420, 36);
    QImage canvas(lane.size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        session.partial(n++);
        LiveCaptionLane::Inputs inputs;
        inputs.caption = session.model->liveCaption();
        inputs.status = session.model->statusText();
        inputs.tint = QColor(0x38, 0xBD, 0xF8);
        lane.setInputs(std::move(inputs));
        lane.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PartialCaptionFanOut)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A meeting after `lines` final lines, with names and suggestions.
void meetingOf(PanelBenchSession& session, int lines) {
    for (int i = 0; i < lines; ++i) session.final(i);
    session.coordinator->live().handleMessage(JSONValue::object({
        {QStringLiteral("type"), JSONValue(QStringLiteral("live_roster"))},
        {QStringLiteral("speaker_names"), JSONValue::object({{QStringLiteral("spk_0"), JSONValue(QStringLiteral("Ada"))},
                                                              {QStringLiteral("spk_3"), JSONValue(QStringLiteral("Bo"))}})},
    }));
    session.coordinator->live().handleMessage(JSONValue::object({
        {QStringLiteral("type"), JSONValue(QStringLiteral("live_assist_update"))},
        {QStringLiteral("speaker_suggestions"),
         JSONValue(JSONValue::Array{JSONValue::object({{QStringLiteral("speaker"), JSONValue(QStringLiteral("spk_1"))},
                                                       {QStringLiteral("name"), JSONValue(QStringLiteral("Cy"))},
                                                       {QStringLiteral("confidence"), JSONValue(0.8)}}),
                                    JSONValue::object({{QStringLiteral("speaker"), JSONValue(QStringLiteral("spk_4"))},
                                                       {QStringLiteral("name"), JSONValue(QStringLiteral("Di"))},
                                                       {QStringLiteral("confidence"), JSONValue(0.6)}})})},
    }));
}

void BM_CollapsedSyncReads(benchmark::State& state) {
    PanelBenchSession session(0);
    meetingOf(session, int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        // A level or clock update: no new line, the same reads as the capsule's sync.
        if (++n % 8 == 0) session.partial(n);
        const auto caption = session.model->liveCaption();
        benchmark::DoNotOptimize(session.model->captionTint(caption));
    }
    state.counters["kept_lines"] = double(session.coordinator->live().utterances().size());
}
BENCHMARK(BM_CollapsedSyncReads)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The peer: the same voices counted again from every kept line, as each update did before.
void BM_VoicesRecountedPeer(benchmark::State& state) {
    PanelBenchSession session(0);
    meetingOf(session, int(state.range(0)));
    LiveSessionClient& live = session.coordinator->live();
    QHash<QString, QString> names;
    for (auto it = live.speakerNames().cbegin(); it != live.speakerNames().cend(); ++it) names.insert(it.key(), it.value());
    for (auto _ : state) {
        benchmark::DoNotOptimize(VoiceModel::build(live.utterances(), {}, names, live.assist().speakerSuggestions(),
                                                   QStringLiteral("host"), RecordingCoordinator::hostVoiceColor()));
    }
}
BENCHMARK(BM_VoicesRecountedPeer)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
