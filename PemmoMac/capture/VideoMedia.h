#pragma once
// The one seam between the meeting video and the media library (the H.264 and AAC encoders, the
// MP4 muxer, the pixel scaler). Those libraries and everything they pull in (TLS, network
// protocols, dozens of codecs) cost megabytes of memory as soon as they are mapped, yet only a
// meeting video uses them, so the application does not link them: they live in a module of their
// own (media/), loaded by videoMedia() the first time a video frame, scaler or file is made, and
// the video code talks to them through this interface. Only the media library's own frame and
// scaler types (by pointer), plain values and Qt's types cross it; the module uses nothing of the
// application. The frame's fields are read and written on this side (the headers define them;
// reading a field maps nothing).
//
// Failures are the media library's negative error codes; 0 is success.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace pemmo {

// The shape of one meeting-video file (see VideoFileWriter::Settings), in ticks of `timescale`.
struct VideoMediaSettings {
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
    int videoBitsPerSecond = 0;
    int audioBitsPerSecond = 0;
    double fragmentSeconds = 0;
    int timescale = 0;
};

// One fragmented MP4 file being written: H.264 from NV12 frames, AAC from mono samples. Used from
// one thread at a time. The first failure sticks: every later call does nothing and returns it.
class VideoMediaFile {
public:
    virtual ~VideoMediaFile() = default;
    // Encodes `frame` (of the file's size) at `ticks`, a key frame at least every 4 s.
    virtual int encodeVideo(AVFrame* frame, qint64 ticks) = 0;
    // Encodes `count` samples starting at `ticks`; a chunk that does not follow on from the last
    // closes the encoder frame under way.
    virtual int encodeAudio(const qint16* samples, qsizetype count, qint64 ticks) = 0;
    // Flushes both encoders, ends the pictures at `endTicks` (those beyond it are dropped and
    // counted in `trimmed`), writes the index and closes the file.
    virtual int complete(qint64 endTicks, int* trimmed) = 0;
    // Closes the file where it stands; nothing more is written.
    virtual void close() = 0;
    // Open and not failed.
    virtual bool ok() const = 0;
    // What the first failure was doing ("encoding failed"), for the log.
    virtual const char* failedStep() const = 0;
};

class VideoMedia {
public:
    virtual ~VideoMedia() = default;

    // An NV12 video-range frame of `width` × `height` with its buffers; null when memory runs out.
    virtual AVFrame* newFrame(int width, int height) = 0;
    virtual void freeFrame(AVFrame* frame) = 0;

    // A scaler from full-range BGRX pixels of the source size to video-range NV12 of the target
    // size; null when the sizes are refused.
    virtual SwsContext* newScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) = 0;
    virtual void freeScaler(SwsContext* scaler) = 0;
    // Scales one picture into the two planes at `planes` (rows `strides` bytes apart).
    virtual bool scale(SwsContext* scaler, const uchar* bgrx, int stride, int sourceHeight, uchar* const planes[2],
                       const int strides[2]) = 0;

    // Why a file could not be started: the step that failed ("opening the H.264 encoder failed")
    // and the library's code, or 0 when it gave none (a missing encoder, say).
    struct CreateFailure {
        const char* step = "";
        int error = 0;
    };
    // Starts the file at `path` (an existing one is replaced by the caller). `createFile` runs just
    // before the file is opened and makes it (owner-only: the library keeps an existing file's
    // mode); false fails with the system's error. Null on failure, with `failure` set.
    virtual std::unique_ptr<VideoMediaFile> createFile(const QByteArray& path, const VideoMediaSettings& settings,
                                                       const std::function<bool()>& createFile,
                                                       CreateFailure* failure) = 0;

    // Copies the finished file `source` into `destination` with its index first, nothing
    // re-encoded; `createFile` as above. Stops as soon as `cancelled` says so. Leaves no
    // destination unless it succeeded. A source that holds no picture and no sound (a capture cut
    // before its first fragment) is `empty`, with no destination either.
    struct RemuxResult {
        int error = 0;     // the library's code, when it gave one
        const char* step = ""; // what failed, for the log
        bool failed = false;
        bool cancelled = false;
        bool empty = false;
    };
    virtual RemuxResult remux(const QByteArray& source, const QByteArray& destination,
                              const std::function<bool()>& createFile, const std::function<bool()>& cancelled) = 0;

    // The library's text for an error code.
    virtual QString errorText(int code) = 0;
};

using CreateVideoMedia = VideoMedia* (*)();

// The module, loaded on first use; null when it cannot be loaded (no video then). Thread-safe.
VideoMedia* videoMedia();

} // namespace pemmo

// The module's one entry point.
extern "C" pemmo::VideoMedia* pemmoCreateVideoMedia();
