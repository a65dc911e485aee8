#include "capture/VideoFrameConverter.h"

#include <algorithm>

#include "capture/VideoMedia.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace pemmo {

VideoFrameConverter::VideoFrameConverter(int width, int height) : pool_(width, height) {}

VideoFrameConverter::~VideoFrameConverter() {
    if (scaler_) videoMedia()->freeScaler(scaler_);
}

VideoFrameRef VideoFrameConverter::convert(const uchar* bgrx, int sourceWidth, int sourceHeight, int stride) {
    if (!bgrx || sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
    const int outW = pool_.width();
    const int outH = pool_.height();
    // Scaled to fit, aspect kept; even sizes and offsets so the chroma plane lines up.
    int fitW = outW;
    int fitH = int(qint64(sourceHeight) * outW / sourceWidth);
    if (fitH > outH) {
        fitH = outH;
        fitW = int(qint64(sourceWidth) * outH / sourceHeight);
    }
    fitW = std::max(2, fitW & ~1);
    fitH = std::max(2, fitH & ~1);
    const int x0 = ((outW - fitW) / 2) & ~1;
    const int y0 = ((outH - fitH) / 2) & ~1;

    VideoMedia* media = videoMedia();
    if (!media) return nullptr;
    if (!scaler_ || sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_) {
        if (scaler_) media->freeScaler(scaler_);
        scaler_ = media->newScaler(sourceWidth, sourceHeight, fitW, fitH);
        if (!scaler_) return nullptr;
        sourceWidth_ = sourceWidth;
        sourceHeight_ = sourceHeight;
    }
    VideoFrameRef frame = pool_.take();
    if (!frame) return nullptr;
    if (fitW != outW || fitH != outH) VideoFramePool::fillBlack(*frame);
    uchar* const planes[2] = {frame->data[0] + size_t(y0) * frame->linesize[0] + x0,
                              frame->data[1] + size_t(y0 / 2) * frame->linesize[1] + x0};
    const int strides[2] = {frame->linesize[0], frame->linesize[1]};
    if (!media->scale(scaler_, bgrx, stride, sourceHeight, planes, strides)) return nullptr;
    return frame;
}

} // namespace pemmo
