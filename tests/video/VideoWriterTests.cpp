// The meeting video's file writer, capture core and timeline, checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "VideoProbe.h"
#include "capture/VideoCaptureCore.h"
#include "capture/VideoError.h"
#include "capture/VideoFileWriter.h"
#include "capture/VideoSpool.h"
#include "capture/VideoTimeline.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace pemmo {
namespace {

using test::runTask;

VideoFileWriter::Settings writerSettings(int width = 320, int height = 240) {
    return {width, height, 12, 800000, 32000, 10.0};
}

// ---- Timeline

struct TimelineCase {
    const char* name;
    qint64 lastVideoTicks;
    double host;
    std::optional<qint64> ticks;
};

TEST(VideoTimelineTest, PlacesFramesAgainstTheAudioWritten) {
    // Audio written up to tick 32000, its last chunk handed over at host 100.0.
    const TimelineCase cases[] = {
        {"a frame 125 ms later", 0, 100.125, 34000},
        {"capped 0.3 s beyond the audio", 0, 100.5, 36800},
        {"floored one second before", 0, 98.0, 16000},
        {"the floor too close to the last frame", 14935, 98.0, std::nullopt},
        {"the floor just far enough", 14934, 98.0, 16000},
        {"truncated, not rounded", 0, 100.1, 33599},
    };
    for (const auto& c : cases) {
        VideoTimeline timeline;
        timeline.samples = 32000;
        timeline.lastAudioHost = 100.0;
        timeline.lastVideoTicks = c.lastVideoTicks;
        EXPECT_EQ(timeline.videoTime(c.host), c.ticks) << c.name;
    }
}

TEST(VideoTimelineTest, KeepsFramesApartAndWaitsForAudio) {
    VideoTimeline timeline;
    EXPECT_EQ(timeline.videoTime(5.0), std::nullopt) << "no audio yet";
    timeline.samples = 16000;
    timeline.lastAudioHost = 5.0;
    timeline.lastVideoTicks = 0;
    EXPECT_EQ(timeline.videoTime(5.0), 16000);
    EXPECT_EQ(timeline.videoTime(5.0625), std::nullopt) << "1000 ticks is under 1066";
    EXPECT_EQ(timeline.videoTime(5.125), 18000);
    // Audio stalls: frames reach the 0.3 s cap, then all compute the same tick.
    EXPECT_EQ(timeline.videoTime(5.25), 20000);
    EXPECT_EQ(timeline.videoTime(5.5), std::nullopt) << "capped at 20800, under 1066 past 20000";
    EXPECT_EQ(timeline.videoTime(5.75), std::nullopt);
    EXPECT_EQ(timeline.videoTime(7.0), std::nullopt);
    // The first frame after a start sits at the blank frame's distance or later.
    VideoTimeline start;
    start.samples = 2400;
    start.lastAudioHost = 1.0;
    start.lastVideoTicks = 0;
    EXPECT_EQ(start.videoTime(0.0), std::nullopt) << "at 0, on the blank frame";
    EXPECT_EQ(start.videoTime(1.0), 2400);
}

// ---- Writer

class VideoWriterTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(VideoWriterTest, BlankFrameIsVideoRangeBlack) {
    auto writer = VideoFileWriter::create(path("blank.mp4"), writerSettings(1280, 720));
    VideoFrameRef blank = writer->makeBlankFrame();
    ASSERT_TRUE(blank);
    ASSERT_EQ(blank->width, 1280);
    ASSERT_EQ(blank->height, 720);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) ASSERT_EQ(blank->data[0][y * blank->linesize[0] + x], 16);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 1280; ++x) ASSERT_EQ(blank->data[1][y * blank->linesize[1] + x], 128);
    writer->cancel();
}

TEST_F(VideoWriterTest, SpoolFoldersAndFilesAreOwnerOnly) {
    // Whatever the process's umask lets through, a meeting's picture stays with its user: what the
    // spool and the media library create alike.
    const mode_t previous = ::umask(022);
    const QString root = path("video");
    VideoManifest manifest;
    manifest.id = QStringLiteral("spool-1");
    manifest.eventId = QStringLiteral("event-1");
    manifest.createdAt = QDateTime::currentDateTimeUtc();
    auto spool = VideoSpool::create(manifest, root);
    ASSERT_TRUE(spool);
    auto writer = VideoFileWriter::create((*spool)->capturePath(), writerSettings());
    EXPECT_TRUE(writer->appendVideo(writer->makeBlankFrame(), 0));
    EXPECT_TRUE(writer->appendAudio(test::toneChunk(0), 0));
    EXPECT_TRUE(runTask(writer->finish(2400)));
    runTask(VideoFileWriter::makeUploadCopy((*spool)->capturePath(), (*spool)->uploadPath()));
    (*spool)->update([](VideoManifest& m) { m.durationSeconds = 1; });
    ::umask(previous);

    const auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_EQ(modeOf((*spool)->directory()), 0700);
    for (const QString& file : {(*spool)->manifestPath(), (*spool)->capturePath(), (*spool)->uploadPath()})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
}

TEST_F(VideoWriterTest, RefusedAppendsCountNothing) {
    const QString file = path("refused.mp4");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    auto writer = VideoFileWriter::create(file, writerSettings());
    EXPECT_LT(QFileInfo(file).size(), 100000) << "an existing file is replaced";

    EXPECT_FALSE(writer->appendAudio({}, 0)) << "an empty chunk";
    EXPECT_TRUE(writer->appendVideo(writer->makeBlankFrame(), 0));
    EXPECT_TRUE(writer->appendAudio(test::toneChunk(0), 0));
    EXPECT_FALSE(writer->appendVideo(test::colourBarsFrame(640, 480, 1), 1200)) << "a frame of another size";
    EXPECT_EQ(writer->framesDropped(), 1);
    // Over a second of frames waiting: the encoder is behind.
    writer->setBacklog(13, 0);
    EXPECT_FALSE(writer->appendVideo(test::colourBarsFrame(320, 240, 2), 1200));
    EXPECT_EQ(writer->framesDropped(), 2);
    writer->setBacklog(0, 16001);
    EXPECT_FALSE(writer->appendAudio(test::toneChunk(1), 2400));
    EXPECT_EQ(writer->audioChunksDropped(), 1);
    writer->setBacklog(0, 0);

    EXPECT_TRUE(runTask(writer->finish(2400)));
    EXPECT_TRUE(runTask(writer->finish(2400))) << "a second finish repeats the first's answer";
    EXPECT_FALSE(writer->appendVideo(writer->makeBlankFrame(), 4800));
    EXPECT_FALSE(writer->appendAudio(test::toneChunk(1), 2400));
    EXPECT_EQ(writer->framesWritten(), 1);
    EXPECT_EQ(writer->framesDropped(), 2);
    EXPECT_EQ(writer->audioChunksDropped(), 1);
    EXPECT_TRUE(test::decodesCleanly(file));

    writer->cancel();
    EXPECT_FALSE(QFile::exists(file)) << "cancel deletes even a completed file";
}

TEST_F(VideoWriterTest, CancelledWriterLeavesNothing) {
    const QString file = path("cancelled.mp4");
    auto writer = VideoFileWriter::create(file, writerSettings());
    writer->appendAudio(test::toneChunk(0), 0);
    writer->cancel();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(writer->appendAudio(test::toneChunk(1), 2400));
    EXPECT_FALSE(runTask(writer->finish(2400))) << "finish after cancel completes nothing";
    EXPECT_EQ(writer->audioChunksDropped(), 0);
}

TEST_F(VideoWriterTest, AFileCutBeforeItsFirstFragmentStillNamesItsStreams) {
    // A crash before the first fragment leaves what is on disk: the index written at creation must
    // be there, or the recovery cannot even open the file.
    const QString file = path("early.mp4");
    auto writer = VideoFileWriter::create(file, writerSettings());
    writer->appendAudio(test::toneChunk(0), 0);
    const QString cut = path("early-cut.mp4");
    ASSERT_TRUE(QFile::copy(file, cut));
    const auto probed = test::probeVideoFile(cut);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->streams.size(), 2u);
    writer->cancel();
}

TEST_F(VideoWriterTest, UnwritableLocationThrowsTheLibrarysError) {
    try {
        VideoFileWriter::create(path("missing/folder/capture.mp4"), writerSettings());
        FAIL() << "created a writer in a missing folder";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.domain(), VideoFileWriter::errorDomain());
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("creating the file failed: No such file or directory"));
    }
}

TEST_F(VideoWriterTest, UploadCopyOfGarbageFailsWithoutADestination) {
    const QString source = path("garbage.mp4");
    const QString destination = path("upload.mp4");
    for (const QString& name : {source, destination}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie");
    }
    EXPECT_THROW(runTask(VideoFileWriter::makeUploadCopy(source, destination)), Failure);
    EXPECT_FALSE(QFile::exists(destination));
}

TEST_F(VideoWriterTest, UploadCopyOfACaptureCutBeforeItsFirstFragmentIsEmpty) {
    // What a crash leaves when it comes before the first fragment: the index on disk, nothing else.
    // The library would copy it into a file that opens and holds no track.
    const QString capture = path("capture.mp4");
    const QString cut = path("cut.mp4");
    const QString destination = path("upload.mp4");
    auto writer = VideoFileWriter::create(capture, writerSettings());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(QFile::copy(capture, cut));
    writer->cancel();
    ASSERT_GT(QFileInfo(cut).size(), 0);
    try {
        runTask(VideoFileWriter::makeUploadCopy(cut, destination));
        ADD_FAILURE() << "copied a capture that holds nothing";
    } catch (const VideoError& error) {
        EXPECT_EQ(error.kind(), VideoError::Kind::EmptyCapture);
    }
    EXPECT_FALSE(QFile::exists(destination));
}

// ---- Core

// Feeds a core as the recording does: a tone chunk every 150 ms of host time and frames at
// `fps` between them, all with made-up host times (the core never reads a clock).
struct CoreFeed {
    VideoCaptureCore& core;
    int width;
    int height;
    double host = 1000.0;
    int chunk = 0;
    int frame = 0;

    void seconds(double length, double fps) {
        const int chunks = int(std::lround(length / 0.15));
        double nextFrame = host;
        for (int i = 0; i < chunks; ++i) {
            core.appendAudio(test::toneChunk(chunk++), host);
            const double end = host + 0.15;
            for (; nextFrame < end; nextFrame += 1.0 / fps)
                core.appendFrame(test::colourBarsFrame(width, height, frame++), nextFrame);
            host = end;
            // Faster than real time, but never so far ahead that the writer counts itself behind.
            test::waitUntil([&] { return core.framesWaiting() < 6 && core.samplesWaiting() < 8000; });
        }
    }
};

TEST_F(VideoWriterTest, CaptureOfTwentyFiveSecondsReadsBackAsRecorded) {
    const QString file = path("capture.mp4");
    auto core = std::make_unique<VideoCaptureCore>(VideoFileWriter::create(file, writerSettings(640, 360)));
    std::vector<QString> failures;
    core->setOnFailure([&](std::shared_ptr<const Failure> f) { failures.push_back(f->localizedDescription()); });
    core->appendFrame(test::colourBarsFrame(640, 360, 0), 999.0); // before any audio: ignored
    CoreFeed feed{*core, 640, 360};
    feed.seconds(25.05, 12);
    const auto result = runTask(core->finish(), std::chrono::seconds(60));
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(result.completed);
    EXPECT_DOUBLE_EQ(result.seconds, 167.0 * 2400 / 16000);
    EXPECT_EQ(result.dropped, 0);
    EXPECT_EQ(result.audioDropped, 0);

    const auto probed = test::probeVideoFile(file);
    ASSERT_TRUE(probed);
    const auto video = probed->stream(QStringLiteral("h264"));
    const auto audio = probed->stream(QStringLiteral("aac"));
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(probed->streams.size(), 2u);
    EXPECT_EQ(video->profile, QStringLiteral("High"));
    EXPECT_EQ(video->hasBFrames, 0);
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(audio->sampleRate, 16000);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_NEAR(video->duration, 25.05, 0.3);
    EXPECT_NEAR(audio->duration, 25.05, 0.3);
    EXPECT_EQ(int(probed->video.size()), result.frames);

    // The blank frame at 0, then frames on rising times at least 1066 ticks apart, a key frame at
    // least every 4 s.
    ASSERT_GT(probed->video.size(), 250u);
    EXPECT_EQ(probed->video.front().pts, 0);
    qint64 lastKey = 0;
    for (size_t i = 1; i < probed->video.size(); ++i) {
        EXPECT_GE(probed->video[i].pts - probed->video[i - 1].pts, 1066) << "packet " << i;
        if (probed->video[i].key) lastKey = probed->video[i].pts;
        EXPECT_LE(probed->video[i].pts - lastKey, 64000 + 1400) << "packet " << i;
    }
    const QByteArray luma = test::firstLuma(file);
    ASSERT_EQ(luma.size(), 640 * 360);
    EXPECT_TRUE(std::all_of(luma.begin(), luma.end(), [](char c) { return quint8(c) <= 18; })) << "first frame black";

    // Fragments: cut after the second, the file still decodes.
    const auto fragments = test::topLevelBoxes(file, "moof");
    ASSERT_GE(fragments.size(), 3u);
    const QString cut = path("cut.mp4");
    QFile::copy(file, cut);
    ASSERT_TRUE(QFile(cut).resize(fragments[2]));
    int cutFrames = 0;
    EXPECT_TRUE(test::decodesCleanly(cut, &cutFrames));
    EXPECT_GT(cutFrames, 100);

    // The upload copy: index first, the same packets.
    const QString upload = path("upload.mp4");
    runTask(VideoFileWriter::makeUploadCopy(file, upload), std::chrono::seconds(60));
    const auto moov = test::topLevelBoxes(upload, "moov");
    const auto mdat = test::topLevelBoxes(upload, "mdat");
    ASSERT_EQ(moov.size(), 1u);
    ASSERT_FALSE(mdat.empty());
    EXPECT_LT(moov.front(), mdat.front());
    EXPECT_TRUE(test::topLevelBoxes(upload, "moof").empty());
    const auto copied = test::probeVideoFile(upload);
    ASSERT_TRUE(copied);
    const auto sizes = [](const std::vector<test::ProbedPacket>& packets) {
        std::vector<qint64> out;
        for (const auto& p : packets) out.push_back(p.size);
        return out;
    };
    EXPECT_EQ(sizes(copied->video), sizes(probed->video));
    EXPECT_EQ(sizes(copied->audio), sizes(probed->audio));

    // Into an existing destination: replaced.
    runTask(VideoFileWriter::makeUploadCopy(file, upload), std::chrono::seconds(60));
    EXPECT_EQ(test::probeVideoFile(upload)->video.size(), copied->video.size());
}

// A still meeting window (a shared slide) gives few pictures; one that stops changing, or goes
// away, none at the end; one that changes now and then may change just before the sound's end, or
// just after it (a picture stamped beyond the sound, which the file leaves out). However they
// come, the picture lasts as long as the sound (within a frame), in the capture and in the upload
// copy.
TEST_F(VideoWriterTest, ThePictureLastsAsLongAsTheSoundHoweverFewFramesCome) {
    struct Case {
        const char* name;
        double framesPerSecond; // while frames come
        double framesFor;       // seconds with frames, of 6
        // One more picture, this long after the last sound was handed over (negative: before it).
        std::optional<double> lastChange;
    };
    const Case cases[] = {
        {"still", 0.5, 6.0, std::nullopt},
        {"changing to the end", 12, 6.0, std::nullopt},
        {"stops changing", 12, 2.0, std::nullopt},
        {"gone early", 12, 0.5, std::nullopt},
        {"a change just before the end", 0.5, 6.0, -0.04},
        {"a change just after the end", 0.5, 6.0, 0.1},
        {"stopped, then a change just after the end", 12, 2.0, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("still.mp4"), upload = path("still-upload.mp4");
        QFile::remove(file);
        VideoCaptureCore core(VideoFileWriter::create(file, writerSettings()));
        CoreFeed feed{core, 320, 240};
        feed.seconds(c.framesFor, c.framesPerSecond);
        feed.seconds(6.0 - c.framesFor, 1e-9); // audio alone
        // The last chunk went over 0.15 s before the feed's clock.
        if (c.lastChange) core.appendFrame(test::colourBarsFrame(320, 240, feed.frame++), feed.host - 0.15 + *c.lastChange);
        const auto result = runTask(core.finish());
        ASSERT_TRUE(result.completed);
        runTask(VideoFileWriter::makeUploadCopy(file, upload), std::chrono::seconds(60));
        for (const QString& written : {file, upload}) {
            const auto probed = test::probeVideoFile(written);
            ASSERT_TRUE(probed) << written.toStdString();
            const double picture = probed->stream(QStringLiteral("h264"))->duration;
            const double sound = probed->stream(QStringLiteral("aac"))->duration;
            EXPECT_NEAR(picture, sound, 1.0 / 12) << written.toStdString() << ": picture " << picture << " s, sound " << sound << " s";
            EXPECT_TRUE(test::decodesCleanly(written)) << written.toStdString();
        }
    }
}

TEST_F(VideoWriterTest, PausedCoreWritesAudioButNoFrames) {
    const QString file = path("paused.mp4");
    VideoCaptureCore core(VideoFileWriter::create(file, writerSettings()));
    CoreFeed feed{core, 320, 240};
    feed.seconds(1.5, 12);
    core.setPaused(true);
    feed.seconds(1.5, 12);
    core.setPaused(false);
    feed.seconds(1.5, 12);
    const auto result = runTask(core.finish());
    EXPECT_TRUE(result.completed);
    EXPECT_DOUBLE_EQ(result.seconds, 4.5);
    const auto probed = test::probeVideoFile(file);
    ASSERT_TRUE(probed);
    // Nothing between 1.5 s and 3 s but the picture before the pause.
    int inPause = 0;
    for (const auto& p : probed->video)
        if (p.pts > 1.75 * 16000 && p.pts < 3.0 * 16000) ++inPause;
    EXPECT_EQ(inPause, 0);
    EXPECT_GT(probed->video.size(), 30u);
    EXPECT_NEAR(probed->stream(QStringLiteral("aac"))->duration, 4.5, 0.15);
}

TEST_F(VideoWriterTest, CoreEndsWithoutAWriter) {
    struct Case {
        const char* name;
        bool audio;
        bool cancel;
    };
    for (const Case c : {Case{"no audio ever", false, false}, Case{"cancelled", true, true}}) {
        const QString file = path("ended.mp4");
        VideoCaptureCore core(VideoFileWriter::create(file, writerSettings()));
        core.appendFrame(test::colourBarsFrame(320, 240, 0), 1.0);
        if (c.audio) core.appendAudio(test::toneChunk(0), 1.0);
        if (c.cancel) core.cancel();
        EXPECT_EQ(runTask(core.finish()), VideoCaptureCore::FinishResult{}) << c.name;
        EXPECT_FALSE(QFile::exists(file)) << c.name;
        EXPECT_EQ(runTask(core.finish()), VideoCaptureCore::FinishResult{}) << c.name << ": a second finish";
    }
}

TEST_F(VideoWriterTest, CoreFinishedAfterTwelveAndAHalfSeconds) {
    const QString file = path("short.mp4");
    VideoCaptureCore core(VideoFileWriter::create(file, writerSettings()));
    CoreFeed feed{core, 320, 240};
    feed.seconds(12.45, 6); // 83 chunks, 199200 samples
    core.appendAudio(std::vector<qint16>(800, 0), feed.host);
    const auto result = runTask(core.finish());
    EXPECT_TRUE(result.completed);
    EXPECT_DOUBLE_EQ(result.seconds, 12.5);
    const auto probed = test::probeVideoFile(file);
    ASSERT_TRUE(probed);
    // The AAC encoder's priming (1024 samples) shifts both tracks by 64 ms in the file.
    EXPECT_NEAR(probed->stream(QStringLiteral("h264"))->duration, 12.5, 0.15) << "the video ends with the audio";
    EXPECT_EQ(int(probed->video.size()), result.frames) << "frames beyond the audio are not counted";
}

} // namespace
} // namespace pemmo
