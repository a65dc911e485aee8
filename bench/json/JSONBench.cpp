// A 1 MB live-session body (transcript lines, roster, assist state) read three ways: Qt's parse
// alone, Qt's parse followed by the conversion to JSONValue, and the conversion alone; then the
// fields a client reads, from JSONValue and from Qt's document. Throughput is in bytes of text.
// Last, decomposed text and a crafted run of combining marks at 1 and 4 MiB.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "foundation/JSONValue.h"

using namespace pemmo;

namespace {

const QByteArray& body() {
    static const QByteArray text = [] {
        const char* words[] = {"pricing", "the", "renewal", "quarter", "we", "can", "discuss", "café", "integration",
                               "timeline", "security", "review", "procurement", "next", "steps", "naïve"};
        QJsonArray utterances;
        int i = 0;
        QByteArray out;
        while (true) {
            QString sentence;
            for (int w = 0; w < 14; ++w) sentence += QString::fromUtf8(words[(i * 7 + w * 3) % 16]) + u' ';
            utterances.append(QJsonObject{
                {"result_id", QStringLiteral("res-%1").arg(i)},
                {"speaker", QStringLiteral("Speaker %1").arg(i % 4)},
                {"text", sentence.trimmed()},
                {"start_ms", i * 1500},
                {"end_ms", i * 1500 + 1400},
                {"source", i % 2 ? "mic" : "meeting"},
                {"partial", i % 10 == 0},
                {"confidence", 0.5 + (i % 50) / 100.0},
            });
            ++i;
            if (i % 256 == 0) {
                QJsonArray participants;
                for (int p = 0; p < 6; ++p)
                    participants.append(QJsonObject{{"user_id", QStringLiteral("u%1").arg(p)},
                                                    {"name", QStringLiteral("Person %1").arg(p)},
                                                    {"email", QStringLiteral("p%1@example.com").arg(p)},
                                                    {"role", p ? "guest" : "host"},
                                                    {"picture", QJsonValue::Null}});
                QJsonObject doc{
                    {"type", "session_state"},
                    {"session_id", "0b9d3f6e-5c1a-4b7e-9a51-2f0c8d6e4a11"},
                    {"utterances", utterances},
                    {"participants", participants},
                    {"assist", QJsonObject{{"summary", "Renewal pricing and timeline"},
                                           {"suggestions", QJsonArray{"Ask about budget", "Confirm timeline"}},
                                           {"topic", QJsonObject{{"name", "Pricing"}, {"score", 0.82}}}}},
                };
                out = QJsonDocument(doc).toJson(QJsonDocument::Compact);
                if (out.size() >= 1024 * 1024) break;
            }
        }
        return out;
    }();
    return text;
}

void BM_QtParse(benchmark::State& state) {
    const QByteArray& text = body();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_QtParse)->Unit(benchmark::kMillisecond);

void BM_ParseIntoJSONValue(benchmark::State& state) {
    const QByteArray& text = body();
    for (auto _ : state) {
        auto value = parseJSON(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseIntoJSONValue)->Unit(benchmark::kMillisecond);

void BM_ConvertOnly(benchmark::State& state) {
    const QByteArray& text = body();
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    for (auto _ : state) {
        JSONValue value = JSONValue::fromAny(doc);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

void BM_ReadFieldsFromJSONValue(benchmark::State& state) {
    const JSONValue value = *parseJSON(body());
    for (auto _ : state) {
        qint64 total = 0;
        qsizetype chars = 0;
        int partial = 0;
        for (const JSONValue& u : value["utterances"].arrayValue()) {
            total += u["end_ms"].intValue().value_or(0) - u["start_ms"].intValue().value_or(0);
            if (const QString* t = u["text"].asString()) chars += t->size();
            if (u["partial"].boolValue().value_or(false)) ++partial;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(partial);
    }
    state.counters["utterances"] = double(value["utterances"].arrayValue().size());
}
BENCHMARK(BM_ReadFieldsFromJSONValue)->Unit(benchmark::kMicrosecond);

void BM_ReadFieldsFromQtDocument(benchmark::State& state) {
    const QJsonDocument doc = QJsonDocument::fromJson(body());
    for (auto _ : state) {
        qint64 total = 0;
        qsizetype chars = 0;
        int partial = 0;
        const QJsonArray utterances = doc.object().value(QLatin1String("utterances")).toArray();
        for (const QJsonValue& v : utterances) {
            const QJsonObject u = v.toObject();
            total += u.value(QLatin1String("end_ms")).toInteger() - u.value(QLatin1String("start_ms")).toInteger();
            chars += u.value(QLatin1String("text")).toString().size();
            if (u.value(QLatin1String("partial")).toBool()) ++partial;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(partial);
    }
}
BENCHMARK(BM_ReadFieldsFromQtDocument)->Unit(benchmark::kMicrosecond);

// Text that needs normalising, `mebibytes` of it, as one document: ordinary decomposed text (each
// accented letter written as a letter and a separate accent), in strings of a few kilobytes and
// as one long string; and a crafted frame, a single string of one letter carrying a run of
// combining marks out of canonical order. Reading must stay linear: the 4 MiB case within about
// 4.5 times the 1 MiB one.
enum class Decomposed { Strings, OneString, MarkRun };

QByteArray decomposedBody(Decomposed kind, qsizetype mebibytes) {
    const qsizetype size = mebibytes * 1024 * 1024;
    QByteArray out;
    out.reserve(size + 64);
    if (kind == Decomposed::MarkRun) {
        out = "{\"text\":\"o";
        // U+0301 (class 230) and U+0323 (class 220) alternate, so the whole run must be reordered.
        while (out.size() < size) out += "\xcc\x81\xcc\xa3";
        out += "\"}";
        return out;
    }
    // Each accent is its own literal piece: a hex escape would run on into the letters after it.
    const QByteArray words[] = {"cafe\xcc\x81", "nai\xcc\x88" "ve", "Mu\xcc\x88" "ller", "renewal",
                                "Ange\xcc\x81" "lique", "fac\xcc\xa7" "ade", "pricing", "se\xcc\x81" "ance"};
    out = kind == Decomposed::OneString ? "{\"text\":\"" : "{\"lines\":[\"";
    int i = 0;
    while (out.size() < size) {
        out += words[i % 8];
        out += ' ';
        ++i;
        if (kind == Decomposed::Strings && i % 400 == 0) out += "\",\"";
    }
    out += kind == Decomposed::OneString ? "\"}" : "\"]}";
    return out;
}

void BM_ReadDecomposed(benchmark::State& state) {
    const QByteArray text = decomposedBody(Decomposed(state.range(0)), state.range(1));
    for (auto _ : state) {
        // Every read starts from memory handed back to the system, as the application's rare
        // large reply does: otherwise the small case runs in a heap kept warm by the cases before
        // it and the large one does not, and the ratio measures the allocator, not the reader.
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        auto value = parseJSON(text);
        if (!value) state.SkipWithError("not read");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ReadDecomposed)
    ->ArgNames({"kind", "MiB"})
    ->Args({int(Decomposed::Strings), 1})
    ->Args({int(Decomposed::Strings), 4})
    ->Args({int(Decomposed::OneString), 1})
    ->Args({int(Decomposed::OneString), 4})
    ->Args({int(Decomposed::MarkRun), 1})
    ->Args({int(Decomposed::MarkRun), 4})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
