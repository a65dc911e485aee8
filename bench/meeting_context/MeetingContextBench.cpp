// The context a question about a two-hour meeting carries: 3,000 transcript lines (two of them
// still partial) from six speakers, four of them named, with a late-meeting assist state (goals,
// progress, 150 screen frames). Budget: 2 ms on the main thread, an eighth of a 16 ms frame.
// Measures reading the meeting into its state (the list copied with the partial lines appended)
// and building the context, and the context alone.
#include <QString>
#include <benchmark/benchmark.h>

#include "foundation/JSONValue.h"
#include "meetingcompanion/MeetingCompanion.h"

namespace {

using pemmo::JSONValue;
using pemmo::MeetingCompanion;
using pemmo::Utterance;

MeetingCompanion::MeetingState contextBenchState() {
    MeetingCompanion::MeetingState state;
    pemmo::CalendarEvent event;
    event.eventId = QStringLiteral("ev-bench");
    event.title = QStringLiteral("Northwind expansion review");
    QList<pemmo::Attendee> attendees;
    for (int i = 0; i < 8; ++i) {
        pemmo::Attendee a;
        a.name = QStringLiteral("Person %1").arg(i);
        a.email = QStringLiteral("person%1@northwind.example").arg(i);
        attendees.append(a);
    }
    event.attendees = attendees;
    state.event = event;
    state.elapsed = 7200;
    state.live = true;
    state.crm = JSONValue::object({{"account", "Northwind"}, {"stage", "proposal"}, {"value", 240000}});
    for (int i = 0; i < 3000; ++i)
        state.utterances.append(Utterance(QString::number(i), QStringLiteral("spk_%1").arg(i % 6),
                                          QStringLiteral("Line %1: we walked through the rollout plan, the seat count and "
                                                         "what security needs to sign off before the pilot.")
                                              .arg(i),
                                          i * 2400, i * 2400 + 2000, std::nullopt, false));
    for (int i = 0; i < 4; ++i) state.speakerNames.insert(QStringLiteral("spk_%1").arg(i), QStringLiteral("Person %1").arg(i));
    state.goals = {QStringLiteral("Agree the pilot scope"), QStringLiteral("Name the security owner")};
    JSONValue::Array frames;
    for (int i = 0; i < 150; ++i)
        frames.push_back(JSONValue::object({{"frame_id", QStringLiteral("fr_%1").arg(i)},
                                            {"title", QStringLiteral("Pricing slide %1").arg(i)},
                                            {"notable", JSONValue::array({"SSO", "Annual plan"})}}));
    state.assist = pemmo::LiveAssistState(JSONValue::Object{
        {QStringLiteral("goals_progress"), JSONValue::object({{"0", true}})},
        {QStringLiteral("current_screen"), frames.back()},
        {QStringLiteral("screen_frames"), JSONValue(frames)}});
    return state;
}

void BM_MeetingContext(benchmark::State& run) {
    const MeetingCompanion::MeetingState state = contextBenchState();
    for (auto _ : run) benchmark::DoNotOptimize(MeetingCompanion::liveContext(state));
}
BENCHMARK(BM_MeetingContext)->Unit(benchmark::kMicrosecond);

void BM_MeetingStateAndContext(benchmark::State& run) {
    const MeetingCompanion::MeetingState source = contextBenchState();
    const Utterance partial(QStringLiteral("p"), QStringLiteral("spk_1"), QStringLiteral("and the timeline is"), 0, 0,
                            std::nullopt, true);
    for (auto _ : run) {
        MeetingCompanion::MeetingState state = source;
        state.utterances.append(partial); // detaches: the copy a live read makes
        benchmark::DoNotOptimize(MeetingCompanion::liveContext(state));
    }
}
BENCHMARK(BM_MeetingStateAndContext)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
