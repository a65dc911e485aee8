#include "capture/MeetingWindowCapture.h"

#include <QPointer>
#include <algorithm>

#include "capture/VideoFrameConverter.h"
#include "capture/VideoTimeline.h"
#include "capture/VideoWork.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/x11/ShareableContent.h"
#include "platform/x11/WindowVideoGrabber.h"

namespace pemmo {

namespace {

// At most this many pictures a second reach the consumer.
constexpr int kCaptureFramesPerSecond = 12;
// Full searches run on every eighth tick of the follow loop.
constexpr int kCaptureSearchEvery = 8;

MeetingWindowCapture::Desktop captureRealDesktop(MeetingWindowCapture::Desktop desktop) {
    if (!desktop.windows) {
        desktop.windows = [] { return MeetingWindowPicker::currentWindows(); };
    }
    if (!desktop.lookUp) {
        desktop.lookUp = [](quint32 id) -> std::optional<MeetingWindowCapture::WindowFacts> {
            auto state = ShareableContent::windowState(id);
            if (!state) return std::nullopt;
            return MeetingWindowCapture::WindowFacts{state->title, state->isOnScreen};
        };
    }
    if (desktop.ownBundleId.isEmpty()) desktop.ownBundleId = MeetingWindowPicker::ownBundleId();
    return desktop;
}

// The result of an attempt to film a window, carried back from the frames queue.
struct CaptureAttach {
    std::optional<PlatformError> error;
    quint64 serial = 0;
};

} // namespace

MeetingWindowCapture::Status MeetingWindowCapture::Status::capturing(const QString& title) {
    return Status(Kind::capturing, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

MeetingWindowCapture::MeetingWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height,
                                           QObject* parent)
    : MeetingWindowCapture(platform, width, height, Desktop(), parent) {}

MeetingWindowCapture::MeetingWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height,
                                           Desktop desktop, QObject* parent)
    : QObject(parent), platform_(platform), width_(width), height_(height), desktop_(captureRealDesktop(std::move(desktop))),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.video.frames"))) {}

MeetingWindowCapture::~MeetingWindowCapture() {
    loopToken_.cancel();
    // The grabber lives on the frames queue: it goes there, before the queue stops.
    queue_->sync([this] {
        grabber_.reset();
        held_.clear();
        converter_.reset();
    });
    queue_.reset();
}

std::optional<MeetingWindowPicker::Pick> MeetingWindowCapture::current() const {
    std::lock_guard lock(lock_);
    return current_;
}

bool MeetingWindowCapture::isGeneration(quint64 generation) const {
    std::lock_guard lock(lock_);
    return generation_ == generation;
}

void MeetingWindowCapture::publish(Status status) {
    QPointer<MeetingWindowCapture> self(this);
    postToMain([self, status = std::move(status)] {
        if (self && self->onStatus) self->onStatus(status);
    });
}

void MeetingWindowCapture::start() {
    quint64 generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = ++generation_;
    }
    loopToken_.cancel();
    loopToken_ = CancellationToken();
    publish(Status::searching());
    spawn(this, followLoop(generation, loopToken_), "video window follow loop");
}

QCoro::Task<void> MeetingWindowCapture::stop() {
    auto guard = guardOf(this);
    {
        std::lock_guard lock(lock_);
        ++generation_;
    }
    loopToken_.cancel();
    co_await tearDown();
    if (!guard) co_return;
    publish(Status::idle());
}

QCoro::Task<void> MeetingWindowCapture::followLoop(quint64 generation, CancellationToken token) {
    auto guard = guardOf(this);
    for (int tick = 0;; ++tick) {
        if (token.isCancelled() || !guard || !isGeneration(generation)) co_return;
        if (tick % kCaptureSearchEvery == 0) {
            co_await refresh(generation);
        } else {
            const auto pick = current();
            if (pick && pick->kind == MeetingWindowPicker::Kind::browser) co_await confirmBrowserWindow(generation);
        }
        if (token.isCancelled() || !guard) co_return;
        co_await Clock::system().sleep(desktop_.tick, token);
    }
}

QCoro::Task<void> MeetingWindowCapture::refresh(quint64 generation) {
    auto guard = guardOf(this);
    const double searchStart = videoHostTimeNow();
    using Listing = std::expected<std::vector<MeetingWindowPicker::Window>, PlatformError>;
    std::function<Listing()> list = desktop_.windows;
    const Listing windows = co_await videoWork<Listing>(videoWorkInPool(), std::move(list));
    if (!guard || !isGeneration(generation)) co_return;
    if (!windows) {
        co_await tearDown();
        if (!guard || !isGeneration(generation)) co_return;
        pemmoWarning(logScreen) << "video window capture failed:" << Public(windows.error().localizedDescription());
        publish(Status::failed(windows.error().localizedDescription()));
        co_return;
    }
    const auto pick = MeetingWindowPicker::pick(*windows, platform_, desktop_.ownBundleId);
    if (!pick) {
        bool streaming = false;
        {
            std::lock_guard lock(lock_);
            streaming = current_.has_value();
        }
        if (streaming) {
            co_await tearDown();
            if (!guard || !isGeneration(generation)) co_return;
        }
        publish(Status::searching());
        co_return;
    }
    {
        std::lock_guard lock(lock_);
        if (current_ && current_->window.id == pick->window.id) {
            // The same window: keep filming; its title and frame may have changed.
            current_ = pick;
            if (pick->kind == MeetingWindowPicker::Kind::browser)
                queue_->async([this, searchStart] { releaseHeld(searchStart); });
            co_return;
        }
    }
    queue_->async([this] { dropHeld(); });
    const auto [error, serial] = co_await attach(pick->window.id);
    if (!guard) co_return;
    if (!isGeneration(generation)) {
        // Stopped or restarted meanwhile: the window just attached is not ours to keep.
        if (!error) co_await detachStale(serial);
        co_return;
    }
    if (error) {
        co_await tearDown();
        if (!guard || !isGeneration(generation)) co_return;
        pemmoWarning(logScreen) << "video window capture failed:" << Public(error->localizedDescription());
        publish(Status::failed(error->localizedDescription()));
        co_return;
    }
    {
        std::lock_guard lock(lock_);
        current_ = pick;
    }
    pemmoInfo(logScreen) << "Video follows window" << pick->window.id
                         << Public(QString::fromLatin1(pick->kind == MeetingWindowPicker::Kind::browser ? "(browser)" : "(app)"));
    publish(Status::capturing(pick->window.title));
}

QCoro::Task<void> MeetingWindowCapture::confirmBrowserWindow(quint64 generation) {
    auto guard = guardOf(this);
    const auto pick = current();
    if (!pick || pick->kind != MeetingWindowPicker::Kind::browser) co_return;
    const double checkStart = videoHostTimeNow();
    std::function<std::optional<WindowFacts>()> look = [lookUp = desktop_.lookUp, id = pick->window.id] { return lookUp(id); };
    const std::optional<WindowFacts> facts = co_await videoWork<std::optional<WindowFacts>>(videoWorkInPool(), std::move(look));
    if (!guard || !isGeneration(generation)) co_return;
    if (facts && facts->onScreen && MeetingWindowPicker::meetingTitlePattern().match(facts->title).hasMatch()) {
        queue_->async([this, checkStart] { releaseHeld(checkStart); });
        co_return;
    }
    // The tab no longer names a meeting, or its window left the screen: what it showed is not
    // the meeting's.
    co_await tearDown();
    if (!guard || !isGeneration(generation)) co_return;
    publish(Status::searching());
}

QCoro::Task<std::pair<std::optional<PlatformError>, quint64>> MeetingWindowCapture::attach(quint32 windowId) {
    std::function<CaptureAttach()> work = [this, windowId] {
        CaptureAttach result;
        result.serial = ++attachSerial_;
        if (!converter_) converter_ = std::make_unique<VideoFrameConverter>(width_, height_);
        if (!grabber_) {
            grabber_ = std::make_unique<WindowVideoGrabber>(*queue_, kCaptureFramesPerSecond);
            grabber_->onImage = [this](const WindowVideoGrabber::Image& image) {
                // The arrival time, before the conversion's own cost.
                const double host = videoHostTimeNow();
                if (VideoFrameRef frame = converter_->convert(image.pixels, image.width, image.height, image.stride))
                    frameArrived(frame, host);
            };
            grabber_->onEnded = [this](const PlatformError& error) { streamEnded(error); };
        }
        auto attached = grabber_->attach(windowId);
        if (!attached) result.error = attached.error();
        return result;
    };
    const CaptureAttach result = co_await videoWork<CaptureAttach>(videoWorkOnQueue(*queue_), std::move(work));
    co_return std::make_pair(result.error, result.serial);
}

QCoro::Task<void> MeetingWindowCapture::detachStale(quint64 serial) {
    std::function<bool()> work = [this, serial] {
        if (serial == attachSerial_ && grabber_) grabber_->detach();
        return true;
    };
    co_await videoWork<bool>(videoWorkOnQueue(*queue_), std::move(work));
}

QCoro::Task<void> MeetingWindowCapture::tearDown() {
    {
        std::lock_guard lock(lock_);
        current_.reset();
    }
    std::function<bool()> work = [this] {
        dropHeld();
        if (grabber_) grabber_->detach();
        return true;
    };
    co_await videoWork<bool>(videoWorkOnQueue(*queue_), std::move(work));
}

void MeetingWindowCapture::frameArrived(const VideoFrameRef& frame, double host) {
    std::optional<MeetingWindowPicker::Kind> kind;
    {
        std::lock_guard lock(lock_);
        if (!current_) return;
        kind = current_->kind;
    }
    if (kind == MeetingWindowPicker::Kind::browser) {
        held_.hold(frame, host);
        return;
    }
    if (onFrame) onFrame(frame, host);
}

void MeetingWindowCapture::releaseHeld(double uptime) {
    for (const HeldFrames::Held& h : held_.release(uptime))
        if (onFrame) onFrame(h.frame, h.host);
}

void MeetingWindowCapture::HeldFrames::hold(VideoFrameRef frame, double host) {
    held_.push_back(Held{std::move(frame), host});
    if (held_.size() > size_t(kMax)) held_.erase(held_.begin(), held_.end() - kMax);
}

std::vector<MeetingWindowCapture::HeldFrames::Held> MeetingWindowCapture::HeldFrames::release(double checkStart) {
    const auto newer =
        std::find_if(held_.begin(), held_.end(), [checkStart](const Held& h) { return h.host > checkStart - kConfirmDelay; });
    std::vector<Held> ready(std::make_move_iterator(held_.begin()), std::make_move_iterator(newer));
    held_.erase(held_.begin(), newer);
    return ready;
}

void MeetingWindowCapture::dropHeld() {
    held_.clear();
}

void MeetingWindowCapture::streamEnded(const PlatformError& error) {
    {
        std::lock_guard lock(lock_);
        if (!current_) return;
        current_.reset();
    }
    dropHeld();
    pemmoInfo(logScreen) << "video window stream ended (" << Public(error.localizedDescription()) << "); searching";
    publish(Status::searching());
}

} // namespace pemmo
