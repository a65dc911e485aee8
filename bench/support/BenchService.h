#pragma once
// The development service on a thread of its own, so that its work is not counted as the client's
// (and so that a benchmark can stall it). Construction starts it and returns once it listens;
// destruction stops it after any stall has been lifted. One object per benchmark run; its methods
// are called from the benchmark's thread.
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <functional>
#include <semaphore>

namespace pemmo::dev {
class DevService;
}

namespace pemmo::bench {

// CPU time of the calling thread, in seconds.
double threadCpuSeconds();

class BenchService {
public:
    explicit BenchService(int logLimit = 16);
    ~BenchService();
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    QUrl restBase() const { return restBase_; }
    QUrl wsBase() const { return wsBase_; }
    // An access token the service accepts.
    QString token() const { return token_; }

    // Runs `fn` on the service's thread and waits for it (scripting, seeding).
    void run(const std::function<void(dev::DevService&)>& fn);
    // Blocks the service's thread until resume(): it stops reading and answering.
    void stall();
    void resume();

private:
    QThread thread_;
    QObject context_;
    dev::DevService* service_ = nullptr;
    QUrl restBase_;
    QUrl wsBase_;
    QString token_;
    std::binary_semaphore gate_{0};
    bool stalled_ = false;
};

} // namespace pemmo::bench
