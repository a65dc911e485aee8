// The history list's filter as the user types: 300 loaded conversations of 20 messages each, a
// word found in a few messages near the end of each conversation (most rows are searched through
// to their last message). Goal: under 2 ms per run (the Time column, in ns).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "companion/WorkspaceCompanion.h"
#include "foundation/HTTPSession.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

CompanionRow filterBenchRow(int i) {
    JSONValue::Array messages;
    for (int m = 0; m < 20; ++m)
        messages.push_back(JSONValue::object(
            {{QStringLiteral("sender"), m % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
             {QStringLiteral("text"), m == 18 && i % 10 == 0 ? QStringLiteral("Send the Northwind pricing sheet before Friday.")
                                                             : QStringLiteral("Notes on the pipeline review, item %1 of the call.").arg(m)}}));
    return *CompanionRow::fromJson(JSONValue::object({{QStringLiteral("id"), QStringLiteral("conv-%1").arg(i)},
                                                      {QStringLiteral("title"), QStringLiteral("Weekly review %1").arg(i)},
                                                      {QStringLiteral("messages"), JSONValue(std::move(messages))}}));
}

void BM_MatchingConversations(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    APIClient api(
        environment, HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        []() -> QCoro::Task<bool> { co_return false; });
    WorkspaceCompanion companion(api, defaults, Clock::system());
    companion.bind(QStringLiteral("u"), QStringLiteral("w"));
    std::vector<CompanionRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(filterBenchRow(i));
    companion.injectHistory(std::move(rows), false);
    const QString filter = QStringLiteral("  Northwind ");
    for (auto _ : state) benchmark::DoNotOptimize(companion.matchingConversations(filter));
}
BENCHMARK(BM_MatchingConversations);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
