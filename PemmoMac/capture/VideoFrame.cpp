#include "capture/VideoFrame.h"

#include <algorithm>
#include <cstring>

#include "capture/VideoMedia.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace pemmo {

// The unused frames of a pool. Frames still in use hold it weakly: a frame that outlives its pool
// is simply freed.
struct VideoFramePool::Shelf {
    std::mutex mutex;
    std::vector<AVFrame*> frames;
    int spare = 8;

    ~Shelf() {
        // A frame on the shelf was made by the media module, which is loaded for good.
        for (AVFrame* frame : frames) videoMedia()->freeFrame(frame);
    }
};

VideoFramePool::VideoFramePool(int width, int height, int spare)
    : width_((std::max(width, 2) + 1) & ~1), height_((std::max(height, 2) + 1) & ~1), shelf_(std::make_shared<Shelf>()) {
    shelf_->spare = spare;
}

VideoFramePool::~VideoFramePool() = default;

VideoFrameRef VideoFramePool::take() {
    AVFrame* frame = nullptr;
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->frames.empty()) {
            frame = shelf_->frames.back();
            shelf_->frames.pop_back();
        }
    }
    if (!frame) {
        VideoMedia* media = videoMedia();
        if (!media) return nullptr;
        frame = media->newFrame(width_, height_);
        if (!frame) return nullptr;
    }
    // Whatever an encoder left on the frame last time is not this picture's.
    frame->pts = 0;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 29, 100)
    frame->flags &= ~AV_FRAME_FLAG_KEY; // FFmpeg 6.1 moved the key-frame mark into the flags
#else
    frame->key_frame = 0;
#endif
    std::weak_ptr<Shelf> weakShelf = shelf_;
    return VideoFrameRef(frame, [weakShelf](AVFrame* f) {
        if (auto shelf = weakShelf.lock()) {
            std::lock_guard lock(shelf->mutex);
            if (int(shelf->frames.size()) < shelf->spare) {
                shelf->frames.push_back(f);
                return;
            }
        }
        videoMedia()->freeFrame(f);
    });
}

VideoFrameRef VideoFramePool::takeBlack() {
    VideoFrameRef frame = take();
    if (frame) fillBlack(*frame);
    return frame;
}

void VideoFramePool::fillBlack(AVFrame& frame) {
    if (frame.data[0]) std::memset(frame.data[0], 16, size_t(frame.linesize[0]) * size_t(frame.height));
    if (frame.data[1]) std::memset(frame.data[1], 128, size_t(frame.linesize[1]) * size_t((frame.height + 1) / 2));
}

} // namespace pemmo
