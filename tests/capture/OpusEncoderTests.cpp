#include <gtest/gtest.h>

#include <opus.h>

#include <cmath>
#include <numbers>

#include "capture/OpusEncoder.h"

using pemmo::EncoderError;
using Encoder = pemmo::OpusEncoder;

namespace {

std::unique_ptr<Encoder> makeEncoder(qint32 bitrate = 24000) {
    auto encoder = Encoder::create(bitrate);
    if (!encoder) ADD_FAILURE() << encoder.error().localizedDescription().toStdString();
    return encoder ? std::move(*encoder) : nullptr;
}

void appendTone(Encoder& e, int count, qint64 first = 0) {
    for (int i = 0; i < count; ++i) {
        e.pending.push_back(qint16(8000 * std::sin(2 * std::numbers::pi * 440 * double(first + i) / 16000)));
    }
}

} // namespace

TEST(OpusEncoder, ReportsTheLookaheadAsPreSkipAt48k) {
    auto e = makeEncoder();
    ASSERT_TRUE(e);
    // libopus's delay at 16 kHz, expressed in 48 kHz samples.
    int status = 0;
    ::OpusEncoder* reference = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &status);
    ASSERT_EQ(status, OPUS_OK);
    opus_int32 lookahead = 0;
    opus_encoder_ctl(reference, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(reference);
    EXPECT_EQ(e->preSkip48k(), qint64(lookahead) * 3);
    EXPECT_EQ(e->preSkip48k(), 312);
    EXPECT_EQ(e->maxPacketSize(), 1500u);
    EXPECT_EQ(e->bitrate(), 24000);
}

TEST(OpusEncoder, EncodesEveryWholeFrameAndKeepsTheRest) {
    struct Case {
        int pending;
        bool flush;
        size_t packets;
        size_t left;
    };
    const Case cases[] = {
        {2400, false, 7, 160}, // one mixer chunk: 2240 samples encoded
        {319, false, 0, 319},
        {319, true, 0, 319},   // flush does not pad
        {640, false, 2, 0},
        {0, true, 0, 0},
    };
    for (const auto& c : cases) {
        auto e = makeEncoder();
        ASSERT_TRUE(e);
        appendTone(*e, c.pending);
        const auto before = e->pending;
        const auto packets = e->encode(c.flush);
        EXPECT_EQ(packets.size(), c.packets) << c.pending << (c.flush ? " flush" : "");
        ASSERT_EQ(e->pending.size(), c.left);
        // The remainder is the tail of what was pending, untouched.
        EXPECT_TRUE(std::equal(e->pending.begin(), e->pending.end(), before.end() - qsizetype(c.left)));
        for (const auto& p : packets) {
            EXPECT_FALSE(p.data.empty());
            EXPECT_LE(p.data.size(), 1275u);
            EXPECT_EQ(p.frames, 320);
        }
    }
}

TEST(OpusEncoder, PacketsDecodeAsTwentyMillisecondsOfTheInput) {
    auto e = makeEncoder();
    ASSERT_TRUE(e);
    int status = 0;
    OpusDecoder* decoder = opus_decoder_create(16000, 1, &status);
    ASSERT_EQ(status, OPUS_OK);
    std::vector<qint16> decoded;
    qint64 fed = 0;
    for (int chunk = 0; chunk < 20; ++chunk) { // 3 s in 150 ms chunks
        appendTone(*e, 2400, fed);
        fed += 2400;
        for (const auto& p : e->encode(false)) {
            // A packet declares one 20 ms frame.
            EXPECT_EQ(opus_packet_get_nb_samples(p.data.data(), opus_int32(p.data.size()), 16000), 320);
            std::vector<qint16> pcm(320);
            ASSERT_EQ(opus_decode(decoder, p.data.data(), opus_int32(p.data.size()), pcm.data(), 320, 0), 320);
            decoded.insert(decoded.end(), pcm.begin(), pcm.end());
        }
    }
    opus_decoder_destroy(decoder);
    EXPECT_EQ(decoded.size(), 48000u);
    // Energy close to the input's (8000 amplitude sine: RMS about 5657), after the first 100 ms.
    double sum = 0;
    for (size_t i = 1600; i < decoded.size(); ++i) sum += double(decoded[i]) * decoded[i];
    EXPECT_NEAR(std::sqrt(sum / double(decoded.size() - 1600)), 5657, 800);
}

TEST(OpusEncoder, BitRateShapesThePacketSizes) {
    auto low = makeEncoder(12000), high = makeEncoder(64000);
    ASSERT_TRUE(low && high);
    size_t lowBytes = 0, highBytes = 0;
    for (int chunk = 0; chunk < 20; ++chunk) {
        appendTone(*low, 2400, chunk * 2400);
        appendTone(*high, 2400, chunk * 2400);
        for (const auto& p : low->encode(false)) lowBytes += p.data.size();
        for (const auto& p : high->encode(false)) highBytes += p.data.size();
    }
    EXPECT_LT(lowBytes, highBytes);
    // About 12 kbit/s over 3 s.
    EXPECT_NEAR(double(lowBytes) * 8 / 2.98, 12000, 6000);
}

TEST(OpusEncoder, ErrorTextNamesTheCallAndStatus) {
    EXPECT_EQ(EncoderError(QStringLiteral("AudioConverterNew"), -50).localizedDescription(),
              QStringLiteral("Opus AudioConverterNew failed (-50)"));
    EXPECT_EQ(EncoderError(QStringLiteral("opus_encoder_create"), OPUS_BAD_ARG).localizedDescription(),
              QStringLiteral("Opus opus_encoder_create failed (-1)"));
    // A Failure like any other: describeFailure gives the same text.
    const EncoderError error(QStringLiteral("opus_encode"), -3);
    EXPECT_EQ(pemmo::describeFailure(error), QStringLiteral("Opus opus_encode failed (-3)"));
}
