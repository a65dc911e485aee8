#pragma once
// Fixtures of the meeting-video upload tests: a clock the job's own thread can use, spools in a
// temporary root, and a development service with a REST client and the storage session.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>

#include "capture/APIVideoTransport.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadJob.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/RecordingVideo.h"
#include "foundation/APIClient.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

// A manual clock seen from any thread: reads and sleeps hop to the main thread, where the test
// moves the underlying clock.
class CrossThreadClock final : public Clock {
public:
    explicit CrossThreadClock(ManualClock& clock) : clock_(clock) {}
    QDateTime now() const override;
    std::chrono::milliseconds monotonic() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override;

private:
    ManualClock& clock_;
};

bool writeWhole(const QString& path, const QByteArray& bytes);

// A development service whose video module cuts small parts (minimum 1 KiB, 4 KiB by default), an
// access token it honours, a REST client for it and the transport the jobs use.
class VideoService {
public:
    VideoService();
    dev::DevService& service() { return dev.service(); }
    dev::RecordingVideo& video() { return *module; }
    // Requests received on a route of the video module.
    int count(const QString& method, const QString& pattern) { return service().requestCount(method, pattern); }

    dev::DevServiceTestHarness dev;
    dev::RecordingVideo* module = nullptr;
    std::optional<QString> token;
    int refreshes = 0;
    std::unique_ptr<APIClient> api;
    std::shared_ptr<APIVideoTransport> transport;
};

// A spool under a temporary root, a manual clock and a way to run jobs on them.
class VideoJobFixture {
public:
    VideoJobFixture();

    // A manifest for event "event-1" made now.
    VideoManifest manifest(VideoManifest::Stage stage) const;
    // A spool holding `bytes` as "capture.mp4" (stages before ready) or "upload.mp4" (ready).
    std::shared_ptr<VideoSpool> spool(const QByteArray& bytes, VideoManifest::Stage stage = VideoManifest::Stage::Captured,
                                      const std::function<void(VideoManifest&)>& adjust = {});
    // Production tuning on the manual clock with a prepare that copies the file.
    VideoUploadJob::Tuning tuning();
    std::shared_ptr<VideoUploadJob> job(std::shared_ptr<VideoSpool> spool);
    // Starts the job and runs the event loop, moving the clock to each pending sleep's deadline,
    // until the job has its outcome.
    VideoUploadJob::Outcome run(const std::shared_ptr<VideoUploadJob>& job);
    // The same for a handle already started.
    VideoUploadJob::Outcome finish(const std::shared_ptr<VideoUploadJob::Handle>& handle);

    QTemporaryDir root;
    ManualClock manual;
    CrossThreadClock clock{manual};
    VideoService svc;
};

} // namespace pemmo::test

namespace pemmo {
// Readable outcomes in test failures.
void PrintTo(const VideoUploadJob::Outcome& outcome, std::ostream* os);
} // namespace pemmo
