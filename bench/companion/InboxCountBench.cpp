// The inbox figures the status item reads on every companion change: the unread count over 1,000
// loaded notifications with 200 snoozes, and the merge of a reloaded first page of 30 in front of
// 1,000 loaded rows. Goal: each under 2 ms per run (the Time column, in ns).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "companion/WorkspaceCompanion.h"
#include "foundation/HTTPSession.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

using namespace pemmo;

JSONValue inboxBenchRow(int i) {
    return JSONValue::object({{QStringLiteral("id"), QStringLiteral("notif-%1").arg(i)},
                              {QStringLiteral("read"), i % 3 == 0},
                              {QStringLiteral("title"), QStringLiteral("Update %1").arg(i)}});
}

void BM_UnreadCount(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    APIClient api(
        environment, HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        []() -> QCoro::Task<bool> { co_return false; });
    WorkspaceCompanion companion(api, defaults, Clock::system());
    companion.bind(QStringLiteral("u"), QStringLiteral("w"));
    for (int i = 999; i >= 0; --i) companion.receiveNotification(inboxBenchRow(i));
    // The snoozes of rows no longer listed too: the count does not depend on the list holding them.
    for (int i = 0; i < 200; ++i)
        companion.snoozeNotification(QStringLiteral("notif-%1").arg(i * 7), QDateTime::currentDateTimeUtc().addSecs(3600));
    // With the service's count known, the snoozes decide between the two counts.
    companion.setServerUnread(900);
    for (auto _ : state) benchmark::DoNotOptimize(companion.unreadCount());
}
BENCHMARK(BM_UnreadCount);

void BM_MergeFirstPage(benchmark::State& state) {
    std::vector<CompanionRow> existing;
    for (int i = 0; i < 1000; ++i) existing.push_back(*CompanionRow::fromJson(inboxBenchRow(i)));
    // Three new rows on top; the rest of the page is the head of the loaded list.
    std::vector<CompanionRow> fresh;
    for (int i = 0; i < 3; ++i) fresh.push_back(*CompanionRow::fromJson(inboxBenchRow(5000 + i)));
    for (int i = 0; i < 27; ++i) fresh.push_back(existing[size_t(i)]);
    for (auto _ : state) benchmark::DoNotOptimize(mergeFirstPage(fresh, existing));
}
BENCHMARK(BM_MergeFirstPage);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
