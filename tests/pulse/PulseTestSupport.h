#pragma once
// A Pulse service on a REST client signed in to a development service on loopback, bound to the
// development user and workspace, with a manual clock. Replies can be held back and released by
// the test (hold()), so that what happens while a request is in flight is seen deterministically.
#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Pulse.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "pulse/PulseService.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class PulseFixture {
public:
    static inline const QString kUser = QStringLiteral("dev-user-1");
    static inline const QString kWorkspace = QStringLiteral("dev-workspace-1");

    PulseFixture() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            [this]() -> QCoro::Task<bool> {
                token = dev::AuthModule::of(dev.service())->issueAccessToken();
                co_return true;
            });
        api->setWorkspaceID(kWorkspace);
        pulse = std::make_unique<PulseService>(*api, clock);
        pulse->bind(kUser, kWorkspace);
    }

    ~PulseFixture() {
        pulse.reset();
        // Lets what the service went on with after the reset (cancelled transfers, their
        // deletions) run its course before the service goes away.
        flushPosted();
        roundTrip(*api);
    }

    dev::PulseModule& module() { return *dev::PulseModule::of(dev.service()); }
    int count(const char* method, const char* pattern) { return dev->requestCount(method, pattern); }

    // From now on, requests to `method` `pattern` wait until release() with the reply `answer`
    // gives (asked when released, so it sees the service's state then).
    void hold(const QString& method, const QString& pattern, std::function<dev::Reply(const dev::Request&)> answer) {
        dev->routeDeferred(method, pattern, [this, answer](const dev::Request& request, dev::Responder responder) {
            held.append({request, std::move(responder), answer});
        });
    }
    // Replies to the oldest held request; false when none is held.
    bool release() {
        if (held.isEmpty() && !waitUntil([this] { return !held.isEmpty(); })) return false;
        Held h = held.takeFirst();
        h.responder.reply(h.answer(h.request));
        return true;
    }
    bool waitHeld(int n = 1) { return waitUntil([this, n] { return held.size() >= n; }); }

    // Runs one of the service's operations to its end.
    template <typename T>
    T run(QCoro::Task<T> task) { return runTask(std::move(task)); }
    void run(QCoro::Task<void> task) { runTask(std::move(task)); }

    struct Held {
        dev::Request request;
        dev::Responder responder;
        std::function<dev::Reply(const dev::Request&)> answer;
    };

    dev::DevServiceTestHarness dev;
    QString token;
    ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<PulseService> pulse;
    QList<Held> held;
};

} // namespace pemmo::test
