#include <gtest/gtest.h>

#include "WebMTestSupport.h"
#include "capture/WebMWriter.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

WebMWriter makeWriter(qint64 preSkip = 312, const QString& version = QStringLiteral("dev")) {
    return WebMWriter(16000, preSkip, 1000, version);
}

std::vector<uchar> packet(int size, uchar fill = 0x5A) { return std::vector<uchar>(size_t(size), fill); }

} // namespace

TEST(WebMWriter, EbmlSizeUsesTheShortestFieldThatIsNotAllOnes) {
    struct Case {
        quint64 size;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "80"},
        {1, "81"},
        {126, "fe"},
        {127, "407f"},
        {16382, "7ffe"},
        {16383, "203fff"},
        {2097150, "3ffffe"},
        {2097151, "101fffff"},
        {268435454, "1ffffffe"},
        {268435455, "080fffffff"},
        {34359738366ULL, "0ffffffffe"},
        {562949953421310ULL, "03fffffffffffe"},
        {562949953421311ULL, "0101ffffffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(WebMWriter::ebmlSize(c.size).toHex(), QByteArray(c.bytes)) << c.size;
}

TEST(WebMWriter, UnsignedPayloadsHaveNoLeadingZeros) {
    EXPECT_EQ(WebMWriter::ebmlUnsigned(0), hex("00"));
    EXPECT_EQ(WebMWriter::ebmlUnsigned(255), hex("ff"));
    EXPECT_EQ(WebMWriter::ebmlUnsigned(256), hex("0100"));
    EXPECT_EQ(WebMWriter::ebmlUnsigned(WebMWriter::kTrackUID), hex("056e550a75"));
    EXPECT_EQ(WebMWriter::ebmlUnsigned(~quint64(0)), hex("ffffffffffffffff"));
    EXPECT_EQ(WebMWriter::le32(16000), hex("803e0000"));
    EXPECT_EQ(WebMWriter::ebmlElement(0xE7, WebMWriter::ebmlUnsigned(0)), hex("e78100"));
}

TEST(WebMWriter, HeaderMatchesTheFixedByteLayout) {
    const WebMWriter w = makeWriter();
    const QByteArray header = w.header();
    // EBML header and Segment start: the same 48 bytes for every stream.
    EXPECT_EQ(header.left(48), hex("1a45dfa39f4286810142f7810142f2810442f381084282847765626d4287810442858102"
                                   "18538067" "01ffffffffffffff"));
    // Info with the version "dev": WritingApp payload "PemmoMac dev" (12 bytes), 38 bytes in all.
    const QByteArray info = header.mid(48, 38);
    EXPECT_EQ(info, hex("1549a966a1" "2ad7b1830f4240" "4d8088") + "PemmoMac" + hex("57418c") + "PemmoMac dev");
    // Tracks with pre-skip 312: 79 bytes.
    EXPECT_EQ(w.opusHead(), hex("4f7075734865616401013801803e0000000000"));
    EXPECT_EQ(header.mid(86), hex("1654ae6bcaaec8d7810173c585056e550a758381028686415f4f50555356aa83632ea056bb8404c4b40063a293") +
                                  hex("4f7075734865616401013801803e0000000000") +
                                  hex("e18db58840e77000000000009f8101"));
    EXPECT_EQ(header.size(), 48 + 38 + 79);
    EXPECT_EQ(w.codecDelayNs(), 6'500'000u);
}

TEST(WebMWriter, HeaderFollowsPreSkipAndVersion) {
    const QByteArray a = makeWriter(120, QStringLiteral("1.4.2")).header();
    const auto top = readElements(a);
    ASSERT_EQ(top.size(), 2u); // EBML, Segment (runs to the end)
    const auto segment = readElements(top[1].payload);
    ASSERT_EQ(segment.size(), 2u);
    EXPECT_TRUE(segment[0].payload.endsWith("PemmoMac 1.4.2"));
    EXPECT_TRUE(segment[1].payload.contains(QByteArray(hex("56aa83") + WebMWriter::ebmlUnsigned(2'500'000))));
    EXPECT_TRUE(segment[1].payload.contains(hex("4f7075734865616401017800")));
    // Same inputs, same bytes; asking does not change the writer.
    WebMWriter w = makeWriter(120, QStringLiteral("1.4.2"));
    w.appendPacket(packet(3), 20);
    EXPECT_EQ(w.header(), a);
    // A pre-skip the 16-bit header field cannot hold is clamped, and CodecDelay agrees.
    const WebMWriter big = makeWriter(70000);
    EXPECT_EQ(big.preSkip48k(), 65535);
    EXPECT_TRUE(big.opusHead().mid(10, 2) == hex("ffff"));
    EXPECT_EQ(big.codecDelayNs(), 65535ull * 1'000'000'000ull / 48000);
}

TEST(WebMWriter, FirstBlockStartsTheClusterAtZero) {
    WebMWriter w = makeWriter();
    EXPECT_FALSE(w.hasBlocks());
    EXPECT_FALSE(w.appendPacket(std::vector<uchar>{1, 2, 3}, 20));
    EXPECT_TRUE(w.hasBlocks());
    EXPECT_EQ(w.clusterStartMs(), 0);
    EXPECT_EQ(w.positionMs(), 20);
    const QByteArray cluster = w.flushCluster();
    EXPECT_EQ(cluster, hex("1f43b6758c" "e78100" "a38781000080010203"));
    EXPECT_FALSE(w.hasBlocks());
}

TEST(WebMWriter, FiftyBlocksPerSecondAndTheFiftyFirstReturnsTheCluster) {
    WebMWriter w = makeWriter();
    for (int i = 1; i <= 50; ++i) EXPECT_FALSE(w.appendPacket(packet(60 + i), 20)) << i;
    auto first = w.appendPacket(packet(40), 20);
    ASSERT_TRUE(first);
    auto clusters = parseClusters(*first);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].timecode, 0u);
    ASSERT_EQ(clusters[0].blocks.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(clusters[0].blocks[size_t(i)].relativeTimecode, 20 * i);
        EXPECT_EQ(clusters[0].blocks[size_t(i)].flags, 0x80);
        EXPECT_EQ(clusters[0].blocks[size_t(i)].packet.size(), 61 + i);
    }
    EXPECT_EQ(w.clusterStartMs(), 1000);
    // The cluster element is exactly as long as its size says (nothing patched later).
    const auto element = readElement(*first, 0);
    ASSERT_TRUE(element && element->size);
    EXPECT_EQ(element->dataOffset + qint64(*element->size), first->size());

    for (int i = 0; i < 49; ++i) EXPECT_FALSE(w.appendPacket(packet(10), 20));
    auto second = w.appendPacket(packet(10), 20);
    ASSERT_TRUE(second);
    clusters = parseClusters(*second);
    EXPECT_EQ(clusters[0].timecode, 1000u);
    EXPECT_EQ(clusters[0].blocks.front().packet.size(), 40);
    EXPECT_EQ(clusters[0].blocks.back().relativeTimecode, 980);
}

TEST(WebMWriter, BlockSizeFieldGrowsPastOneHundredTwentySix) {
    WebMWriter w = makeWriter();
    w.appendPacket(packet(123), 20);
    const QByteArray cluster = w.flushCluster();
    // Cluster: ID, a 2-byte size (133), Timecode (3 bytes), then the block: A3, 40 7F and 127
    // payload bytes.
    EXPECT_EQ(cluster.mid(4, 2), hex("4085"));
    EXPECT_EQ(cluster.mid(9, 3), hex("a3407f"));
    EXPECT_EQ(cluster.mid(12, 4), hex("81000080"));
    EXPECT_EQ(cluster.size(), 6 + 3 + 3 + 127);
}

TEST(WebMWriter, RelativeTimecodeIsClampedToSixteenBits) {
    WebMWriter w(16000, 312, 100000, QStringLiteral("dev"));
    w.appendPacket(packet(1), 40000); // the next block would be 40 s into the cluster
    w.appendPacket(packet(1), 20);
    const auto clusters = parseClusters(w.flushCluster());
    ASSERT_EQ(clusters[0].blocks.size(), 2u);
    EXPECT_EQ(clusters[0].blocks[1].relativeTimecode, 32767);
}
