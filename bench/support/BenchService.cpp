#include "bench/support/BenchService.h"

#include <ctime>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"

namespace pemmo::bench {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

BenchService::BenchService(int logLimit) {
    // Named, so that a benchmark counting its own threads can leave the service out.
    thread_.setObjectName(QStringLiteral("devservice"));
    thread_.start();
    context_.moveToThread(&thread_);
    QMetaObject::invokeMethod(&context_, [this, logLimit] {
        dev::DevServiceOptions options;
        options.logLimit = logLimit;
        service_ = new dev::DevService(options);
        (void)service_->start();
        token_ = dev::AuthModule::of(*service_)->issueAccessToken();
        restBase_ = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service_->restPort()));
        wsBase_ = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(service_->wsPort()));
    }, Qt::BlockingQueuedConnection);
}

BenchService::~BenchService() {
    resume();
    QMetaObject::invokeMethod(&context_, [this] { delete service_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void BenchService::run(const std::function<void(dev::DevService&)>& fn) {
    QMetaObject::invokeMethod(&context_, [this, &fn] { fn(*service_); }, Qt::BlockingQueuedConnection);
}

void BenchService::stall() {
    if (stalled_) return;
    stalled_ = true;
    QMetaObject::invokeMethod(&context_, [this] { gate_.acquire(); }, Qt::QueuedConnection);
}

void BenchService::resume() {
    if (!stalled_) return;
    stalled_ = false;
    gate_.release();
}

} // namespace pemmo::bench
