#include "capture/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Log.h"

namespace pemmo {

void Resampler::SoxrDeleter::operator()(soxr* p) const { soxr_delete(p); }

Resampler::Resampler(const PCMFormat& outputFormat) : outputFormat_(outputFormat) {
    // The converter writes one channel of 16-bit samples; that is the only output this program uses.
    Q_ASSERT(outputFormat.channels == 1 && outputFormat.sampleType == PCMFormat::SampleType::Int16);
}

Resampler::~Resampler() = default;

void Resampler::reset() {
    if (converter_) soxr_clear(converter_.get());
}

bool Resampler::rebuild(const PCMFormat& format) {
    converter_.reset();
    inputFormat_.reset();
    const bool valid = format.sampleRate > 0 && std::isfinite(format.sampleRate) && format.channels > 0 &&
                       (format.interleaved || format.channels <= PCMBufferView::kMaxPlanes);
    if (!valid) return false;
    if (format.sampleRate == outputFormat_.sampleRate) {
        // Nothing to convert but the sample type: no filter, so nothing held back either.
        inputFormat_ = format;
        ++convertersBuilt_;
        return true;
    }

    // Rounded and clipped to 16 bits without dither: the signal is speech going to a 24 kbit/s
    // codec, and identical input gives identical output.
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t created = soxr_create(format.sampleRate, outputFormat_.sampleRate, 1, &error, &io, &quality, &runtime);
    if (error || !created) {
        if (created) soxr_delete(created);
        pemmoWarning(logCapture) << "Resampler: cannot convert from" << format.sampleRate << "Hz," << format.channels
                              << "channels:" << Public(error ? error : "no converter");
        return false;
    }
    converter_.reset(created);
    inputFormat_ = format;
    ++convertersBuilt_;
    return true;
}

namespace {

template <typename T>
inline float toFloat(T v) {
    if constexpr (std::is_same_v<T, float>) return v;
    else if constexpr (std::is_same_v<T, double>) return float(v);
    else if constexpr (std::is_same_v<T, qint16>) return float(v) * (1.0f / 32768.0f);
    else return float(double(v) * (1.0 / 2147483648.0));
}

// The mean of the channels of each frame.
template <typename T>
void mixToMono(const PCMBufferView& in, float* out) {
    const qint64 n = in.frameLength;
    const int c = in.format.channels;
    if (in.format.interleaved) {
        const T* src = static_cast<const T*>(in.planes[0]);
        if (c == 1) {
            for (qint64 j = 0; j < n; ++j) out[j] = toFloat(src[j]);
        } else if (c == 2) {
            for (qint64 j = 0; j < n; ++j) out[j] = (toFloat(src[2 * j]) + toFloat(src[2 * j + 1])) * 0.5f;
        } else {
            const float scale = 1.0f / float(c);
            for (qint64 j = 0; j < n; ++j) {
                float sum = 0;
                for (int k = 0; k < c; ++k) sum += toFloat(src[j * c + k]);
                out[j] = sum * scale;
            }
        }
        return;
    }
    const float scale = 1.0f / float(c);
    const T* first = static_cast<const T*>(in.planes[0]);
    for (qint64 j = 0; j < n; ++j) out[j] = toFloat(first[j]);
    for (int k = 1; k < c; ++k) {
        const T* src = static_cast<const T*>(in.planes[size_t(k)]);
        for (qint64 j = 0; j < n; ++j) out[j] += toFloat(src[j]);
    }
    if (c > 1) {
        for (qint64 j = 0; j < n; ++j) out[j] *= scale;
    }
}

} // namespace

const float* Resampler::downmix(const PCMBufferView& buffer) {
    const PCMFormat& f = buffer.format;
    if (f.channels == 1 && f.sampleType == PCMFormat::SampleType::Float32) {
        return static_cast<const float*>(buffer.planes[0]);
    }
    if (mono_.size() < size_t(buffer.frameLength)) mono_.resize(size_t(buffer.frameLength));
    switch (f.sampleType) {
    case PCMFormat::SampleType::Float32: mixToMono<float>(buffer, mono_.data()); break;
    case PCMFormat::SampleType::Float64: mixToMono<double>(buffer, mono_.data()); break;
    case PCMFormat::SampleType::Int16: mixToMono<qint16>(buffer, mono_.data()); break;
    case PCMFormat::SampleType::Int32: mixToMono<qint32>(buffer, mono_.data()); break;
    }
    return mono_.data();
}

std::span<const qint16> Resampler::convert(const PCMBufferView& buffer) {
    if (buffer.frameLength <= 0) return {};

    if (!(inputFormat_ == buffer.format)) {
        if (!rebuild(buffer.format)) return {};
    }
    const int planes = buffer.format.interleaved ? 1 : buffer.format.channels;
    for (int p = 0; p < planes; ++p) {
        if (!buffer.planes[size_t(p)]) return {};
    }

    if (!converter_) {
        // The input is already at the output rate.
        const float* mono = downmix(buffer);
        if (output_.size() < size_t(buffer.frameLength)) output_.resize(size_t(buffer.frameLength));
        for (qint64 i = 0; i < buffer.frameLength; ++i) {
            const float scaled = std::nearbyint(mono[i] * 32768.0f);
            output_[size_t(i)] = std::isnan(scaled) ? 0 : qint16(std::clamp(scaled, -32768.0f, 32767.0f));
        }
        return {output_.data(), size_t(buffer.frameLength)};
    }

    const double capacity =
        std::floor(double(buffer.frameLength) * (outputFormat_.sampleRate / buffer.format.sampleRate)) + 64.0;
    if (!std::isfinite(capacity) || capacity > double(std::numeric_limits<quint32>::max())) return {};
    if (output_.size() < size_t(capacity)) output_.resize(size_t(capacity));

    // Without an `idone` pointer soxr takes the whole buffer; what does not fit the output yet
    // stays in its own queue and comes out with the next buffers.
    const float* input = downmix(buffer);
    size_t produced = 0;
    const soxr_error_t error = soxr_process(converter_.get(), input, size_t(buffer.frameLength), nullptr,
                                            output_.data(), size_t(capacity), &produced);
    if (error) {
        pemmoWarning(logCapture) << "Resampler: conversion failed:" << Public(error);
        return {};
    }
    return {output_.data(), produced};
}

void deliverLaneSamples(Resampler& resampler, const float* frames, std::size_t count, double rate, int channels,
                        const std::function<void(std::span<const qint16>)>& onSamples,
                        const std::function<void(float)>& onLevel) {
    const PCMFormat input{rate, channels, PCMFormat::SampleType::Float32, true};
    const auto samples = resampler.convert(PCMBufferView::interleaved(input, frames, qint64(count)));
    if (samples.empty()) return;
    if (onSamples) onSamples(samples);
    if (onLevel) onLevel(rmsLevel(samples));
}

} // namespace pemmo
