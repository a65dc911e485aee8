#pragma once
// A REST client wired to a development service on loopback, with a token provider and a refresh
// handler that behave like the sign-in service's: the handler merges concurrent refreshes into one
// POST "/_test/refresh" and installs the token it returns.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <optional>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/RestTestModule.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class RestFixture : public ::testing::Test {
protected:
    RestFixture() {
        L10n::setLanguage(QStringLiteral("en"));
        module = dev::RestTestModule::of(dev.service());
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        client = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> {
                ++tokenRequests;
                // (QCoro moves from a non-const lvalue given to co_return: hand it a copy)
                co_return std::as_const(token);
            },
            [this]() -> QCoro::Task<bool> { co_return co_await refresh(); });
    }

    // One refresh at a time; callers that arrive meanwhile share its result.
    QCoro::Task<bool> refresh() {
        ++refreshCalls;
        if (refreshing) {
            auto done = refreshing;
            co_await *done;
            co_return lastRefreshResult;
        }
        refreshing = std::make_shared<AsyncEvent>();
        bool ok = false;
        try {
            APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/_test/refresh"));
            const APIClient::Reply reply = co_await client->send(std::move(request), false);
            const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
            token = json.value(QStringLiteral("access_token")).toString();
            ok = true;
        } catch (const std::exception&) {
        }
        lastRefreshResult = ok;
        auto done = std::exchange(refreshing, nullptr);
        done->set();
        co_return ok;
    }

    // Requests the service received, in order.
    const QList<dev::Request>& received() const { return dev.service().requests(); }

    // Runs `task` and returns the failure it ended with (fails the test when it succeeded).
    template <typename E, typename T>
    E failureOf(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (const E& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
            throw;
        }
        ADD_FAILURE() << "the call succeeded";
        throw std::runtime_error("no failure");
    }

    mutable dev::DevServiceTestHarness dev;
    dev::RestTestModule* module = nullptr;
    std::optional<QString> token = QStringLiteral("token-0");
    int tokenRequests = 0;
    int refreshCalls = 0;
    std::shared_ptr<AsyncEvent> refreshing;
    bool lastRefreshResult = false;
    std::unique_ptr<APIClient> client;
};

} // namespace pemmo::test
