#pragma once
// A REST client signed in to a development service on loopback, on a manual clock, for the
// insights tests; and a way to run the clock through every pending wait while letting each woken
// request finish.
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/APIClient.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

struct InsightsHarness {
    explicit InsightsHarness(QJsonObject seed = {});
    ~InsightsHarness();

    // Seconds on the manual clock since the start.
    double seconds() const { return std::chrono::duration<double>(clock.monotonic()).count(); }
    // Wakes pending sleeps in order until none is left (or `limit` passed), waiting after each for
    // `idle` to hold (no request on its way).
    void settle(const std::function<bool()>& idle, std::chrono::milliseconds limit = std::chrono::hours(1));

    dev::DevServiceTestHarness dev;
    QString token;
    ManualClock clock;
    std::unique_ptr<APIClient> api;
};

} // namespace pemmo::test
