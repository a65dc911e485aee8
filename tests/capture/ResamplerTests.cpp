#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "capture/Resampler.h"

using namespace pemmo;

namespace {

const PCMFormat kStereo48k{48000, 2, PCMFormat::SampleType::Float32, true};

// Interleaved stereo float frames of a sine (both channels), continuing at `phase`.
std::vector<float> stereoSine(double frequency, double rate, qint64 first, qint64 frames, float amplitude = 0.5f) {
    std::vector<float> out(size_t(frames * 2));
    for (qint64 i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(first + i) / rate));
        out[size_t(2 * i)] = v;
        out[size_t(2 * i + 1)] = v;
    }
    return out;
}

std::vector<qint16> convertAll(Resampler& r, const PCMFormat& format, const std::vector<float>& interleaved,
                               qint64 framesPerBuffer) {
    std::vector<qint16> out;
    const qint64 total = qint64(interleaved.size()) / format.channels;
    for (qint64 at = 0; at < total; at += framesPerBuffer) {
        const qint64 n = std::min(framesPerBuffer, total - at);
        auto got = r.convert(PCMBufferView::interleaved(format, interleaved.data() + at * format.channels, n));
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

// Frequency from the rising zero crossings of the settled part of a signal.
double frequencyOf(const std::vector<qint16>& s, double rate) {
    std::vector<size_t> rises;
    for (size_t i = 1000; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) rises.push_back(i);
    }
    if (rises.size() < 2) return 0;
    return double(rises.size() - 1) * rate / double(rises.back() - rises.front());
}

} // namespace

TEST(Resampler, EmptyBufferGivesNothingAndLeavesTheConverter) {
    Resampler r;
    std::vector<float> none;
    EXPECT_TRUE(r.convert(PCMBufferView::interleaved(kStereo48k, none.data(), 0)).empty());
    EXPECT_FALSE(r.inputFormat());
    EXPECT_EQ(r.convertersBuilt(), 0);

    auto audio = stereoSine(440, 48000, 0, 480);
    r.convert(PCMBufferView::interleaved(kStereo48k, audio.data(), 480));
    EXPECT_TRUE(r.convert(PCMBufferView::interleaved(kStereo48k, audio.data(), 0)).empty());
    EXPECT_EQ(r.inputFormat(), kStereo48k);
    EXPECT_EQ(r.convertersBuilt(), 1);
}

TEST(Resampler, TenMillisecondBuffersBecomeAboutOneHundredSixtySamples) {
    Resampler r;
    const auto audio = stereoSine(440, 48000, 0, 48000);
    std::vector<qint16> out;
    for (int b = 0; b < 100; ++b) {
        auto got = r.convert(PCMBufferView::interleaved(kStereo48k, audio.data() + b * 960, 480));
        EXPECT_LE(got.size(), 224u) << "output capacity is 160 + 64 frames";
        out.insert(out.end(), got.begin(), got.end());
    }
    // One second in; the filter holds back a few tens of milliseconds at most.
    EXPECT_GT(out.size(), 15400u);
    EXPECT_LE(out.size(), 16000u);
    EXPECT_EQ(r.convertersBuilt(), 1) << "one converter per input format";
}

TEST(Resampler, ConsecutiveBuffersJoinWithoutGaps) {
    // Converting in 10 ms pieces must give the same samples as converting all at once: the
    // filter state carries across buffers, so there is no gap or click at the joins.
    const auto audio = stereoSine(1000, 48000, 0, 48000 * 2);
    Resampler pieces, whole;
    const auto a = convertAll(pieces, kStereo48k, audio, 480);
    const auto b = convertAll(whole, kStereo48k, audio, 48000 * 2);
    const size_t common = std::min(a.size(), b.size());
    ASSERT_GT(common, 31000u);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + qsizetype(common), b.begin()));
    EXPECT_NEAR(frequencyOf(a, 16000), 1000, 2);
    // Amplitude kept: 0.5 full scale.
    const auto [lo, hi] = std::minmax_element(a.begin() + 2000, a.end());
    EXPECT_NEAR(*hi, 16384, 200);
    EXPECT_NEAR(*lo, -16384, 200);
}

TEST(Resampler, FormatChangeBuildsANewConverter) {
    Resampler r;
    auto stereo = stereoSine(440, 48000, 0, 4800);
    convertAll(r, kStereo48k, stereo, 480);
    ASSERT_EQ(r.convertersBuilt(), 1);

    // A device switch: 44.1 kHz mono 16-bit.
    const PCMFormat mono441{44100, 1, PCMFormat::SampleType::Int16, true};
    std::vector<qint16> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = qint16(12000 * std::sin(2 * std::numbers::pi * 500 * double(i) / 44100));
    std::vector<qint16> out;
    for (size_t at = 0; at < tone.size(); at += 441) {
        auto got = r.convert(PCMBufferView::interleaved(mono441, tone.data() + at, 441));
        out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_EQ(r.convertersBuilt(), 2);
    EXPECT_EQ(r.inputFormat(), mono441);
    EXPECT_GT(out.size(), 15400u);
    EXPECT_LE(out.size(), 16000u);
    EXPECT_NEAR(frequencyOf(out, 16000), 500, 2);
}

TEST(Resampler, UnusableFormatGivesNothingAndTheNextBufferTriesAgain) {
    Resampler r;
    auto audio = stereoSine(440, 48000, 0, 480);
    PCMFormat broken = kStereo48k;
    broken.sampleRate = 0;
    EXPECT_TRUE(r.convert(PCMBufferView::interleaved(broken, audio.data(), 480)).empty());
    EXPECT_FALSE(r.inputFormat());
    broken.sampleRate = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(r.convert(PCMBufferView::interleaved(broken, audio.data(), 480)).empty());
    const auto out = convertAll(r, kStereo48k, stereoSine(440, 48000, 0, 4800), 480);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(r.inputFormat(), kStereo48k);
}

TEST(Resampler, DownmixIsTheMeanOfTheChannelsAndClipsToSixteenBits) {
    // Constant signals settle to their exact value after the filter: (0.5 + 0) / 2 = 0.25.
    struct Case {
        PCMFormat format;
        float left, right;
        int expected;
    };
    const Case cases[] = {
        {{48000, 2, PCMFormat::SampleType::Float32, true}, 0.5f, 0.0f, 8192},
        {{48000, 2, PCMFormat::SampleType::Float32, false}, 0.5f, 0.0f, 8192},
        {{32000, 2, PCMFormat::SampleType::Float32, true}, 1.5f, 1.5f, 32767},
        {{16000, 2, PCMFormat::SampleType::Float32, true}, -1.5f, -1.5f, -32768},
    };
    for (const auto& c : cases) {
        Resampler r;
        const qint64 frames = qint64(c.format.sampleRate) / 2;
        std::vector<float> left(size_t(frames), c.left), right(size_t(frames), c.right), interleaved;
        for (qint64 i = 0; i < frames; ++i) {
            interleaved.push_back(c.left);
            interleaved.push_back(c.right);
        }
        PCMBufferView view;
        view.format = c.format;
        view.frameLength = frames;
        if (c.format.interleaved) {
            view.planes[0] = interleaved.data();
        } else {
            view.planes[0] = left.data();
            view.planes[1] = right.data();
        }
        auto out = r.convert(view);
        ASSERT_GT(out.size(), 4000u);
        EXPECT_NEAR(out[out.size() - 1000], c.expected, 2) << c.format.sampleRate << " " << c.left;
    }

    // 16-bit stereo input.
    Resampler r;
    std::vector<qint16> frames;
    for (int i = 0; i < 24000; ++i) {
        frames.push_back(16384);
        frames.push_back(-16384 / 2);
    }
    auto out = r.convert(PCMBufferView::interleaved({48000, 2, PCMFormat::SampleType::Int16, true}, frames.data(), 24000));
    ASSERT_GT(out.size(), 4000u);
    EXPECT_NEAR(out[out.size() - 1000], 4096, 2);
}

TEST(Resampler, InputAtTheOutputRateComesOutWholeAtOnce) {
    // A 16 kHz device (a headset's microphone): every frame comes out in its own buffer, none held
    // back by a filter; values are rounded, clipped, and a sample that is not a number is silence.
    const PCMFormat stereo16k{16000, 2, PCMFormat::SampleType::Float32, true};
    const std::vector<float> frames = {0.25f, 0.25f,  1.0f,  1.0f,  -2.0f, -2.0f, 0.5f, -0.5f,
                                       std::nanf(""), 0.0f, 0.00002f, 0.00002f};
    const std::vector<qint16> expected = {8192, 32767, -32768, 0, 0, 1};
    Resampler r;
    for (int pass = 0; pass < 2; ++pass) {
        const auto out = r.convert(PCMBufferView::interleaved(stereo16k, frames.data(), 6));
        EXPECT_EQ(std::vector<qint16>(out.begin(), out.end()), expected) << "pass " << pass;
    }
    EXPECT_EQ(r.convertersBuilt(), 1);
    EXPECT_EQ(r.inputFormat(), stereo16k);
}

TEST(Resampler, ResetDropsTheFilterHistory) {
    const auto first = stereoSine(700, 48000, 0, 4800);
    const auto second = stereoSine(300, 48000, 0, 9600);
    Resampler used, fresh;
    convertAll(used, kStereo48k, first, 480);
    used.reset();
    const auto a = convertAll(used, kStereo48k, second, 480);
    const auto b = convertAll(fresh, kStereo48k, second, 480);
    EXPECT_EQ(a, b);
    EXPECT_EQ(used.convertersBuilt(), 1) << "reset keeps the converter";
}
