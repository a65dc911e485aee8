#include "capture/CaptureFormat.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pemmo {

int PCMFormat::bytesPerSample() const {
    switch (sampleType) {
    case SampleType::Float32: return 4;
    case SampleType::Float64: return 8;
    case SampleType::Int16: return 2;
    case SampleType::Int32: return 4;
    }
    return 0;
}

int PCMFormat::bytesPerFrame() const { return interleaved ? bytesPerSample() * channels : bytesPerSample(); }

const PCMFormat& capturePCMFormat() {
    static const PCMFormat format{kCaptureSampleRate, 1, PCMFormat::SampleType::Int16, true};
    return format;
}

PCMBufferView PCMBufferView::interleaved(const PCMFormat& format, const void* data, qint64 frames) {
    PCMBufferView view;
    view.format = format;
    view.format.interleaved = true;
    view.frameLength = frames;
    view.planes[0] = data;
    return view;
}

PCMBuffer::PCMBuffer(const PCMFormat& format, qint64 frameCapacity) { reset(format, frameCapacity); }

void PCMBuffer::reset(const PCMFormat& format, qint64 frameCapacity) {
    format_ = format;
    capacity_ = std::max<qint64>(frameCapacity, 0);
    length_ = 0;
    planeBytes_ = capacity_ * format.bytesPerFrame();
    const int planes = format.interleaved ? 1 : std::max(format.channels, 0);
    storage_.resize(size_t(planeBytes_ * planes));
}

void PCMBuffer::setFrameLength(qint64 frames) { length_ = std::clamp<qint64>(frames, 0, capacity_); }

std::byte* PCMBuffer::plane(int plane) { return storage_.data() + plane * planeBytes_; }
const std::byte* PCMBuffer::plane(int plane) const { return storage_.data() + plane * planeBytes_; }

std::span<float> PCMBuffer::floatChannel(int channel) {
    return {reinterpret_cast<float*>(plane(format_.interleaved ? 0 : channel)),
            size_t(format_.interleaved ? capacity_ * format_.channels : capacity_)};
}

std::span<const float> PCMBuffer::floatChannel(int channel) const {
    return {reinterpret_cast<const float*>(plane(format_.interleaved ? 0 : channel)),
            size_t(format_.interleaved ? capacity_ * format_.channels : capacity_)};
}

std::span<qint16> PCMBuffer::int16Samples(int plane) {
    return {reinterpret_cast<qint16*>(this->plane(plane)),
            size_t(format_.interleaved ? capacity_ * format_.channels : capacity_)};
}

PCMBufferView PCMBuffer::view() const {
    PCMBufferView v;
    v.format = format_;
    v.frameLength = length_;
    const int planes = format_.interleaved ? 1 : std::min(format_.channels, PCMBufferView::kMaxPlanes);
    for (int p = 0; p < planes; ++p) v.planes[size_t(p)] = plane(p);
    return v;
}

namespace {

enum class Encoding { Float32, Int16, Int24, Int32 };

std::optional<Encoding> acceptedEncoding(const CapturedStreamDescription& d) {
    if (d.isBigEndian) return std::nullopt;
    if (d.isFloat) {
        if (d.bitsPerChannel == 32) return Encoding::Float32;
        return std::nullopt;
    }
    if (!d.isSignedInteger) return std::nullopt; // unsigned integers are refused
    switch (d.bitsPerChannel) {
    case 16: return Encoding::Int16;
    case 24: return Encoding::Int24;
    case 32: return Encoding::Int32;
    default: return std::nullopt;
    }
}

template <Encoding E>
inline float decode(const std::byte* p) {
    if constexpr (E == Encoding::Float32) {
        return qFromLittleEndian<float>(p);
    } else if constexpr (E == Encoding::Int16) {
        return float(qFromLittleEndian<qint16>(p)) / 32768.0f;
    } else if constexpr (E == Encoding::Int24) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        // Little-endian, sign-extended from the top byte.
        const qint32 v = qint32((quint32(b[0]) << 8) | (quint32(b[1]) << 16) | (quint32(b[2]) << 24)) >> 8;
        return float(v) / 8388608.0f;
    } else {
        return float(double(qFromLittleEndian<qint32>(p)) / 2147483648.0);
    }
}

template <Encoding E>
void mixDown(const CapturedAudioBuffer& in, const CapturedStreamDescription& d, int bytesPerSample, float* out) {
    const qint64 n = in.frames;
    const size_t c = d.channels;
    const size_t stride = d.bytesPerFrame;
    const float scale = 1.0f / std::sqrt(float(c));
    for (qint64 j = 0; j < n; ++j) {
        float sum = 0;
        if (d.isNonInterleaved) {
            for (size_t k = 0; k < c; ++k) sum += decode<E>(in.buffers[k].data() + size_t(j) * stride);
        } else {
            const std::byte* frame = in.buffers[0].data() + size_t(j) * stride;
            for (size_t k = 0; k < c; ++k) sum += decode<E>(frame + k * size_t(bytesPerSample));
        }
        out[j] = std::clamp(sum * scale, -1.0f, 1.0f);
    }
}

} // namespace

bool monoPCMBuffer(const CapturedAudioBuffer& in, PCMBuffer& out) {
    if (!in.description) return false;
    const CapturedStreamDescription& d = *in.description;
    const qint64 n = in.frames;
    const quint32 c = d.channels;
    if (n <= 0 || c == 0 || d.encoding != CapturedStreamDescription::Encoding::LinearPCM) return false;
    if (!(d.sampleRate > 0) || !std::isfinite(d.sampleRate)) return false;
    const auto encoding = acceptedEncoding(d);
    if (!encoding) return false;

    const quint64 b = d.bitsPerChannel / 8;
    const quint64 e = d.isNonInterleaved ? b : b * c;
    if (d.bytesPerFrame < e) return false;

    const size_t expectedBuffers = d.isNonInterleaved ? c : 1;
    if (in.buffers.size() != expectedBuffers) return false;
    const quint64 needed = quint64(n - 1) * d.bytesPerFrame + e;
    for (const auto& buffer : in.buffers) {
        if (buffer.data() == nullptr || buffer.size() < needed) return false;
    }
    if (quint64(n) > std::numeric_limits<quint32>::max()) return false;

    out.reset(PCMFormat{d.sampleRate, 1, PCMFormat::SampleType::Float32, false}, n);
    out.setFrameLength(n);
    float* dst = out.floatChannel(0).data();
    switch (*encoding) {
    case Encoding::Float32: mixDown<Encoding::Float32>(in, d, int(b), dst); break;
    case Encoding::Int16: mixDown<Encoding::Int16>(in, d, int(b), dst); break;
    case Encoding::Int24: mixDown<Encoding::Int24>(in, d, int(b), dst); break;
    case Encoding::Int32: mixDown<Encoding::Int32>(in, d, int(b), dst); break;
    }
    return true;
}

std::optional<PCMBuffer> monoPCMBuffer(const CapturedAudioBuffer& input) {
    PCMBuffer out;
    if (!monoPCMBuffer(input, out)) return std::nullopt;
    return out;
}

float rmsLevel(std::span<const qint16> samples) {
    if (samples.empty()) return 0.0f;
    double sum = 0;
    for (qint16 s : samples) {
        const double v = double(s) / 32768.0;
        sum += v * v;
    }
    const double rms = std::sqrt(sum / double(samples.size()));
    const double level = (20.0 * std::log10(std::max(rms, 0.000001)) + 50.0) / 50.0;
    return float(std::clamp(level, 0.0, 1.0));
}

} // namespace pemmo
