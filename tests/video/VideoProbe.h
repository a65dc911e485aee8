#pragma once
// What the meeting-video tests read back from an MP4 with the real tools (ffprobe, ffmpeg), and the
// synthetic media they feed in: colour bars with a frame counter, and a 440 Hz tone in 150 ms
// chunks.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "capture/VideoFrame.h"

namespace pemmo::test {

struct ProbedStream {
    QString codec;       // "h264", "aac"
    QString profile;     // "High", "LC"
    int hasBFrames = -1; // ffprobe's has_b_frames
    int sampleRate = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
    double duration = -1; // seconds, from the stream's packets
    double timeBase = 0;  // seconds per tick of its packets' times
};

struct ProbedPacket {
    qint64 pts = 0; // in the stream's time base
    qint64 size = 0;
    bool key = false;
};

struct ProbedFile {
    double seconds = -1; // the container's duration
    std::vector<ProbedStream> streams;
    std::vector<ProbedPacket> video;
    std::vector<ProbedPacket> audio;
    std::optional<ProbedStream> stream(const QString& codec) const;
    // The video packets' presentation times in seconds, in order.
    std::vector<double> videoTimes() const;
};

// ffprobe's view of `path`; none when it cannot read it.
std::optional<ProbedFile> probeVideoFile(const QString& path);
// True when ffmpeg decodes every packet of `path` without an error; `frames` gets the decoded
// video frames.
bool decodesCleanly(const QString& path, int* frames = nullptr);
// The luma plane of the first decoded picture (gray, 8 bits).
QByteArray firstLuma(const QString& path);
// Offsets of the top-level boxes of type `type` ("moof", "moov", "mdat").
std::vector<qint64> topLevelBoxes(const QString& path, const QByteArray& type);
// Whether the index ("moov") comes before any media ("mdat" or "moof").
bool indexComesFirst(const QString& path);

// Colour bars with the frame's number drawn as a moving block and as binary cells, different in
// every frame.
QImage colourBars(int width, int height, int frameNumber);
// Bars as an NV12 frame of the converter's pool size.
VideoFrameRef colourBarsFrame(int width, int height, int frameNumber);
// 2400 samples (150 ms at 16 kHz) of a 440 Hz tone, continuing from `chunkNumber`'s start.
std::vector<qint16> toneChunk(int chunkNumber);

} // namespace pemmo::test
