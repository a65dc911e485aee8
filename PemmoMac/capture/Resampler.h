#pragma once
// Converts the buffers of one capture lane to the capture PCM format (16 kHz, mono, Int16).
//
// One resampler per lane source, used only on that lane's queue (it has no lock). It keeps its
// filter state from one buffer to the next, so consecutive buffers join without gaps or clicks;
// it is rebuilt, dropping that state, only when the input format changes. Channels are mixed down
// to one (their mean), the rate is converted by libsoxr, and the result is rounded and clipped
// to 16 bits.
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "capture/CaptureFormat.h"

struct soxr;

namespace pemmo {

class Resampler {
public:
    explicit Resampler(const PCMFormat& outputFormat = capturePCMFormat());
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts one buffer. The result views memory of the resampler and stays valid until the
    // next convert or reset; empty means there is nothing to deliver for this buffer (no frames,
    // a format the converter cannot take, or output still held back by the filter). Never throws.
    std::span<const qint16> convert(const PCMBufferView& buffer);

    // Drops the filter history of the current converter; the input format stays.
    void reset();

    // The input format the current converter was built for; absent before the first buffer and
    // after a format could not be converted.
    const std::optional<PCMFormat>& inputFormat() const { return inputFormat_; }
    const PCMFormat& outputFormat() const { return outputFormat_; }
    // How many converters were built so far (a new one per change of input format).
    int convertersBuilt() const { return convertersBuilt_; }

private:
    bool rebuild(const PCMFormat& format);
    const float* downmix(const PCMBufferView& buffer);

    struct SoxrDeleter {
        void operator()(soxr* p) const;
    };
    std::unique_ptr<soxr, SoxrDeleter> converter_;
    std::optional<PCMFormat> inputFormat_;
    PCMFormat outputFormat_;
    int convertersBuilt_ = 0;
    std::vector<float> mono_;     // the downmixed input of the current buffer
    std::vector<qint16> output_;  // the converted samples handed back
};

// One buffer of a lane's interleaved float frames, converted and handed on: the samples to
// `onSamples`, then their level to `onLevel`. Nothing is handed on while the filter holds the
// output back. Runs on the lane's queue, like the resampler.
void deliverLaneSamples(Resampler& resampler, const float* frames, std::size_t count, double rate, int channels,
                        const std::function<void(std::span<const qint16>)>& onSamples,
                        const std::function<void(float)>& onLevel);

} // namespace pemmo
