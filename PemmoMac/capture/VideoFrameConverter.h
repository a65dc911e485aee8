#pragma once
// Turns a window's BGRX pixels (as the X server gives them) into an NV12 video-range frame of the
// video's size: the window scaled to fit with its aspect kept, centred between black bars.
// One converter per frames queue; not thread-safe.
#include <QtGlobal>
#include <memory>

#include "capture/VideoFrame.h"

struct SwsContext;

namespace pemmo {

class VideoFrameConverter {
public:
    VideoFrameConverter(int width, int height);
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // One picture of `sourceWidth` × `sourceHeight` pixels, `stride` bytes a row; null when the
    // source is empty or no frame can be had.
    VideoFrameRef convert(const uchar* bgrx, int sourceWidth, int sourceHeight, int stride);

private:
    VideoFramePool pool_;
    SwsContext* scaler_ = nullptr;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
};

} // namespace pemmo
