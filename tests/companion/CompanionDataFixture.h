#pragma once
// The workspace companion bound to the development user against the development service with its
// companion data module, on a manual clock; shared by the promise, inbox, thread, search and
// record tests.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/WorkspaceCompanion.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class CompanionDataFixture : public ::testing::Test {
protected:
    CompanionDataFixture() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
        companion->copyText = [this](const QString& text) { copied.append(text); };
        companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }

    dev::WorkspaceCompanionModule& data() { return *dev::WorkspaceCompanionModule::of(dev.service()); }
    int requests(const QString& method, const QString& pattern) { return dev->requestCount(method, pattern); }
    QJsonObject body(const QString& method, const QString& pattern, int n = 1) {
        const auto request = dev->request(method, pattern, n);
        return request ? request->jsonObject() : QJsonObject();
    }
    // Holds every reply of the route until the test answers it.
    void hold(const QString& method, const QString& pattern) {
        dev->routeDeferred(method, pattern, [this](const dev::Request&, dev::Responder responder) { held.append(responder); });
    }
    QString errorOf(const char* key) const { return companion->errors().value(QString::fromLatin1(key)); }
    void run(QCoro::Task<void> task) { runTask(std::move(task)); }
    static CompanionRow row(const QJsonObject& object) {
        return *CompanionRow::fromJson(JSONValue::fromAny(object));
    }
    QStringList ids(const std::vector<CompanionRow>& rows) const {
        QStringList out;
        for (const CompanionRow& r : rows) out.append(r.id);
        return out;
    }

    dev::DevServiceTestHarness dev;
    QString token;
    TempDefaults defaults;
    ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<WorkspaceCompanion> companion;
    QList<dev::Responder> held;
    QStringList copied;
};

} // namespace pemmo::test
