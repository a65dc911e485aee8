#pragma once
// The meeting video's frame source on a Wayland session, where no window can be read: the screen
// or window the person shared through the portal (ScreenCast), turned into NV12 frames of the
// video's size and handed to onFrame with their arrival host time (videoHostTimeNow). It stands
// where the X11 meeting-window capture stands for the recorder: searching while the stream opens,
// capturing from its first frame, failed when the portal refused, the person cancelled or the
// stream ended mid-meeting (the recording goes on; the video keeps its last picture).
//
// Threads: made, started, stopped and destroyed on the main thread, where onStatus is called.
// onFrame runs on the stream's PipeWire thread, one frame at a time, in order, never after
// stop() or the destructor.
#include <QCoroTask>
#include <functional>
#include <memory>

#include "capture/VideoFrame.h"
#include "capture/VideoRecorder.h"

namespace pemmo {

class ScreenCast;

// Screen recording as this session allows it to screen context and the meeting video: on X11 the
// window list can be read; on Wayland a stream was allowed once through the portal (its choice is
// kept). Any thread.
bool screenCaptureGranted();

class ScreenCastVideoWindow final : public VideoRecorder::WindowCapture {
public:
    using FrameHandler = std::function<void(const VideoFrameRef&, double)>;

    ScreenCastVideoWindow(ScreenCast& cast, int width, int height, FrameHandler onFrame);
    ~ScreenCastVideoWindow() override;

    void start() override;
    QCoro::Task<void> stop() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo
