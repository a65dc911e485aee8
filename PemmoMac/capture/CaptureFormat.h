#pragma once
// The capture PCM format and the small pieces that bring captured audio into it.
//
// Everything downstream of the capture lanes speaks one format: 16 kHz, mono, signed 16-bit
// samples (host order in memory, little-endian wherever they are written as bytes). The lanes
// receive whatever the audio server hands over (any rate, channel count and sample type) and
// turn it into that format with a Resampler; the mixer and the archive see only qint16 runs.
//
// Useful figures: 160 samples are 10 ms, 320 are 20 ms (one Opus packet), 2400 are 150 ms (one
// mixer chunk), 16000 are 1 s.
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace pemmo {

inline constexpr int kCaptureSampleRate = 16000;
inline constexpr int kSamplesPer10Ms = 160;
inline constexpr int kSamplesPer20Ms = 320;
inline constexpr int kSamplesPerChunk = 2400;
inline constexpr int kSamplesPerSecond = 16000;

// The layout of one run of PCM audio in memory.
struct PCMFormat {
    enum class SampleType {
        Float32, // native-endian float, nominal range -1..1
        Float64, // native-endian double, nominal range -1..1
        Int16,   // native-endian signed 16-bit
        Int32,   // native-endian signed 32-bit
    };

    double sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::Float32;
    // Interleaved: one buffer of frames, each frame `channels` samples. Otherwise one buffer per
    // channel.
    bool interleaved = true;

    bool operator==(const PCMFormat&) const = default;
    int bytesPerSample() const;
    // Bytes of one frame in one buffer: all channels when interleaved, one sample otherwise.
    int bytesPerFrame() const;
};

// The shared capture PCM format: 16000 Hz, one channel, Int16, interleaved.
const PCMFormat& capturePCMFormat();

// A read-only view of PCM audio owned elsewhere (a buffer the audio server handed over, or a
// PCMBuffer). Valid for as long as the memory it points at.
struct PCMBufferView {
    static constexpr int kMaxPlanes = 32;

    PCMFormat format;
    qint64 frameLength = 0;
    // Interleaved: planes[0] holds frameLength × channels samples. Non-interleaved: planes[c]
    // holds the frameLength samples of channel c (c < kMaxPlanes).
    std::array<const void*, kMaxPlanes> planes{};

    static PCMBufferView interleaved(const PCMFormat& format, const void* data, qint64 frames);
};

// An owning PCM buffer: a format, a capacity and the frames written so far.
class PCMBuffer {
public:
    PCMBuffer() = default;
    PCMBuffer(const PCMFormat& format, qint64 frameCapacity);

    const PCMFormat& format() const { return format_; }
    qint64 frameCapacity() const { return capacity_; }
    qint64 frameLength() const { return length_; }
    // Clamped to the capacity.
    void setFrameLength(qint64 frames);
    // Re-shapes the buffer, reusing its memory when it is large enough.
    void reset(const PCMFormat& format, qint64 frameCapacity);

    // The bytes of buffer `plane` (0 when interleaved).
    std::byte* plane(int plane = 0);
    const std::byte* plane(int plane = 0) const;
    // Typed access for the common cases; the caller knows the sample type.
    std::span<float> floatChannel(int channel = 0);
    std::span<const float> floatChannel(int channel = 0) const;
    std::span<qint16> int16Samples(int plane = 0);

    PCMBufferView view() const;

private:
    PCMFormat format_;
    qint64 capacity_ = 0;
    qint64 length_ = 0;
    qint64 planeBytes_ = 0;
    std::vector<std::byte> storage_;
};

// How a captured buffer is laid out, as the audio server describes it (the fields a stream
// description carries; a lane fills it from the sound server's stream format).
struct CapturedStreamDescription {
    enum class Encoding { LinearPCM, Other };
    Encoding encoding = Encoding::LinearPCM;
    double sampleRate = 0;
    quint32 channels = 0;
    quint32 bitsPerChannel = 0;
    quint32 bytesPerFrame = 0; // of one buffer: all channels when interleaved
    bool isFloat = false;
    bool isSignedInteger = false;
    bool isBigEndian = false;
    bool isNonInterleaved = false;
};

// One captured buffer as the audio server hands it over: its description (absent when the server
// gave none), its frame count and its byte buffers (one per channel when non-interleaved, one
// otherwise).
struct CapturedAudioBuffer {
    std::optional<CapturedStreamDescription> description;
    qint64 frames = 0;
    std::span<const std::span<const std::byte>> buffers;
};

// Turns a captured buffer into mono Float32 (non-interleaved) at the source's rate: the channels
// of each frame are summed and divided by √channels, then clamped to -1..1. Accepts linear PCM in
// little-endian Float32 and signed 16-, 24- (packed) and 32-bit integers; anything else, or a
// description the buffers do not match, gives absent.
std::optional<PCMBuffer> monoPCMBuffer(const CapturedAudioBuffer& input);
// The same into `out`, reusing its memory; false (and `out` unspecified) where the above gives
// absent. For callbacks that must not allocate once warmed up.
bool monoPCMBuffer(const CapturedAudioBuffer& input, PCMBuffer& out);

// Loudness of a run of capture samples, 0 to 1, linear in decibels: -50 dBFS and below give 0,
// full scale gives 1, -20 dBFS gives 0.6. Empty input gives 0.
float rmsLevel(std::span<const qint16> samples);

} // namespace pemmo
