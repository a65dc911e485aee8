#pragma once
// Reads one video node of a PipeWire remote: the screen or window a person shared through the
// ScreenCast portal, reached over the connection the portal handed out (OpenPipeWireRemote).
// Frames come in shared-memory buffers (memory pointers or memfds, never DMA-BUF) as 32-bit
// pixels; each is handed on as BGRX, the byte order of the X11 window grabber's images, so both
// feed the same converters. The stream ends when the node leaves the remote, the remote fails or
// the connection drops.
//
// Threads: open() and the destructor run on any one thread (the owner's). onImage and onEnded are
// called on the stream's own PipeWire loop thread ("pemmo-screencast"), one call at a time; they
// are set before open() and never called after the destructor returned. onEnded is called at most
// once, and no image follows it.
#include <QtGlobal>
#include <expected>
#include <functional>
#include <memory>

#include "platform/Failure.h"

namespace pemmo {

class PipeWireStream {
public:
    // Error codes of domain "PemmoMac.PipeWireStream".
    enum Code { NoRemote = 1, NoStream = 2, Ended = 3 };

    // One frame: BGRX pixels, valid only during the callback.
    struct Image {
        const uchar* pixels = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
    };

    PipeWireStream();
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    std::function<void(const Image&)> onImage;
    std::function<void(const PlatformError&)> onEnded;

    // Connects over `remoteFd` (duplicated; the caller keeps its own) to the node `nodeId`.
    // At most `maxFramesPerSecond` images a second are handed on.
    std::expected<void, PlatformError> open(int remoteFd, quint32 nodeId, int maxFramesPerSecond = 12);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo
