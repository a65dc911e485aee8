#include "capture/VideoFrameConverter.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pemmo {

VideoFrameConverter::VideoFrameConverter(int width, int height) : pool_(width, height) {}

VideoFrameConverter::~VideoFrameConverter() {
    sws_freeContext(scaler_);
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

    if (!scaler_ || sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_) {
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, fitW, fitH, AV_PIX_FMT_NV12,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return nullptr;
        // Full-range RGB in, video-range Y'CbCr out.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler_, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        sourceWidth_ = sourceWidth;
        sourceHeight_ = sourceHeight;
    }
    VideoFrameRef frame = pool_.take();
    if (!frame) return nullptr;
    if (fitW != outW || fitH != outH) VideoFramePool::fillBlack(*frame);
    uint8_t* dst[4] = {frame->data[0] + size_t(y0) * frame->linesize[0] + x0,
                       frame->data[1] + size_t(y0 / 2) * frame->linesize[1] + x0, nullptr, nullptr};
    const int dstStride[4] = {frame->linesize[0], frame->linesize[1], 0, 0};
    const uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler_, src, srcStride, 0, sourceHeight, dst, dstStride) <= 0) return nullptr;
    return frame;
}

} // namespace pemmo
