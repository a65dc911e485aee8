#pragma once
// A REST client signed in to a development service on loopback, for the meeting tests: the
// refresh handler takes a fresh token from the sign-in module and counts how often it ran.
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"

namespace pemmo::test {

struct DevServiceApi {
    explicit DevServiceApi(QJsonObject seed = {}) : dev(std::move(seed)) {
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            [this]() -> QCoro::Task<bool> {
                ++refreshes;
                token = dev::AuthModule::of(dev.service())->issueAccessToken();
                co_return true;
            });
    }

    dev::DevServiceTestHarness dev;
    QString token;
    int refreshes = 0;
    std::unique_ptr<APIClient> api;
};

} // namespace pemmo::test
