#pragma once
// The pictures of the meeting video: NV12 (bi-planar 4:2:0 Y'CbCr, video range) frames of one
// fixed size, shared by reference between the window capture, the frames it holds back from a
// browser window and the file writer. A frame is not changed once handed on; when its last reference goes it
// returns to the pool it came from.
#include <QtGlobal>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;

namespace pemmo {

using VideoFrameRef = std::shared_ptr<AVFrame>;

class VideoFramePool {
public:
    // Frames of `width` × `height` (both made even). At most `spare` unused frames are kept.
    VideoFramePool(int width, int height, int spare = 8);
    ~VideoFramePool();
    VideoFramePool(const VideoFramePool&) = delete;
    VideoFramePool& operator=(const VideoFramePool&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // A frame whose content is undefined; null when memory runs out. Thread-safe.
    VideoFrameRef take();
    // A frame filled with video-range black (luma 16, chroma 128).
    VideoFrameRef takeBlack();

    // Fills a whole NV12 frame with video-range black.
    static void fillBlack(AVFrame& frame);

private:
    struct Shelf;
    int width_;
    int height_;
    std::shared_ptr<Shelf> shelf_;
};

} // namespace pemmo
