#include "foundation/SSEFrames.h"

#include <cstring>

#include "foundation/APIError.h"

namespace pemmo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

} // namespace

void SSEFrameParser::push(QByteArrayView piece, std::vector<JSONValue>& frames) {
    qsizetype pos = 0;
    if (pendingCR_ && !piece.isEmpty()) {
        pendingCR_ = false;
        if (piece.front() == '\n') {
            // The CR that ended the last piece and this LF are one line break.
            takeLine(partial_, frames);
            partial_.clear();
            pos = 1;
        } else {
            partial_.append('\r');
        }
    }
    const char* data = piece.data();
    const qsizetype size = piece.size();
    while (pos < size) {
        const void* found = std::memchr(data + pos, '\n', size_t(size - pos));
        if (!found) {
            qsizetype end = size;
            if (data[end - 1] == '\r') {
                pendingCR_ = true;
                --end;
            }
            partial_.append(data + pos, end - pos);
            return;
        }
        const qsizetype lf = static_cast<const char*>(found) - data;
        qsizetype end = lf;
        if (end > pos && data[end - 1] == '\r') --end; // CR LF is LF
        if (partial_.isEmpty()) {
            takeLine(QByteArrayView(data + pos, end - pos), frames);
        } else {
            partial_.append(data + pos, end - pos);
            takeLine(partial_, frames);
            partial_.clear();
        }
        pos = lf + 1;
    }
}

bool SSEFrameParser::finish(std::vector<JSONValue>& frames) {
    if (pendingCR_) {
        partial_.append('\r');
        pendingCR_ = false;
    }
    // A comment cut short loses nothing; any other line cut short may have been a frame's.
    const bool insideLine = !partial_.isEmpty() && !partial_.startsWith(':');
    if (!partial_.isEmpty()) takeLine(partial_, frames);
    partial_.clear();
    const std::size_t before = frames.size();
    const bool whole = endBlock(frames);
    return whole && !(insideLine && frames.size() == before);
}

void SSEFrameParser::takeLine(QByteArrayView line, std::vector<JSONValue>& frames) {
    if (line.isEmpty()) {
        endBlock(frames);
        return;
    }
    if (!line.startsWith("data:")) return;
    if (hasData_) data_.append('\n');
    data_.append(trimmedBlanks(line.sliced(5)));
    hasData_ = true;
}

bool SSEFrameParser::endBlock(std::vector<JSONValue>& frames) {
    if (!hasData_) return true;
    hasData_ = false;
    std::optional<JSONValue> frame;
    if (QByteArrayView(data_).isValidUtf8())
        frame = parseJSON(data_);
    else
        frame = parseJSON(QString::fromUtf8(data_).toUtf8()); // invalid bytes read as U+FFFD
    data_.clear();
    if (!frame) return false;
    frames.push_back(std::move(*frame));
    return true;
}

QCoro::Task<std::optional<JSONValue>> SSEFrames::next() {
    std::vector<JSONValue> cut;
    while (pending_.empty() && !finished_ && !overLimit_) {
        std::optional<QByteArray> piece = co_await chunks_.next();
        if (piece) {
            received_ += piece->size();
            parser_.push(*piece, cut);
            if ((limits_.total > 0 && received_ > limits_.total) ||
                (limits_.pendingFrame > 0 && parser_.pendingBytes() > limits_.pendingFrame)) {
                // Nothing of the piece that went past a limit counts (not even a final frame in it).
                overLimit_ = true;
                cut.clear();
                chunks_.cancel();
            }
        } else {
            finished_ = true;
            cut_ = !parser_.finish(cut);
        }
        for (auto& frame : cut) pending_.push_back(std::move(frame));
        cut.clear();
    }
    if (pending_.empty() && overLimit_) throw APIError::transport(TransportError::replyTooLarge());
    if (pending_.empty() && cut_) throw APIError::transport(TransportError{TransportError::Kind::ConnectionLost, 0, {}});
    if (pending_.empty()) co_return std::nullopt;
    JSONValue frame = std::move(pending_.front());
    pending_.pop_front();
    co_return frame;
}

} // namespace pemmo
