#include <gtest/gtest.h>

#include "voice/WhisperPlayer.h"

namespace pemmo {
namespace {

TEST(WhisperPlayer, MakesFloatSamplesOfLittleEndianPcm) {
    const struct {
        const char* name;
        QByteArray pcm;
        std::optional<std::vector<float>> samples;
    } cases[] = {
        {"empty", QByteArray(), std::nullopt},
        {"one byte", QByteArray("\x01", 1), std::nullopt},
        {"extremes", QByteArray("\x00\x80\xff\x7f\x00\x00", 6), std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f}},
        {"odd byte ignored", QByteArray("\x00\x40\x00\xc0\x55", 5), std::vector<float>{0.5f, -0.5f}},
    };
    for (const auto& c : cases) EXPECT_EQ(WhisperPlayer::makeBuffer(c.pcm), c.samples) << c.name;
}

} // namespace
} // namespace pemmo
