#include "capture/ScreenCastVideoWindow.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>

#include "capture/VideoFrameConverter.h"
#include "capture/VideoTimeline.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/screencast/ScreenCast.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

constexpr int kScreenCastFramesPerSecond = 12;

// What the stream's thread touches: the converter, and whether frames still go on.
struct ScreenCastFrames {
    explicit ScreenCastFrames(int width, int height) : converter(width, height) {}
    std::mutex lock;
    bool open = true;
    bool seen = false;
    VideoFrameConverter converter;
};

} // namespace

bool screenCaptureGranted() {
    if (ShareableContent::isWaylandSession()) return ScreenCast::granted();
    return ShareableContent::screenRecordingGranted();
}

struct ScreenCastVideoWindow::Impl : QObject {
    Impl(ScreenCastVideoWindow& outer, ScreenCast& cast, int width, int height, FrameHandler onFrame)
        : outer(outer), cast(cast), width(width), height(height), onFrame(std::move(onFrame)) {}

    ScreenCastVideoWindow& outer;
    ScreenCast& cast;
    int width;
    int height;
    FrameHandler onFrame;
    quint64 generation = 0;
    std::shared_ptr<ScreenCastFrames> frames;
    std::shared_ptr<ScreenCast::Lease> lease;

    void publish(Status status) {
        if (auto handler = outer.onStatus) handler(status);
    }

    // Ends the stream's frames before letting go of the lease, so none arrive after it.
    void letGo() {
        if (frames) {
            std::lock_guard guard(frames->lock);
            frames->open = false;
        }
        frames.reset();
        lease.reset();
    }

    QCoro::Task<void> open(quint64 run) {
        auto guard = guardOf(this);
        auto shared = std::make_shared<ScreenCastFrames>(width, height);
        frames = shared;
        QPointer<Impl> self(this);
        ScreenCast::ImageHandler onImage = [shared, handler = onFrame, self, run](const PipeWireStream::Image& image) {
            const double host = videoHostTimeNow();
            std::lock_guard lock(shared->lock);
            if (!shared->open) return;
            if (VideoFrameRef frame = shared->converter.convert(image.pixels, image.width, image.height, image.stride)) {
                if (handler) handler(frame, host);
                if (!std::exchange(shared->seen, true))
                    postToMain([self, run] {
                        if (self && self->generation == run) self->publish(Status::capturing);
                    });
            }
        };
        ScreenCast::EndHandler onEnded = [self, run](const PlatformError& error) {
            pemmoInfo(logScreen) << "meeting video stream ended:" << Public(error.localizedDescription());
            postToMain([self, run] {
                if (!self || self->generation != run) return;
                self->letGo();
                self->publish(Status::failed);
            });
        };
        std::shared_ptr<ScreenCast::Lease> taken;
        bool failed = false;
        try {
            taken = co_await cast.acquire(std::move(onImage), std::move(onEnded));
        } catch (const PlatformError& error) {
            pemmoInfo(logScreen) << "no meeting video stream:" << Public(error.localizedDescription());
            failed = true;
        }
        if (!guard || generation != run) {
            std::lock_guard lock(shared->lock);
            shared->open = false;
            co_return;
        }
        if (failed) {
            letGo();
            publish(Status::failed);
            co_return;
        }
        lease = std::move(taken);
    }
};

ScreenCastVideoWindow::ScreenCastVideoWindow(ScreenCast& cast, int width, int height, FrameHandler onFrame)
    : impl_(std::make_unique<Impl>(*this, cast, width, height, std::move(onFrame))) {}

ScreenCastVideoWindow::~ScreenCastVideoWindow() { impl_->letGo(); }

void ScreenCastVideoWindow::start() {
    const quint64 run = ++impl_->generation;
    impl_->letGo();
    impl_->publish(Status::searching);
    spawn(impl_.get(), impl_->open(run), "meeting video screen cast");
}

QCoro::Task<void> ScreenCastVideoWindow::stop() {
    ++impl_->generation;
    impl_->letGo();
    impl_->publish(Status::idle);
    co_return;
}

} // namespace pemmo
