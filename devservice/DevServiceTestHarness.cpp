#include "DevServiceTestHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <stdexcept>

namespace pemmo::dev {

namespace {

template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds timeout) {
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("PEMMO_TEST_TIME_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    QDeadlineTimer deadline(qint64(double(timeout.count()) * scale));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QUrl withoutPath(QUrl url) {
    url.setPath(QString());
    return url;
}

} // namespace

namespace {
DevServiceOptions seeded(QJsonObject seed) {
    DevServiceOptions options;
    options.seed = std::move(seed);
    return options;
}
} // namespace

DevServiceTestHarness::DevServiceTestHarness(QJsonObject seed) : DevServiceTestHarness(seeded(std::move(seed))) {}

DevServiceTestHarness::DevServiceTestHarness(DevServiceOptions options)
    : service_(std::make_unique<DevService>(std::move(options))) {
    if (auto started = service_->start(); !started)
        throw std::runtime_error("development service did not start: " + started.error().toStdString());
}

DevServiceTestHarness::~DevServiceTestHarness() = default;

QUrl DevServiceTestHarness::restBase() const { return withoutPath(service_->restUrl()); }
QUrl DevServiceTestHarness::wsBase() const { return withoutPath(service_->wsUrl()); }
QUrl DevServiceTestHarness::webBase() const { return withoutPath(service_->webUrl()); }

std::optional<Request> DevServiceTestHarness::waitForRequest(const QString& method, const QString& pattern, int n,
                                                             std::chrono::milliseconds timeout) {
    std::optional<Request> found;
    spinUntil([&] { return (found = service_->request(method, pattern, n)).has_value(); }, timeout);
    return found;
}

std::optional<ReceivedFrame> DevServiceTestHarness::waitForFrame(const QString& pattern, int n,
                                                                 std::chrono::milliseconds timeout) {
    std::optional<ReceivedFrame> found;
    spinUntil(
        [&] {
            const auto frames = service_->frames(pattern);
            if (frames.size() >= n) found = frames.at(n - 1);
            return found.has_value();
        },
        timeout);
    return found;
}

ChannelConnection* DevServiceTestHarness::waitForConnection(const QString& pattern, int n,
                                                            std::chrono::milliseconds timeout) {
    ChannelConnection* found = nullptr;
    spinUntil(
        [&] {
            const auto open = service_->connections(pattern);
            found = open.size() >= n ? open.at(n - 1) : nullptr;
            return found != nullptr;
        },
        timeout);
    return found;
}

} // namespace pemmo::dev
