#include <gtest/gtest.h>

#include <QtEndian>
#include <cmath>
#include <numeric>

#include "capture/CaptureFormat.h"
#include "capture/Int16RingBuffer.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(CaptureFormat, CapturePCMFormatIs16kMonoInt16) {
    const PCMFormat& f = capturePCMFormat();
    EXPECT_EQ(f.sampleRate, 16000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.sampleType, PCMFormat::SampleType::Int16);
    EXPECT_TRUE(f.interleaved);
    EXPECT_EQ(&f, &capturePCMFormat());
}

TEST(CaptureFormat, RmsLevelIsLinearInDecibels) {
    struct Case {
        qint16 sample;
        int count;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 0.0f},          // empty
        {0, 2400, 0.0f, 0.0f},       // silence
        {-32768, 2400, 1.0f, 0.0f},  // full scale exactly
        {32767, 2400, 0.99999f, 1e-4f},
        {3277, 2400, 0.6f, 1e-3f},   // -20 dBFS
        {3, 2400, 0.0f, 0.0f},       // below -50 dBFS
    };
    for (const auto& c : cases) {
        std::vector<qint16> samples(size_t(c.count), c.sample);
        EXPECT_NEAR(rmsLevel(samples), c.expected, c.tolerance) << c.sample << " x " << c.count;
    }
}

// --- Int16RingBuffer

namespace {
std::vector<qint16> ramp(int from, int count) {
    std::vector<qint16> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[size_t(i)] = qint16((from + i) % 30000);
    return v;
}
} // namespace

TEST(Int16RingBuffer, OverfullWriteKeepsTheNewestSamplesInOrder) {
    // Whole overflow in one write and across several writes must agree.
    for (int pieces : {1, 3, 7}) {
        Int16RingBuffer ring(96000);
        const auto input = ramp(0, 100000);
        const int step = 100000 / pieces + 1;
        for (int at = 0; at < 100000; at += step) {
            const int n = std::min(step, 100000 - at);
            ring.write(std::span(input).subspan(size_t(at), size_t(n)));
        }
        EXPECT_EQ(ring.available(), 96000);
        std::vector<qint16> out(96000);
        EXPECT_EQ(ring.read(out, 96000), 96000);
        EXPECT_EQ(out.front(), input[4000]) << "the first sample read is the 4001st written";
        EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin() + 4000)) << pieces;
        EXPECT_EQ(ring.available(), 0);
    }
}

TEST(Int16RingBuffer, WrapsAroundAndOverwritesOldestWhenFull) {
    Int16RingBuffer ring(5);
    ring.write(std::vector<qint16>{1, 2, 3});
    std::vector<qint16> out(2);
    EXPECT_EQ(ring.read(out, 2), 2);
    EXPECT_EQ(out, (std::vector<qint16>{1, 2}));
    ring.write(std::vector<qint16>{4, 5, 6, 7, 8}); // 3,4,5,6,7,8 → 8 overwrites 3
    EXPECT_EQ(ring.available(), 5);
    out.assign(5, -1);
    EXPECT_EQ(ring.read(out, 5), 5);
    EXPECT_EQ(out, (std::vector<qint16>{4, 5, 6, 7, 8}));
}

TEST(Int16RingBuffer, ShortReadPadsWithZerosAndEmptiesTheRing) {
    Int16RingBuffer ring(96000);
    const auto input = ramp(1, 1000);
    ring.write(input);
    std::vector<qint16> out(2400, 77);
    EXPECT_EQ(ring.read(out, 2400), 1000);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](qint16 s) { return s == 0; }));
    EXPECT_EQ(ring.available(), 0);
}

TEST(Int16RingBuffer, ReadEdgeCases) {
    Int16RingBuffer ring(10);
    ring.write(std::vector<qint16>{1, 2, 3});

    std::vector<qint16> untouched{9, 9};
    EXPECT_EQ(ring.read(untouched, 0), 0);
    EXPECT_EQ(untouched, (std::vector<qint16>{9, 9}));
    EXPECT_EQ(ring.available(), 3);

    std::vector<qint16> shortDest{5};
    EXPECT_EQ(ring.read(shortDest, 4), 3);
    EXPECT_EQ(shortDest, (std::vector<qint16>{1, 2, 3, 0}));

    ring.write(std::vector<qint16>{4, 5});
    std::vector<qint16> longDest{7, 7, 7, 7};
    EXPECT_EQ(ring.read(longDest, 1), 1);
    EXPECT_EQ(longDest, (std::vector<qint16>{4, 7, 7, 7})) << "elements beyond n are left alone";
}

TEST(Int16RingBuffer, ResetAndDiscardForgetSamples) {
    Int16RingBuffer ring(8);
    ring.write(std::vector<qint16>{1, 2, 3, 4, 5});
    EXPECT_EQ(ring.discard(2), 2);
    EXPECT_EQ(ring.available(), 3);
    EXPECT_EQ(ring.discard(10), 3);
    ring.write(std::vector<qint16>{6, 7});
    ring.reset();
    EXPECT_EQ(ring.available(), 0);
    std::vector<qint16> out(4, 1);
    EXPECT_EQ(ring.read(out, 4), 0);
    EXPECT_EQ(out, (std::vector<qint16>{0, 0, 0, 0})) << "old values can never be read again";
}

// --- monoPCMBuffer

namespace {

CapturedStreamDescription describe(quint32 channels, quint32 bits, bool isFloat, bool nonInterleaved = false) {
    CapturedStreamDescription d;
    d.sampleRate = 48000;
    d.channels = channels;
    d.bitsPerChannel = bits;
    d.isFloat = isFloat;
    d.isSignedInteger = !isFloat;
    d.isNonInterleaved = nonInterleaved;
    d.bytesPerFrame = nonInterleaved ? bits / 8 : bits / 8 * channels;
    return d;
}

std::optional<PCMBuffer> convertBytes(const CapturedStreamDescription& d, const QByteArray& bytes, qint64 frames) {
    const std::span<const std::byte> buffer(reinterpret_cast<const std::byte*>(bytes.constData()), size_t(bytes.size()));
    const std::span<const std::byte> buffers[] = {buffer};
    return monoPCMBuffer(CapturedAudioBuffer{d, frames, buffers});
}

QByteArray int16Frames(std::initializer_list<qint16> samples) {
    QByteArray out;
    for (qint16 s : samples) {
        char b[2];
        qToLittleEndian<qint16>(s, b);
        out.append(b, 2);
    }
    return out;
}

} // namespace

TEST(MonoPCMBuffer, StereoIsSummedOverRootTwoAndClamped) {
    auto out = convertBytes(describe(2, 16, false), int16Frames({16384, 16384, 32767, 32767, -32768, 0}), 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format().sampleRate, 48000);
    EXPECT_EQ(out->format().channels, 1);
    EXPECT_EQ(out->format().sampleType, PCMFormat::SampleType::Float32);
    ASSERT_EQ(out->frameLength(), 3);
    auto s = out->floatChannel(0);
    EXPECT_NEAR(s[0], 0.7071f, 1e-4);
    EXPECT_FLOAT_EQ(s[1], 1.0f);
    EXPECT_NEAR(s[2], -0.7071f, 1e-4);
}

TEST(MonoPCMBuffer, DecodesEveryAcceptedEncoding) {
    // 24-bit: -2^22 (0xC00000) is -0.5; 32-bit: 2^30 is 0.5; float passes through; mono unchanged.
    const char int24[] = {'\x00', '\x00', '\xC0', '\x00', '\x00', '\x40'};
    auto out24 = convertBytes(describe(1, 24, false), QByteArray(int24, 6), 2);
    ASSERT_TRUE(out24);
    EXPECT_FLOAT_EQ(out24->floatChannel(0)[0], -0.5f);
    EXPECT_FLOAT_EQ(out24->floatChannel(0)[1], 0.5f);

    QByteArray int32(4, '\0');
    qToLittleEndian<qint32>(1 << 30, int32.data());
    auto out32 = convertBytes(describe(1, 32, false), int32, 1);
    ASSERT_TRUE(out32);
    EXPECT_FLOAT_EQ(out32->floatChannel(0)[0], 0.5f);

    QByteArray f32(4, '\0');
    qToLittleEndian<float>(-0.25f, f32.data());
    auto outF = convertBytes(describe(1, 32, true), f32, 1);
    ASSERT_TRUE(outF);
    EXPECT_FLOAT_EQ(outF->floatChannel(0)[0], -0.25f);
}

TEST(MonoPCMBuffer, NonInterleavedChannelsComeFromTheirOwnBuffers) {
    const QByteArray left = int16Frames({16384, 0});
    const QByteArray right = int16Frames({16384, -16384});
    const std::span<const std::byte> buffers[] = {
        {reinterpret_cast<const std::byte*>(left.constData()), size_t(left.size())},
        {reinterpret_cast<const std::byte*>(right.constData()), size_t(right.size())},
    };
    auto out = monoPCMBuffer(CapturedAudioBuffer{describe(2, 16, false, true), 2, buffers});
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->floatChannel(0)[0], 0.7071f, 1e-4);
    EXPECT_NEAR(out->floatChannel(0)[1], -0.3536f, 1e-4);

    // Interleaved data described as one buffer per channel does not match.
    const std::span<const std::byte> one[] = {buffers[0]};
    EXPECT_FALSE(monoPCMBuffer(CapturedAudioBuffer{describe(2, 16, false, true), 2, one}));
}

TEST(MonoPCMBuffer, RefusesWhatItCannotRead) {
    const QByteArray bytes(64, '\0');
    struct Case {
        const char* name;
        CapturedStreamDescription d;
        qint64 frames = 4;
    };
    auto with = [](CapturedStreamDescription d, auto change) {
        change(d);
        return d;
    };
    const Case cases[] = {
        {"64-bit float", describe(1, 64, true)},
        {"8-bit", describe(1, 8, false)},
        {"unsigned", with(describe(1, 16, false), [](auto& d) { d.isSignedInteger = false; })},
        {"big-endian", with(describe(1, 16, false), [](auto& d) { d.isBigEndian = true; })},
        {"big-endian float", with(describe(1, 32, true), [](auto& d) { d.isBigEndian = true; })},
        {"not PCM", with(describe(1, 16, false), [](auto& d) { d.encoding = CapturedStreamDescription::Encoding::Other; })},
        {"no channels", describe(0, 16, false)},
        {"no rate", with(describe(1, 16, false), [](auto& d) { d.sampleRate = 0; })},
        {"frame smaller than its samples", with(describe(2, 16, false), [](auto& d) { d.bytesPerFrame = 2; })},
        {"no frames", describe(1, 16, false), 0},
        {"buffer too short", describe(2, 32, true), 9},
    };
    for (const auto& c : cases) EXPECT_FALSE(convertBytes(c.d, bytes, c.frames)) << c.name;
    EXPECT_FALSE(monoPCMBuffer(CapturedAudioBuffer{std::nullopt, 4, {}})) << "no description";
    // The last frame may be shorter than bytesPerFrame (padding after the samples).
    auto padded = with(describe(1, 16, false), [](auto& d) { d.bytesPerFrame = 4; });
    EXPECT_TRUE(convertBytes(padded, QByteArray(4 * 3 + 2, '\0'), 4));
}
