#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

#include "WebMTestSupport.h"
#include "capture/AudioArchive.h"
#include "foundation/Environment.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;

namespace {

// Collects what the archive outputs, on whatever thread it arrives.
struct Sink {
    std::mutex mutex;
    std::vector<QByteArray> pieces;
    std::atomic<bool> offMainThread{true};

    AudioArchive::Output output() {
        return [this](const QByteArray& bytes) {
            if (QThread::currentThread() == qApp->thread()) offMainThread = false;
            std::lock_guard lock(mutex);
            pieces.push_back(bytes);
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return pieces.size();
    }
    std::vector<ParsedCluster> clusters() {
        std::lock_guard lock(mutex);
        std::vector<ParsedCluster> out;
        for (const auto& p : pieces) {
            auto parsed = parseClusters(p);
            EXPECT_EQ(parsed.size(), 1u) << "every output is exactly one Cluster";
            out.insert(out.end(), parsed.begin(), parsed.end());
        }
        return out;
    }
    size_t blocks() {
        size_t n = 0;
        for (const auto& c : clusters()) n += c.blocks.size();
        return n;
    }
};

std::unique_ptr<AudioArchive> makeArchive(Sink& sink) {
    auto archive = AudioArchive::create(sink.output(), 24000, QStringLiteral("dev"));
    if (!archive) ADD_FAILURE() << archive.error().localizedDescription().toStdString();
    return archive ? std::move(*archive) : nullptr;
}

std::vector<qint16> tone(qint64 first, int count) {
    std::vector<qint16> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[size_t(i)] = qint16(6000 * std::sin(2 * std::numbers::pi * 440 * double(first + i) / 16000));
    return v;
}

} // namespace

TEST(AudioArchive, HeaderIsTheWritersAndNothingIsOutputWithoutAudio) {
    Sink sink;
    auto archive = makeArchive(sink);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->header(), WebMWriter(16000, archive->preSkip48k(), 1000, QStringLiteral("dev")).header());
    EXPECT_EQ(archive->preSkip48k(), 312);
    runTask(archive->finish());
    EXPECT_EQ(sink.count(), 0u) << "no packet, no Cluster: the sink has only the header";
    runTask(archive->finish());
    EXPECT_EQ(sink.count(), 0u);
}

TEST(AudioArchive, DefaultCreationUsesTheApplicationVersion) {
    Sink sink;
    auto archive = AudioArchive::create(sink.output());
    ASSERT_TRUE(archive);
    EXPECT_TRUE((*archive)->header().contains((QStringLiteral("PemmoMac ") + appVersion()).toUtf8()));
}

TEST(AudioArchive, FirstClusterLeavesAfterFiftyOnePackets) {
    Sink sink;
    auto archive = makeArchive(sink);
    ASSERT_TRUE(archive);
    // Seven chunks are 16800 samples: 52 whole frames, so the 51st packet closes the first
    // second; six chunks (45 frames) would not.
    for (int chunk = 0; chunk < 7; ++chunk) archive->append(tone(chunk * 2400, 2400));
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 1; }));
    auto clusters = sink.clusters();
    EXPECT_EQ(clusters[0].timecode, 0u);
    EXPECT_EQ(clusters[0].blocks.size(), 50u);
    EXPECT_TRUE(sink.offMainThread);

    runTask(archive->finish());
    clusters = sink.clusters();
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[1].timecode, 1000u);
    // 16800 samples pad to 53 frames (160 + 160 padding make the last).
    EXPECT_EQ(clusters[1].blocks.size(), 3u);
}

TEST(AudioArchive, FinishPadsTheTailToOneWholeFrame) {
    struct Case {
        int samples;
        size_t blocks;
    };
    const Case cases[] = {
        {100, 1},  // 220 zeros added: one frame
        {2400, 8}, // 7 frames + 160 pending padded to the 8th
        {2560, 8}, // whole frames: nothing padded
        {320, 1},
    };
    for (const auto& c : cases) {
        Sink sink;
        auto archive = makeArchive(sink);
        ASSERT_TRUE(archive);
        archive->append(tone(0, c.samples));
        runTask(archive->finish()); // queued right behind the append: always after it
        EXPECT_EQ(sink.blocks(), c.blocks) << c.samples;
        ASSERT_EQ(sink.count(), 1u);
    }
}

TEST(AudioArchive, AppendsAfterFinishAreIgnored) {
    Sink sink;
    auto archive = makeArchive(sink);
    ASSERT_TRUE(archive);
    archive->append(tone(0, 2400));
    auto finishing = archive->finish();
    archive->append(tone(2400, 16000 * 3)); // after finish was called
    runTask(std::move(finishing));
    runTask(archive->finish());
    EXPECT_EQ(sink.blocks(), 8u);
    EXPECT_EQ(sink.count(), 1u);
}

TEST(AudioArchive, LongStreamHasOneSecondClustersInOrder) {
    Sink sink;
    auto archive = makeArchive(sink);
    ASSERT_TRUE(archive);
    const int chunks = 100; // 15 s
    for (int i = 0; i < chunks; ++i) archive->append(tone(i * 2400, 2400));
    runTask(archive->finish());
    const auto clusters = sink.clusters();
    ASSERT_EQ(clusters.size(), 15u);
    for (size_t i = 0; i < clusters.size(); ++i) {
        EXPECT_EQ(clusters[i].timecode, 1000 * i);
        EXPECT_EQ(clusters[i].blocks.size(), 50u);
    }
    EXPECT_EQ(sink.blocks(), size_t(chunks * 2400 / 320));
}

// The queue encodes once per Cluster that can leave, not once per chunk: the 51st frame of each
// second closes it, and the samples wait in the inbox until the chunk that brings it.
TEST(AudioArchive, TheQueueEncodesOncePerClusterThatCanLeave) {
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(0), 16320);
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(16319), 16320);
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(16320), 32320);
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(16800), 32320);
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(48000), 48320);
    EXPECT_EQ(AudioArchive::nextClusterLeavesAt(48320), 64320);

    // Chunks at the mixer's pace (each after the archive caught up with the one before): the
    // queue runs once for each second that leaves, and never for a chunk that closes nothing.
    Sink sink;
    auto archive = makeArchive(sink);
    ASSERT_TRUE(archive);
    size_t seconds = 0;
    for (int chunk = 0; chunk < 100; ++chunk) {
        archive->append(tone(chunk * 2400, 2400));
        if ((chunk + 1) * 2400 >= 16000 * int(seconds + 1) + 320) ++seconds;
        ASSERT_TRUE(waitUntil([&] { return sink.count() == seconds; })) << chunk;
        EXPECT_EQ(archive->drains(), int(seconds)) << chunk;
    }
    EXPECT_EQ(seconds, 14u); // 240000 samples: the 15th second needs finish
    runTask(archive->finish());
    EXPECT_EQ(sink.count(), 15u);
    EXPECT_EQ(archive->drains(), 15);
}

TEST(AudioArchive, DestroyingTheArchiveRunsWhatWasQueued) {
    Sink sink;
    {
        auto archive = makeArchive(sink);
        ASSERT_TRUE(archive);
        for (int i = 0; i < 10; ++i) archive->append(tone(i * 2400, 2400));
    }
    EXPECT_EQ(sink.count(), 1u) << "the one full second was output; the tail needs finish";
}
