#pragma once
// For tests in any folder: a development service on ephemeral loopback ports, its base URLs, and
// blocking waits that run the event loop until the service has received what the test expects.
//
//   pemmo::dev::DevServiceTestHarness dev;
//   dev->script("GET", "/users/profile", pemmo::dev::Reply::json(profile));
//   dev->injectFault("PUT", "/calendar/recording-streams/{id}/segments/{n}", Fault::status(503), Times::next(2));
//   ... client under test talks to dev.restUrl() / dev.wsUrl("/ws/user-chat") ...
//   auto put = dev.waitForRequest("PUT", "/calendar/recording-streams/{id}/segments/{n}", 3);
#include <chrono>
#include <memory>
#include <optional>

#include "DevService.h"

namespace pemmo::dev {

class DevServiceTestHarness {
public:
    // Starts a service with every module and `seed` as its state; throws std::runtime_error when
    // it cannot listen.
    explicit DevServiceTestHarness(QJsonObject seed = {});
    explicit DevServiceTestHarness(DevServiceOptions options);
    ~DevServiceTestHarness();

    DevService& service() { return *service_; }
    DevService* operator->() { return service_.get(); }
    DevService& operator*() { return *service_; }

    // The bases the client under test is configured with: "http://127.0.0.1:<port>" (no trailing
    // slash) and "ws://127.0.0.1:<port>".
    QUrl restBase() const;
    QUrl wsBase() const;
    QUrl webBase() const;
    QUrl restUrl(const QString& path) const { return service_->restUrl(path); }
    QUrl wsUrl(const QString& path) const { return service_->wsUrl(path); }
    QUrl webUrl(const QString& path) const { return service_->webUrl(path); }

    // The n-th matching request, frame or open connection, waiting for it while the event loop
    // runs; absent (or null) when it has not come within `timeout`. The timeout is a safety net:
    // PEMMO_TEST_TIME_SCALE multiplies it, as it does the tests' own deadlines.
    std::optional<Request> waitForRequest(const QString& method, const QString& pattern, int n = 1,
                                          std::chrono::milliseconds timeout = std::chrono::minutes(1));
    std::optional<ReceivedFrame> waitForFrame(const QString& pattern, int n = 1,
                                              std::chrono::milliseconds timeout = std::chrono::minutes(1));
    ChannelConnection* waitForConnection(const QString& pattern, int n = 1,
                                         std::chrono::milliseconds timeout = std::chrono::minutes(1));

private:
    std::unique_ptr<DevService> service_;
};

} // namespace pemmo::dev
