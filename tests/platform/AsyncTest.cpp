#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <QCoroNetworkReply>
#include <gtest/gtest.h>

#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;

namespace {

// A server that accepts connections and answers only when told to.
class HeldServer : public QObject {
public:
    HeldServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (auto* s = server.nextPendingConnection()) sockets.push_back(s);
        });
    }
    void answerAll() {
        for (auto* s : sockets) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            s->flush();
        }
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())); }
    QTcpServer server;
    std::vector<QTcpSocket*> sockets;
};

struct Trace {
    bool resumed = false;
    bool touchedOwner = false;
};

class Fetcher : public QObject {
public:
    explicit Fetcher(QNetworkAccessManager& nam, Trace& trace) : nam_(nam), trace_(trace) {}
    QCoro::Task<void> fetch(QUrl url) {
        auto guard = guardOf(this);
        Trace& trace = trace_; // the trace outlives the owner; members do not
        std::unique_ptr<QNetworkReply> reply(co_await nam_.get(QNetworkRequest(url)));
        trace.resumed = true;
        if (!guard) co_return;
        trace.touchedOwner = true;
        body_ = reply->readAll();
    }

private:
    QNetworkAccessManager& nam_;
    Trace& trace_;
    QByteArray body_;
};

} // namespace

TEST(LifetimeGuard, OwnerDestroyedWhileAwaitingReplyIsNeverTouched) {
    HeldServer server;
    QNetworkAccessManager nam;
    Trace trace;
    auto* owner = new Fetcher(nam, trace);
    spawn(owner, owner->fetch(server.url()), "fetch");
    ASSERT_TRUE(test::waitUntil([&] { return !server.sockets.empty(); }));
    delete owner;
    server.answerAll();
    ASSERT_TRUE(test::waitUntil([&] { return trace.resumed; }));
    EXPECT_FALSE(trace.touchedOwner);
}

TEST(LifetimeGuard, LiveOwnerIsResumed) {
    HeldServer server;
    QNetworkAccessManager nam;
    Trace trace;
    Fetcher owner(nam, trace);
    spawn(&owner, owner.fetch(server.url()), "fetch");
    ASSERT_TRUE(test::waitUntil([&] { return !server.sockets.empty(); }));
    server.answerAll();
    ASSERT_TRUE(test::waitUntil([&] { return trace.resumed; }));
    EXPECT_TRUE(trace.touchedOwner);
}

TEST(Cancellation, CancelWakesASleepWithCancelled) {
    CancellationToken token;
    QTimer::singleShot(10, [token] { token.cancel(); });
    EXPECT_THROW(test::runTask(sleepFor(60s, token)), Cancelled);
    // Already cancelled: fails at once.
    EXPECT_THROW(test::runTask(sleepFor(1ms, token)), Cancelled);
}

TEST(Cancellation, ChildFollowsParentButNotTheOtherWay) {
    CancellationToken parent;
    auto a = parent.child();
    auto b = parent.child();
    a.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(b.isCancelled());
    parent.cancel();
    EXPECT_TRUE(b.isCancelled());
    int calls = 0;
    parent.onCancel([&] { ++calls; }); // registered after cancellation: runs at once
    parent.cancel();                   // a second cancel runs nothing again
    EXPECT_EQ(calls, 1);
}

TEST(Cancellation, CancelFromAnotherThreadResumesOnTheWaitingThread) {
    CancellationToken token;
    Qt::HANDLE waitingThread = QThread::currentThreadId();
    Qt::HANDLE resumedOn = nullptr;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            co_await sleepFor(60s, token);
        } catch (const Cancelled&) {
            resumedOn = QThread::currentThreadId();
        }
    };
    // The task runs up to its sleep before the other thread exists, so the cancel finds it waiting.
    QCoro::Task<void> waiting = task();
    std::thread other([token] { token.cancel(); });
    test::runTask(std::move(waiting));
    other.join();
    EXPECT_EQ(resumedOn, waitingThread);
}

TEST(Spawn, StrayFailureIsContainedAndLogged) {
    QObject owner;
    bool ran = false;
    spawn(&owner, [](bool& ran) -> QCoro::Task<void> {
        ran = true;
        throw PlatformError(QStringLiteral("PemmoMac.Test"), 1, QStringLiteral("boom"));
        co_return;
    }(ran), "failing");
    EXPECT_TRUE(ran);
}

TEST(ManualClockTest, SleepsWakeInDeadlineOrderAndOnlyWhenPassed) {
    test::ManualClock clock;
    std::vector<int> order;
    auto sleeper = [&](int id, std::chrono::milliseconds d) -> QCoro::Task<void> {
        co_await clock.sleep(d, CancellationToken::none());
        order.push_back(id);
    };
    QObject owner;
    spawn(&owner, sleeper(1, 300ms));
    spawn(&owner, sleeper(2, 100ms));
    spawn(&owner, sleeper(3, 200ms));
    clock.advance(150ms);
    EXPECT_EQ(order, (std::vector<int>{2}));
    clock.advance(1s);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(clock.monotonic(), 1150ms);
}

// A sleep still pending when its test's clock goes would otherwise wait for ever, keeping its
// coroutine and all it holds (a leak under the sanitizers).
TEST(ManualClockTest, SleepsPendingWhenTheClockGoesFailAsCancelled) {
    std::vector<std::string> outcomes;
    auto sleeper = [&outcomes](test::ManualClock& clock) -> QCoro::Task<void> {
        try {
            co_await clock.sleep(1h, CancellationToken::none());
            outcomes.push_back("woke");
        } catch (const Cancelled&) {
            outcomes.push_back("cancelled");
        }
    };
    QObject owner;
    {
        test::ManualClock clock;
        spawn(&owner, sleeper(clock));
        spawn(&owner, sleeper(clock));
        EXPECT_EQ(clock.pendingSleeps(), 2);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"cancelled", "cancelled"}));
}

namespace {
// Tells whether anything still listens for the owner's end.
struct WaitOwner : QObject {
    bool watched() const { return isSignalConnected(QMetaMethod::fromSignal(&QObject::destroyed)); }
};
} // namespace

// A delayed call ends its wait as soon as its owner goes or its token is cancelled (a wait left
// pending holds its coroutine until the delay runs out, or for ever when the loop ends first), and
// an ended wait leaves no link on its owner.
TEST(FireAfter, EndsItsWaitWithItsOwnerOrTokenAndLeavesNoLinkBehind) {
    test::ManualClock clock;
    int fired = 0;

    auto gone = std::make_unique<WaitOwner>();
    fireAfter(gone.get(), clock, 1h, CancellationToken::none(), [&fired] { ++fired; }, "owner goes");
    ASSERT_EQ(clock.pendingSleeps(), 1);
    EXPECT_TRUE(gone->watched());
    gone.reset();
    QCoreApplication::sendPostedEvents(); // the cancelled wait resumes through one posted call
    EXPECT_EQ(clock.pendingSleeps(), 0);

    WaitOwner owner;
    CancellationToken token;
    fireAfter(&owner, clock, 1h, token, [&fired] { ++fired; }, "token cancelled");
    token.cancel();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clock.pendingSleeps(), 0);
    EXPECT_FALSE(owner.watched());

    fireAfter(&owner, clock, 1s, CancellationToken::none(), [&fired] { fired += 10; }, "runs out");
    clock.advance(1s);
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(clock.pendingSleeps(), 0);
    EXPECT_FALSE(owner.watched());
}

TEST(RunUntilFinished, WaitsForTheTaskOrGivesUpAtTheLimit) {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec(); // as at exit: the application's loop has returned
    AsyncEvent later;
    QTimer::singleShot(20, QCoreApplication::instance(), [&later] { later.set(); });
    EXPECT_TRUE(runUntilFinished([](AsyncEvent& e) -> QCoro::Task<void> { co_await e; }(later), 10s));
    EXPECT_TRUE(runUntilFinished([]() -> QCoro::Task<void> { throw std::runtime_error("failed"); co_return; }(), 10s));

    AsyncEvent never;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(runUntilFinished([](AsyncEvent& e) -> QCoro::Task<void> { co_await e; }(never), 50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    never.set(); // lets the abandoned wait end
}

// What a step throws on the queue reaches the coroutine that awaits it, on the awaiting thread,
// for a step with a value and one without; the queue runs on, and a later step's value arrives.
TEST(AwaitWork, ThrowingWorkIsRethrownInTheAwaitingCoroutine) {
    SerialQueue queue(QStringLiteral("app.pemmo.mac.test.work"));
    const std::function<void(std::function<void()>)> submit = [&queue](std::function<void()> fn) {
        queue.async(std::move(fn));
    };
    struct Seen {
        QString failure;
        Qt::HANDLE caughtOn = nullptr;
        bool ranOnQueue = false;
    };
    const auto fail = [&queue](Seen& seen) {
        seen.ranOnQueue = queue.isCurrent();
        throw PlatformError(QStringLiteral("PemmoMac.Test"), 7, QStringLiteral("the step failed"));
    };
    Seen withValue, withoutValue;
    test::runTask([&]() -> QCoro::Task<void> {
        std::function<QString()> work = [&]() -> QString { fail(withValue); return {}; };
        try {
            (void)co_await awaitWork<QString>(submit, std::move(work));
        } catch (const PlatformError& error) {
            withValue.failure = error.localizedDescription();
            withValue.caughtOn = QThread::currentThreadId();
        }
    }());
    test::runTask([&]() -> QCoro::Task<void> {
        std::function<void()> work = [&] { fail(withoutValue); };
        try {
            co_await awaitWork<void>(submit, std::move(work));
        } catch (const PlatformError& error) {
            withoutValue.failure = error.localizedDescription();
            withoutValue.caughtOn = QThread::currentThreadId();
        }
    }());
    for (const Seen* seen : {&withValue, &withoutValue}) {
        EXPECT_TRUE(seen->ranOnQueue);
        EXPECT_EQ(seen->failure, QStringLiteral("the step failed"));
        EXPECT_EQ(seen->caughtOn, QThread::currentThreadId());
    }
    std::function<int()> answer = [] { return 42; };
    EXPECT_EQ(test::runTask(awaitWork<int>(submit, std::move(answer))), 42);
}
