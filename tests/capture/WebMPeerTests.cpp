// Real readers check the stream we write: ffprobe and ffmpeg (libavformat's Matroska demuxer and
// libopus decoding) and mkvinfo (mkvtoolnix).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <mutex>
#include <numbers>

#include "WebMTestSupport.h"
#include "capture/AudioArchive.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

struct Stream {
    QByteArray header;
    std::vector<QByteArray> clusters;
    QByteArray bytes(size_t clusterCount) const {
        QByteArray out = header;
        for (size_t i = 0; i < std::min(clusterCount, clusters.size()); ++i) out += clusters[i];
        return out;
    }
    QByteArray all() const { return bytes(clusters.size()); }
};

// `seconds` of a sine through the production archive, in 150 ms chunks.
Stream encodeTone(double frequency, double seconds) {
    Stream stream;
    std::mutex mutex;
    auto archive = AudioArchive::create(
        [&](const QByteArray& b) {
            std::lock_guard lock(mutex);
            stream.clusters.push_back(b);
        },
        24000, QStringLiteral("dev"));
    if (!archive) {
        ADD_FAILURE() << "no archive";
        return stream;
    }
    stream.header = (*archive)->header();
    const qint64 total = qint64(seconds * 16000);
    for (qint64 at = 0; at < total; at += 2400) {
        std::vector<qint16> chunk(size_t(std::min<qint64>(2400, total - at)));
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = qint16(9000 * std::sin(2 * std::numbers::pi * frequency * double(at + qint64(i)) / 16000));
        }
        (*archive)->append(chunk);
    }
    runTask((*archive)->finish());
    return stream;
}

class WebMPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffprobe", "ffmpeg", "mkvinfo"}) {
            if (!haveTool(QString::fromLatin1(tool))) GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(dir.isValid());
    }
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("stream.webm")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Decodes a stream to 16 kHz mono s16le; fails the test on any decoder complaint.
    std::vector<qint16> decode(const QString& path) {
        QByteArray errors;
        auto pcm = runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1",
                                                      "-ar", "16000", "-"}, &errors);
        EXPECT_TRUE(pcm) << "ffmpeg failed: " << errors.toStdString();
        EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
        if (!pcm) return {};
        std::vector<qint16> out(size_t(pcm->size() / 2));
        std::memcpy(out.data(), pcm->constData(), out.size() * 2);
        return out;
    }
    QTemporaryDir dir;
};

double dominantFrequency(const std::vector<qint16>& s, double rate) {
    // Rising zero crossings over the settled middle of the signal.
    std::vector<size_t> rises;
    for (size_t i = s.size() / 10; i < s.size() * 9 / 10; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) rises.push_back(i);
    }
    if (rises.size() < 2) return 0;
    return double(rises.size() - 1) * rate / double(rises.back() - rises.front());
}

} // namespace

TEST_F(WebMPeerTest, FfprobeSeesOneMonoOpusTrackOfTheInputsLength) {
    const Stream stream = encodeTone(440, 5.0);
    const QString path = write(stream.all());
    auto json = runTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-count_packets",
                                                    "-of", "json", path});
    ASSERT_TRUE(json);
    const QJsonObject probe = QJsonDocument::fromJson(*json).object();
    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject s = streams[0].toObject();
    EXPECT_EQ(s["codec_name"].toString(), "opus");
    EXPECT_EQ(s["codec_type"].toString(), "audio");
    EXPECT_EQ(s["channels"].toInt(), 1);
    EXPECT_EQ(s["nb_read_packets"].toString().toInt(), 250);
    EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "matroska,webm");

    // A live stream declares no duration; its length is where the last packet ends, the codec
    // delay taken off the start.
    auto packets = runTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                       "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    ASSERT_TRUE(packets);
    const auto lines = packets->trimmed().split('\n');
    ASSERT_EQ(lines.size(), 250);
    const auto last = lines.back().split(',');
    ASSERT_EQ(last.size(), 2);
    EXPECT_NEAR(last[0].toDouble() + last[1].toDouble(), 5.0, 0.040);
    EXPECT_NEAR(lines.front().split(',')[0].toDouble(), -0.0065, 0.001) << "CodecDelay applied";

    // Length as a decoder sees it: the decoded samples, with the codec delay removed.
    const auto pcm = decode(path);
    EXPECT_NEAR(double(pcm.size()) / 16000.0, 5.0, 0.040);
}

TEST_F(WebMPeerTest, FfmpegDecodesA440HzInputBackTo440Hz) {
    const auto pcm = decode(write(encodeTone(440, 3.0).all()));
    ASSERT_GT(pcm.size(), 40000u);
    EXPECT_NEAR(dominantFrequency(pcm, 16000), 440, 2);
    double sum = 0;
    for (size_t i = 8000; i < pcm.size() - 8000; ++i) sum += double(pcm[i]) * pcm[i];
    EXPECT_NEAR(std::sqrt(sum / double(pcm.size() - 16000)), 9000 / std::numbers::sqrt2, 1200);
}

TEST_F(WebMPeerTest, MkvinfoShowsTheTrackCodecDelayAndOneSecondClusters) {
    const Stream stream = encodeTone(300, 3.5);
    QByteArray errors;
    auto info = runTool(QStringLiteral("mkvinfo"), {"--ui-language", "en_US", "-v", write(stream.all())}, &errors);
    ASSERT_TRUE(info) << errors.toStdString();
    const QString text = QString::fromUtf8(*info);
    for (const char* line : {"Document type: webm", "Segment: size unknown", "Timestamp scale: 1000000",
                             "Multiplexing application: PemmoMac", "Writing application: PemmoMac dev",
                             "Track UID: 23325903477", "Track type: audio", "Codec ID: A_OPUS",
                             "Codec-inherent delay: 00:00:00.006500000", "Seek pre-roll: 00:00:00.080000000",
                             "Codec's private data: size 19", "Sampling frequency: 48000", "Channels: 1"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
    }
    EXPECT_EQ(text.count("|+ Cluster\n"), 4) << "3.5 s: clusters at 0, 1, 2 and 3 s";
    for (int second = 0; second < 4; ++second) {
        EXPECT_TRUE(text.contains(QStringLiteral("Cluster timestamp: 00:00:0%1.000000000").arg(second))) << second;
    }
    EXPECT_EQ(text.count("Simple block: key, track number 1, 1 frame(s)"), 175);
    EXPECT_TRUE(text.contains("timestamp 00:00:03.480000000")) << "the last block";
    EXPECT_FALSE(text.contains("Error")) << text.toStdString();
}

TEST_F(WebMPeerTest, AStreamCutAfterAnyWholeClusterDecodes) {
    // The stream is uploaded in pieces while it is written: every prefix that ends on a Cluster
    // boundary must be a valid stream.
    const Stream stream = encodeTone(440, 4.3);
    ASSERT_EQ(stream.clusters.size(), 5u);
    for (size_t k = 1; k <= stream.clusters.size(); ++k) {
        const auto pcm = decode(write(stream.bytes(k), QStringLiteral("cut-%1.webm").arg(k)));
        const double expected = k < stream.clusters.size() ? double(k) : 4.3;
        EXPECT_NEAR(double(pcm.size()) / 16000.0, expected, 0.040) << k << " clusters";
    }
}
