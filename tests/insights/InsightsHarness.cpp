#include "InsightsHarness.h"

#include "devservice/modules/Auth.h"
#include "foundation/HTTPSession.h"

namespace pemmo::test {

InsightsHarness::InsightsHarness(QJsonObject seed) : dev(std::move(seed)), clock(QDateTime(QDate(2025, 1, 7), QTime(15, 0), Qt::UTC)) {
    token = dev::AuthModule::of(dev.service())->issueAccessToken();
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    api = std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        []() -> QCoro::Task<bool> { co_return false; });
}

InsightsHarness::~InsightsHarness() = default;

void InsightsHarness::settle(const std::function<bool()>& idle, std::chrono::milliseconds limit) {
    const auto end = clock.monotonic() + limit;
    EXPECT_TRUE(waitUntil(idle));
    while (auto next = clock.nextDeadline()) {
        if (clock.monotonic() + *next > end) break;
        clock.advance(*next);
        EXPECT_TRUE(waitUntil(idle));
    }
}

} // namespace pemmo::test
