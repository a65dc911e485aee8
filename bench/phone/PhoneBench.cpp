// bench_phone: formatPhoneNumber as the dial pad calls it, and PhoneSnapshot::fromFrame on a
// large frame; the goals are in CMakeLists.txt.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/JSONValue.h"
#include "phone/PhoneNumbers.h"
#include "phone/PhoneSnapshot.h"

using namespace pemmo;

namespace {

QByteArray benchFrame() {
    QByteArray participants;
    for (int i = 0; i < 20; ++i) {
        if (i) participants += ',';
        participants += QStringLiteral(R"({"id": "p%1", "to": "+1415555%2", "status": "in_progress"})")
                            .arg(i)
                            .arg(1000 + i, 4, 10, QLatin1Char('0'))
                            .toUtf8();
    }
    QByteArray builtin;
    const char* ids[] = {"connected", "voicemail", "no_answer", "busy", "wrong_number", "meeting_booked", "callback", "do_not_call", "not_interested"};
    for (const char* id : ids) {
        if (!builtin.isEmpty()) builtin += ',';
        builtin += QByteArray(R"({"id": ")") + id + R"(", "hidden": false, "label": "Label", "group": "attempt"})";
    }
    return QByteArray(R"({"type": "call_state", "state": "in_call", "elapsed": 312, "notes": "Budget approved for Q3; wants a demo.",
        "statusLoaded": true, "enabled": true, "canDial": false, "ringsForMe": true, "registered": true,
        "mics": [{"id": "default", "label": "Built-in"}, {"id": "usb", "label": "USB headset"}],
        "speakers": [{"id": "default", "label": "Speakers"}], "selectedMic": "usb", "canPickSpeaker": true,
        "scorecard": [{"key": "budget", "label": "Budget", "value": 0.8}, {"key": "authority", "label": "Authority", "value": 0.3}],
        "dispositions": {"builtin": [)") + builtin + R"(], "custom": [{"id": "demo", "label": "Demo set", "cadence_action": "pause"}]},
        "participants": [)" + participants + R"(],
        "call": {"callId": "call-1", "to": "+14155550100", "direction": "outbound", "liveEventId": "ev-1",
                 "startedAt": "2026-01-05T09:00:00.000Z", "contact": {"contact_id": "c1", "name": "Dana Reyes",
                 "title": "VP Sales", "company": "Northwind", "timezone": "America/Los_Angeles"}}})";
}

void BM_FormatPhoneNumber(benchmark::State& state) {
    const QStringList inputs{QStringLiteral("4155550100"), QStringLiteral("+442071838750"), QStringLiteral("030123456"),
                             QStringLiteral("+14155550100"), QStringLiteral("02071")};
    const PhoneRegion region = QStringLiteral("US");
    benchmark::DoNotOptimize(formatPhoneNumber(inputs[0], region)); // the first call loads the metadata
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatPhoneNumber(inputs[i % inputs.size()], region));
        ++i;
    }
}
BENCHMARK(BM_FormatPhoneNumber)->Unit(benchmark::kMicrosecond);

void BM_SnapshotFromFrame(benchmark::State& state) {
    const JSONValue frame = parseJSON(benchFrame()).value();
    for (auto _ : state) benchmark::DoNotOptimize(PhoneSnapshot::fromFrame(frame));
}
BENCHMARK(BM_SnapshotFromFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
