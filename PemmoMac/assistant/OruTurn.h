#pragma once
// The wire format of one turn with the assistant: the request body with its history, the two
// endpoints (a stream of server-sent events, and a JSON reply used when streaming is not
// available), the events of the stream, the keys of the final frame, and the run of one turn
// from the request to its outcome.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "assistant/OruAttachment.h"
#include "assistant/OruPersona.h"
#include "foundation/JSONValue.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
struct OruMessage;

inline constexpr auto kOruStreamPath = "/chatbots/context-chat/stream";
inline constexpr auto kOruFallbackPath = "/chatbots/context-chat";
// What a streamed reply may make us hold: one frame still open, and the whole stream (as much as
// a reply that is not streamed).
inline constexpr qsizetype kOruMaxPendingFrameBytes = 1024 * 1024;
inline constexpr qsizetype kOruMaxStreamBytes = 4 * 1024 * 1024;
// The longest question, in user-perceived characters.
inline constexpr int kOruQuestionLimit = 8000;

// The question as sent: blanks and line breaks trimmed at both ends, then cut to its first
// kOruQuestionLimit grapheme clusters (an emoji sequence counts once).
QString oruQuestionText(const QString& text);

// The recent conversation sent with a question, oldest first: finished messages with text only,
// starting at a user entry, then the last `limit` entries.
JSONValue oruHistory(const std::vector<OruMessage>& messages, int limit);

// A new request identifier: a random UUID in upper-case canonical form.
QString oruRequestID();

struct OruTurnBody {
    JSONObject extra;                   // the caller's keys; the turn's own replace them
    QString message;
    JSONValue history;
    QString requestID;
    std::optional<QString> conversationID;
    std::optional<OruPersona> mode;     // the pinned persona; absent under Auto
    std::vector<OruAttachment> attachments;

    JSONValue json() const;
    QByteArray serialized() const;
};

// One event of the stream that updates the reply without ending the turn.
struct OruTurnEvent {
    enum class Kind { toolStart, thinking, textReset, textDelta };
    Kind kind = Kind::thinking;
    std::optional<QString> label;   // tool start
    std::optional<QString> detail;  // tool start
    std::optional<QString> tool;    // tool start
    QString text;                   // text delta

    bool operator==(const OruTurnEvent&) const = default;
};

// What one frame of the stream means for the turn.
struct OruTurnFrame {
    enum class Kind { ignored, event, done, ended };
    Kind kind = Kind::ignored;
    OruTurnEvent event;  // Kind::event
    QString endText;     // Kind::ended: the user-facing text

    static OruTurnFrame read(const JSONValue& frame);
};

// The keys of a final frame (the "done" event, or the fallback's reply body).
struct OruFinalFrame {
    QString response;
    JSONValue::Array clientActions;
    std::optional<OruPersona> persona;
    JSONValue toolTrace;
    bool persisted = true;
    std::optional<QString> voiceMessageID;
    std::optional<QString> conversationID;

    static OruFinalFrame read(const JSONValue& frame);
};

// The texts of a turn's failures (localized).
namespace oruTurnText {
QString interrupted();
QString endedEarly();
QString serviceError();
QString stopped();
QString tooLarge();
} // namespace oruTurnText

// Where a running turn reports. Each is called at most as the protocol says; the caller checks
// that the turn is still current before it applies anything.
struct OruTurnSink {
    std::function<void(const OruTurnEvent&)> onEvent;
    std::function<void(const JSONValue&)> onFinalFrame;
    std::function<void(const QString&)> onEnded;
    // The stream could not be opened and the fallback request goes out now.
    std::function<void()> onFallback;
};

struct OruTurnCall {
    OruTurnCall(QByteArray body, std::chrono::seconds timeout) : body(std::move(body)), timeout(timeout) {}
    QByteArray body;
    std::chrono::seconds timeout;
    // Asked by the REST client before each request goes out (and before a retry after sign-in).
    std::function<QCoro::Task<bool>()> isStillAuthorized;
    // Asked before each frame: false stops reading without a word.
    std::function<bool()> isCurrent;
    CancellationToken token;
};

// Runs one turn to its outcome, reported to `sink`. Returns when the turn is over; never throws.
QCoro::Task<void> runOruTurn(APIClient& api, OruTurnCall call, OruTurnSink sink);

} // namespace pemmo
