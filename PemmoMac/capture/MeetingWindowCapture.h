#pragma once
// The frame source of the meeting video. For one recording it keeps looking for the meeting window
// (MeetingWindowPicker), films that one window at up to 12 frames a second into NV12 frames of the
// given size, follows the meeting when its window changes or is replaced, and hands each accepted
// frame to onFrame with its arrival host time (videoHostTimeNow).
//
// Frames of a meeting application's window are handed on at once. A browser window counts only
// while its title keeps naming a meeting: its frames are held back (at most 24) and handed on
// only once a check begun at least 50 ms after their arrival still finds the window on screen
// with a meeting title; when a check fails they are dropped.
//
// start() and stop() are called on the main thread; onStatus is called there too. onFrame is
// called on the frames queue ("app.pemmo.mac.video.frames"), one frame at a time, in order.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "capture/MeetingWindowPicker.h"
#include "capture/VideoFrame.h"
#include "records/MeetingLink.h"
#include "platform/Async.h"
#include "platform/Failure.h"

namespace pemmo {

class SerialQueue;
class VideoFrameConverter;
class WindowVideoGrabber;

class MeetingWindowCapture : public QObject {
    Q_OBJECT
public:
    class Status {
    public:
        enum class Kind { idle, searching, capturing, failed };

        static Status idle() { return Status(Kind::idle); }
        static Status searching() { return Status(Kind::searching); }
        // An empty title counts as none.
        static Status capturing(const QString& title);
        static Status failed(QString message) { return Status(Kind::failed, std::nullopt, std::move(message)); }

        Kind kind() const { return kind_; }
        const std::optional<QString>& title() const { return title_; }
        const QString& message() const { return message_; }
        bool operator==(const Status&) const = default;

    private:
        explicit Status(Kind kind, std::optional<QString> title = std::nullopt, QString message = {})
            : kind_(kind), title_(std::move(title)), message_(std::move(message)) {}
        Kind kind_;
        std::optional<QString> title_;
        QString message_;
    };

    // What the follow loop reads of the desktop; the real desktop (ShareableContent, xcb) when
    // left empty, test doubles otherwise.
    struct WindowFacts {
        QString title;
        bool onScreen = false;
    };
    struct Desktop {
        // The on-screen windows, front to back.
        std::function<std::expected<std::vector<MeetingWindowPicker::Window>, PlatformError>()> windows;
        // One window's title and on-screen state; none when it is gone.
        std::function<std::optional<WindowFacts>(quint32)> lookUp;
        QString ownBundleId;
        std::chrono::milliseconds tick{250};
    };

    using FrameHandler = std::function<void(const VideoFrameRef&, double)>;
    using StatusHandler = std::function<void(const Status&)>;

    // Frames of `width` × `height`, of the real desktop.
    MeetingWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height, QObject* parent = nullptr);
    // The same with parts of the desktop replaced (tests).
    MeetingWindowCapture(std::optional<MeetingLink::Platform> platform, int width, int height, Desktop desktop,
                         QObject* parent = nullptr);
    // Ends a running stream at once (without statuses).
    ~MeetingWindowCapture() override;

    // Set before start().
    FrameHandler onFrame;
    StatusHandler onStatus;

    // Publishes searching and starts a new follow loop (a running stream is kept while the same
    // window stays the pick).
    void start();
    // Ends the follow loop and the stream, then publishes idle.
    QCoro::Task<void> stop();

    // The window being filmed.
    std::optional<MeetingWindowPicker::Pick> current() const;

    // The frames of a browser window waiting for the check that its title still names a meeting:
    // at most kMax, oldest first. Used on the frames queue only.
    class HeldFrames {
    public:
        static constexpr int kMax = 24;
        // A check must begin at least this long after a frame arrived to release it.
        static constexpr double kConfirmDelay = 0.05;

        struct Held {
            VideoFrameRef frame;
            double host = 0;
        };
        // Holds a frame; past kMax the oldest goes.
        void hold(VideoFrameRef frame, double host);
        // Takes out, oldest first, the frames that arrived at or before `checkStart` − kConfirmDelay.
        std::vector<Held> release(double checkStart);
        void clear() { held_.clear(); }
        size_t size() const { return held_.size(); }

    private:
        std::vector<Held> held_;
    };

private:
    QCoro::Task<void> followLoop(quint64 generation, CancellationToken token);
    QCoro::Task<void> refresh(quint64 generation);
    QCoro::Task<void> confirmBrowserWindow(quint64 generation);
    QCoro::Task<void> tearDown();
    // Points the grabber at the window on the frames queue: why it failed, and the attach's
    // serial number.
    QCoro::Task<std::pair<std::optional<PlatformError>, quint64>> attach(quint32 windowId);
    // Lets go of the window of attach `serial` unless a later attach took the grabber since.
    QCoro::Task<void> detachStale(quint64 serial);
    void publish(Status status);
    bool isGeneration(quint64 generation) const;
    // Frames queue only.
    void frameArrived(const VideoFrameRef& frame, double host);
    void releaseHeld(double uptime);
    void dropHeld();
    void streamEnded(const PlatformError& error);

    std::optional<MeetingLink::Platform> platform_;
    int width_;
    int height_;
    Desktop desktop_;

    mutable std::mutex lock_;
    // The window being grabbed, while one is.
    std::optional<MeetingWindowPicker::Pick> current_;
    quint64 generation_ = 0;
    CancellationToken loopToken_;

    // Frames queue only. The held frames are the converter's own (pooled), never the X server's
    // memory, so holding them needs no copy.
    HeldFrames held_;
    std::unique_ptr<VideoFrameConverter> converter_;
    std::unique_ptr<WindowVideoGrabber> grabber_;
    quint64 attachSerial_ = 0;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace pemmo
