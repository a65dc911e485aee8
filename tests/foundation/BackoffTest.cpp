#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "foundation/Backoff.h"

using namespace pemmo;

namespace {
const Backoff kSocket{0.8, 1.7, 60, 0.4, std::numeric_limits<qint64>::max()};
const Backoff kUploader{1.0, 1.8, 60, 0.3, std::numeric_limits<qint64>::max()};

Backoff::RandomSource constant(quint64 word) {
    return [word] { return word; };
}
} // namespace

TEST(Backoff, ExponentialPartMatchesTheUsersTables) {
    Backoff socket = kSocket;
    socket.jitter = 0;
    const double socketExpected[] = {0.8, 1.36, 2.312, 3.9304, 6.68168, 11.358856, 19.3100552, 32.82709384, 55.806059528, 60, 60};
    for (int n = 0; n < 11; ++n) EXPECT_NEAR(socket.delay(n), socketExpected[n], 1e-9) << n;
    Backoff uploader = kUploader;
    uploader.jitter = 0;
    const double uploaderExpected[] = {1.0, 1.8, 3.24, 5.832, 10.4976, 18.89568, 34.012224, 60};
    for (int n = 0; n < 8; ++n) EXPECT_NEAR(uploader.delay(n), uploaderExpected[n], 1e-9) << n;
}

TEST(Backoff, RandomPartCoversBothEnds) {
    // Word 1 (0 itself is rejected as biased) gives no addition; the largest gives exactly the whole jitter.
    EXPECT_DOUBLE_EQ(kSocket.delay(0, constant(1)), 0.8);
    EXPECT_DOUBLE_EQ(kSocket.delay(0, constant(~quint64(0))), 0.8 + 0.4);
    EXPECT_EQ(Backoff::drawUnitStep(constant(~quint64(0))), quint64(1) << 53);
    EXPECT_EQ(Backoff::drawUnitStep(constant(quint64(1) << 63)), quint64(1) << 52);
    EXPECT_DOUBLE_EQ(kSocket.delay(1000, constant(~quint64(0))), 60.4); // the cap leaves the jitter
    EXPECT_DOUBLE_EQ(kSocket.delay(-5, constant(1)), kSocket.delay(0, constant(1)));
    EXPECT_DOUBLE_EQ(kSocket.delay(-5, constant(~quint64(0))), 1.2);
}

TEST(Backoff, RejectsBiasedDraws) {
    // The first words map below the rejection threshold and are drawn again.
    std::vector<quint64> words{0, 2048, 5};
    size_t next = 0;
    auto source = [&] { return words[std::min(next++, words.size() - 1)]; };
    EXPECT_EQ(Backoff::drawUnitStep(source), 0u);
    EXPECT_EQ(next, 3u); // 0 and 2048 land below 2^64 mod (2^53 + 1) = 2^53 - 2047; 5 is kept
}

TEST(Backoff, DrawsAreUniformAndInRange) {
    std::mt19937_64 engine(42);
    auto source = [&] { return engine(); };
    int buckets[10] = {};
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const double d = kSocket.delay(1000, source);
        ASSERT_GE(d, 60.0);
        ASSERT_LE(d, 60.4);
        buckets[std::min(9, int((d - 60.0) / 0.04))]++;
    }
    for (int b : buckets) EXPECT_NEAR(b, draws / 10, draws / 10 * 0.05);
    // The system generator stays in range too, and maxAttempts plays no part.
    Backoff limited = kSocket;
    limited.maxAttempts = 0;
    for (int i = 0; i < 100; ++i) {
        const double d = limited.delay(3);
        EXPECT_GE(d, 0.8 * std::pow(1.7, 3));
        EXPECT_LE(d, 0.8 * std::pow(1.7, 3) + 0.4);
    }
}
