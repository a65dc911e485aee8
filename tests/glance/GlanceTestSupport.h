#pragma once
// The development service with its day and glance seeded, and a REST client signed in to it.
#include <QJsonObject>
#include <QTimeZone>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/DayGlance.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

class GlanceServiceFixture {
public:
    explicit GlanceServiceFixture(QDateTime start)
        : clock(std::move(start)) {
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        client = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
    }

    dev::DayGlanceModule& module() { return *dev::DayGlanceModule::of(dev.service()); }
    int count(const char* method, const char* pattern) {
        return dev->requestCount(QString::fromLatin1(method), QString::fromLatin1(pattern));
    }

    dev::DevServiceTestHarness dev;
    QString token;
    std::unique_ptr<APIClient> client;
    ManualClock clock;
    const QTimeZone newYork{"America/New_York"};
};

// A moment given as local wall time in New York.
inline QDateTime newYorkTime(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("America/New_York")).toUTC();
}

} // namespace pemmo::test
