#pragma once
// Server-sent events cut into JSON frames.
//
// A block of the event stream ends at a blank line (CR LF counts as LF; a lone CR is no line
// break). In a block only the lines that begin exactly with "data:" count: the five characters go,
// spaces and tabs are trimmed at both ends, and the values are joined with LF and read as JSON
// (a bare scalar allowed). A block without data lines, or whose data is not JSON, yields nothing.
// Comment lines (":...") and the "event", "id" and "retry" fields are ignored. At the end of the
// stream the last block needs no closing blank line; bytes that are not UTF-8 read as U+FFFD.
//
// A stream that ends inside a frame was cut, whatever the transport said: the network layer can
// end a chunked reply whose connection was reset as if it were complete. So when the last block,
// left open at the end, holds data that is not JSON, or the stream stops inside a line that is
// not a comment and the block gives no frame, the end counts as a lost connection. A whole frame
// without its blank line (or without its last line break) is still a frame.
//
// The work is linear in the bytes received: each byte is looked at once, whatever the size of an
// event or of the pieces it arrives in.
#include <QByteArray>
#include <deque>
#include <optional>
#include <vector>

#include "foundation/JSONValue.h"
#include "foundation/StreamingTask.h"

namespace pemmo {

class SSEFrameParser {
public:
    // Feeds the next piece of the stream; appends the frame of every block it completes.
    void push(QByteArrayView piece, std::vector<JSONValue>& frames);
    // The stream ended: the last block is complete without its blank line. False when the stream
    // ended inside a frame (see above): the frame is lost, the stream was cut.
    bool finish(std::vector<JSONValue>& frames);
    // Bytes held for the frame not yet complete: its line so far and its data so far.
    qsizetype pendingBytes() const { return partial_.size() + data_.size(); }

private:
    void takeLine(QByteArrayView line, std::vector<JSONValue>& frames);
    // Ends the current block; false when it held data that is not JSON.
    bool endBlock(std::vector<JSONValue>& frames);

    QByteArray partial_;     // the current line so far, when it spans pieces
    bool pendingCR_ = false; // the last piece ended with CR: it may be half of CR LF
    QByteArray data_;        // the block's data values so far, joined with LF
    bool hasData_ = false;
};

// The frames of an open event stream, one at a time and in order.
class SSEFrames {
public:
    // Bounds on what a hostile or broken server can make us hold; 0 means no bound. A line that
    // never ends or a frame that never closes is cut at `pendingFrame` bytes; the whole stream at
    // `total` bytes.
    struct Limits {
        qsizetype pendingFrame = 0;
        qsizetype total = 0;
    };

    explicit SSEFrames(ChunkStream chunks) : chunks_(std::move(chunks)) {}
    SSEFrames(ChunkStream chunks, Limits limits) : chunks_(std::move(chunks)), limits_(limits) {}

    // The next frame; absent when the stream is over; rethrows the chunk stream's failure
    // (frames already cut are handed out first); fails with APIError transport ConnectionLost
    // when the stream ended inside a frame. Past a limit, the transfer is cancelled and the
    // call fails with APIError transport ReplyTooLarge (frames of earlier pieces are handed out
    // first; none of the piece that went past the limit).
    QCoro::Task<std::optional<JSONValue>> next();

private:
    ChunkStream chunks_;
    Limits limits_;
    qsizetype received_ = 0;
    bool overLimit_ = false;
    SSEFrameParser parser_;
    std::deque<JSONValue> pending_;
    bool finished_ = false;
    bool cut_ = false; // ended inside a frame
};

} // namespace pemmo
