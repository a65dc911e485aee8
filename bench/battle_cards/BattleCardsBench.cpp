// Battle cards with 300 cards of 6 keywords each (goals: one match that fires nothing under 1 ms;
// loading the cards stalls the main thread under 50 ms).
//   BM_MatchFiringNothing     one final utterance against every card, no keyword in it
//   BM_LoadCardsMainThread    a whole loadCards(); counter "stall_ms" is the longest time the
//                             main thread's event loop went without turning during the load
//   BM_ParseAndCompileCards   what the worker does: reading the list and compiling the patterns
//   BM_StallWhileWorkerCompiles  the same gap while only a thread compiles (no request): the
//                             share of the machine and the worker in "stall_ms"
// The development service answering the request runs on the same main thread here, so its work
// counts into BM_LoadCardsMainThread's stall.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <atomic>
#include <memory>
#include <thread>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "live/Utterance.h"
#include "platform/UserDefaults.h"

namespace pemmo {
namespace {

QJsonArray benchCards() {
    QJsonArray cards;
    for (int i = 0; i < 300; ++i) {
        QJsonArray keywords;
        for (int k = 0; k < 6; ++k) keywords.append(QStringLiteral("competitor%1 product%2").arg(i).arg(k));
        cards.append(QJsonObject{{QStringLiteral("battle_card_id"), QStringLiteral("card-%1").arg(i)},
                                 {QStringLiteral("name"), QStringLiteral("Card %1").arg(i)},
                                 {QStringLiteral("keywords"), keywords},
                                 {QStringLiteral("positioning"), QJsonArray{QStringLiteral("We ship faster.")}}});
    }
    return cards;
}

bool benchSpin(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct BenchRig {
    BenchRig() {
        dev::DevServiceOptions options;
        options.seed = QJsonObject{{QStringLiteral("battle_cards"), benchCards()}};
        service = std::make_unique<dev::DevService>(options);
        if (!service->start()) std::abort();
        const QString token = dev::AuthModule::of(*service)->issueAccessToken();
        Environment environment{QStringLiteral("development"), service->restUrl(QString()),
                                service->wsUrl(QString()), service->webUrl(QString())};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            []() -> QCoro::Task<bool> { co_return false; });
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("d.ini")));
        matcher = std::make_unique<BattleCardMatcher>(*api, BattleCardPrefs(*defaults));
    }

    // Runs loadCards() to its end; the longest gap between two turns of the event loop, in ms.
    double load() {
        bool done = false;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        [](BattleCardMatcher& m, bool& flag) -> QCoro::Task<void> {
            co_await m.loadCards();
            flag = true;
        }(*matcher, done);
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
        if (!benchSpin([&] { return done; })) std::abort();
        longest = std::max(longest, sinceTick.nsecsElapsed());
        return double(longest) / 1e6;
    }

    QTemporaryDir dir;
    std::unique_ptr<dev::DevService> service;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<BattleCardMatcher> matcher;
};

// Made on first use and ended by main() while the application still runs: a rig destroyed after
// main() returns would wait forever for the development service's threads.
std::unique_ptr<BenchRig>& benchRigSlot() {
    static std::unique_ptr<BenchRig> rig;
    return rig;
}

BenchRig& benchRig() {
    if (!benchRigSlot()) benchRigSlot() = std::make_unique<BenchRig>();
    return *benchRigSlot();
}

void BM_MatchFiringNothing(benchmark::State& state) {
    BenchRig& rig = benchRig();
    if (rig.matcher->cards().size() != 300) rig.load();
    const Utterance line(QStringLiteral("r"), QStringLiteral("Speaker 1"),
                         QStringLiteral("So the rollout plan for next quarter covers the three regional teams, "
                                        "and we would like a pilot with the sales group in Zürich first."),
                         0, 0, std::nullopt, false);
    for (auto _ : state) {
        rig.matcher->match(line);
        auto active = rig.matcher->active();
        benchmark::DoNotOptimize(active);
    }
    if (rig.matcher->active()) state.SkipWithError("a card fired");
}
BENCHMARK(BM_MatchFiringNothing)->Unit(benchmark::kMicrosecond);

void BM_LoadCardsMainThread(benchmark::State& state) {
    BenchRig& rig = benchRig();
    double worst = 0;
    for (auto _ : state) worst = std::max(worst, rig.load());
    state.counters["stall_ms"] = worst;
    if (rig.matcher->cards().size() != 300) state.SkipWithError("cards not loaded");
}
BENCHMARK(BM_LoadCardsMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ParseAndCompileCards(benchmark::State& state) {
    const QByteArray body = QJsonDocument(benchCards()).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        QList<BattleCard> cards = BattleCard::parseList(body);
        for (BattleCard& card : cards) {
            if (card.regex) card.regex->optimize();
        }
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_ParseAndCompileCards)->Unit(benchmark::kMillisecond);

// The same gap measurement while a plain thread parses and compiles: what the machine's load and
// the worker alone cost the main thread, without the request.
void BM_StallWhileWorkerCompiles(benchmark::State& state) {
    const QByteArray body = QJsonDocument(benchCards()).toJson(QJsonDocument::Compact);
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            QList<BattleCard> cards = BattleCard::parseList(body);
            for (BattleCard& card : cards) {
                if (card.regex) card.regex->optimize();
            }
            done = true;
        });
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        sinceTick.start();
        while (!done) {
            QCoreApplication::processEvents();
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        }
        worker.join();
        worst = std::max(worst, double(longest) / 1e6);
    }
    state.counters["stall_ms"] = worst;
}
BENCHMARK(BM_StallWhileWorkerCompiles)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int battleCardsBenchMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchRigSlot().reset();
    return 0;
}

} // namespace pemmo

int main(int argc, char** argv) {
    return pemmo::battleCardsBenchMain(argc, argv);
}
