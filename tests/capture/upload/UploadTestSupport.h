#pragma once
// Fixtures of the upload tests: sample manifests and bytes, a disk that fills up, and a REST client
// wired to a development service that speaks the recording-stream protocol.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>

#include "capture/DiskSpool.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/APIClient.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

DiskSpool::Manifest sampleManifest(const QString& streamId);

// A small filesystem that fills up: a 64 KiB tmpfs when this process may mount one (as root),
// with 32 KiB taken by a filler file that freeSpace() removes; otherwise a folder whose stream
// file for `streamId` is /dev/full, on which every write fails with ENOSPC.
class SmallDisk {
public:
    explicit SmallDisk(const QString& streamId = QStringLiteral("stream-1"));
    ~SmallDisk();
    bool ready() const { return ready_; }
    bool isTmpfs() const { return tmpfs_; }
    QString path() const { return root_; }
    void freeSpace();

private:
    QTemporaryDir dir_;
    QString root_;
    bool ready_ = false;
    bool tmpfs_ = false;
};

// A development service and a REST client for it. The client's token provider gives `token`; its
// refresh handler installs `refreshedToken` (and counts the refreshes).
class UploadService {
public:
    UploadService();
    dev::DevService& service() { return dev.service(); }
    dev::RecordingStreams& streams() { return *module; }

    dev::DevServiceTestHarness dev;
    dev::RecordingStreams* module = nullptr;
    std::unique_ptr<APIClient> api;
    std::optional<QString> token = QStringLiteral("token-1");
    QString refreshedToken = QStringLiteral("token-1");
    int refreshes = 0;
};

// While it lives, moves `clock` forward by `step` each time the event loop has had a few
// milliseconds to itself, until `limit` of clock time has passed (then exhausted() holds).
class ClockTicker {
public:
    ClockTicker(ManualClock& clock, std::chrono::milliseconds step, std::chrono::milliseconds limit);
    ~ClockTicker();
    bool exhausted() const { return advanced_ >= limit_; }

private:
    std::unique_ptr<QTimer> timer_;
    std::chrono::milliseconds advanced_{0};
    std::chrono::milliseconds limit_;
};

// Runs `task` to completion with a ClockTicker, so that retries, drains and polls run without
// waiting in real time; DeadlineExceeded when `limit` of clock time passes first.
template <typename T>
T drive(ManualClock& clock, QCoro::Task<T> task, std::chrono::milliseconds step = std::chrono::milliseconds(100),
        std::chrono::milliseconds limit = std::chrono::minutes(30)) {
    ClockTicker ticker(clock, step, limit);
    // The real-time bound only guards against a stuck loop; the clock limit is what counts.
    return runTask(std::move(task), std::chrono::minutes(5));
}

void drive(ManualClock& clock, QCoro::Task<void> task, std::chrono::milliseconds step = std::chrono::milliseconds(100),
           std::chrono::milliseconds limit = std::chrono::minutes(30));

// Moves `clock` forward until `done()` holds (false when `limit` of clock time passed first).
bool driveUntil(ManualClock& clock, const std::function<bool()>& done,
                std::chrono::milliseconds step = std::chrono::milliseconds(100),
                std::chrono::milliseconds limit = std::chrono::minutes(10));

} // namespace pemmo::test
