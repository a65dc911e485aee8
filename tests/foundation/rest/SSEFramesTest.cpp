// Cutting server-sent events into frames, and the chunk stream under it, without a network.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "devservice/modules/RestTestModule.h"
#include "foundation/APIError.h"
#include "foundation/SSEFrames.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

QList<JSONValue> expectedAwkwardFrames() {
    QList<JSONValue> frames;
    for (const QJsonValue& v : dev::RestTestModule::awkwardFrames()) frames.append(JSONValue::fromAny(v));
    return frames;
}

QList<JSONValue> parse(const QList<QByteArray>& pieces) {
    SSEFrameParser parser;
    std::vector<JSONValue> frames;
    for (const QByteArray& piece : pieces) parser.push(piece, frames);
    parser.finish(frames);
    return QList<JSONValue>(frames.begin(), frames.end());
}

TEST(SSEFrameParser, AnyCutOfTheStreamGivesTheSameFrames) {
    const QByteArray body = dev::RestTestModule::awkwardBody();
    const QList<JSONValue> expected = expectedAwkwardFrames();
    ASSERT_EQ(parse({body}), expected);
    for (qsizetype at = 0; at <= body.size(); ++at)
        ASSERT_EQ(parse({body.left(at), body.mid(at)}), expected) << "cut at " << at;
    QList<QByteArray> bytes;
    for (char c : body) bytes.append(QByteArray(1, c));
    EXPECT_EQ(parse(bytes), expected);
}

TEST(SSEFrameParser, FramesComeOutWhenTheirBlankLineArrives) {
    SSEFrameParser parser;
    std::vector<JSONValue> frames;
    parser.push("data: {\"type\":\"text_delta\",\"text\":\"caf\xC3", frames);
    EXPECT_TRUE(frames.empty());
    parser.push("\xA9\"}\n", frames);
    EXPECT_TRUE(frames.empty());
    parser.push("\ndata: 2\n\ndata: 3", frames); // one piece holding a whole event and half of one
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["text"], JSONValue(QStringLiteral("caf\u00e9")));
    EXPECT_EQ(frames[1], JSONValue(2));
    parser.finish(frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2], JSONValue(3));
}

TEST(SSEFrameParser, LineBreaksAndFields) {
    struct Case {
        const char* name;
        QByteArray body;
        QList<JSONValue> frames;
    };
    const QList<Case> cases = {
        {"CR LF blank line", "data: 1\r\n\r\ndata: 2\r\n\r\n", {JSONValue(1), JSONValue(2)}},
        {"lone CR is no break", "data: [1,\r2]\n\n", {JSONValue::array({1, 2})}},
        {"CR CR LF keeps one CR (JSON white space)", "data: 1\r\r\n\r\n", {JSONValue(1)}},
        {"CR at the very end", "data: 5\r", {JSONValue(5)}},
        {"comments only", ": a\n: b\n\n", {}},
        {"other fields ignored", "event: x\nid: 3\nretry: 9\ndata: true\n\n", {JSONValue(true)}},
        {"prefix is exact", "Data: 1\n data: 2\ndata 3\n\n", {}},
        {"blanks trimmed", "data:\t  \"x\"\t \n\n", {JSONValue(QStringLiteral("x"))}},
        {"data lines joined with LF", "data: [1,\ndata: 2]\n\n", {JSONValue::array({1, 2})}},
        {"not JSON dropped", "data: nope\n\ndata: 4\n\n", {JSONValue(4)}},
        {"three LFs", "data: 1\n\n\ndata: 2", {JSONValue(1), JSONValue(2)}},
        {"invalid UTF-8 reads as U+FFFD", "data: \"a\xFF\x62\"\n\n", {JSONValue(QStringLiteral("a\uFFFDb"))}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse({c.body}), c.frames) << c.name;
}

TEST(SSEFrameParser, AStreamEndingInsideAFrameWasCut) {
    struct Case {
        const char* name;
        QByteArray body;
        QList<JSONValue> frames;
        bool whole;
    };
    const QList<Case> cases = {
        {"last block without blank line", "data: 1\n\ndata: 2\n", {JSONValue(1), JSONValue(2)}, true},
        {"last line without line break", "data: 2", {JSONValue(2)}, true},
        {"empty stream", "", {}, true},
        {"closed block not JSON is only dropped", "data: nope\n\n", {}, true},
        {"comment cut short", "data: 1\n\n: keep-al", {JSONValue(1)}, true},
        {"cut inside the JSON", "data: 1\n\ndata: {\"type\":\"text_de", {JSONValue(1)}, false},
        {"cut after a line of a longer frame", "data: [1,\n", {}, false},
        {"cut inside the field name", "data: 1\n\nda", {JSONValue(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSEFrameParser parser;
        std::vector<JSONValue> frames;
        parser.push(c.body, frames);
        EXPECT_EQ(parser.finish(frames), c.whole);
        EXPECT_EQ(QList<JSONValue>(frames.begin(), frames.end()), c.frames);
    }
}

// Reads every frame, then how the stream ended: "end", or the transport failure's kind.
QCoro::Task<QList<JSONValue>> readToTheEnd(SSEFrames& frames) {
    QList<JSONValue> got;
    try {
        while (auto frame = co_await frames.next()) got.append(*frame);
        got.append(JSONValue(QStringLiteral("end")));
    } catch (const APIError& error) {
        got.append(JSONValue(int(error.transportError().kind)));
    }
    co_return got;
}

TEST(SSEFrames, HandsOutParsedFramesBeforeTheStreamsFailure) {
    using Kind = TransportError::Kind;
    const QByteArray cutBody = "data: 1\n\ndata: 2\n\ndata: {\"cut";
    // The transport failing, and the transport ending cleanly inside a frame (as the network layer
    // can after a reset), are both a failure after the whole frames.
    auto [failing, failingProducer] = ChunkStream::make();
    SSEFrames failed(std::move(failing));
    failingProducer.push(cutBody);
    failingProducer.fail(std::make_exception_ptr(APIError::transport(TransportError::timedOut())));
    EXPECT_EQ(runTask(readToTheEnd(failed)),
              (QList<JSONValue>{JSONValue(1), JSONValue(2), JSONValue(int(Kind::TimedOut))}));

    auto [ending, endingProducer] = ChunkStream::make();
    SSEFrames cut(std::move(ending));
    endingProducer.push(cutBody);
    endingProducer.finish();
    EXPECT_EQ(runTask(readToTheEnd(cut)),
              (QList<JSONValue>{JSONValue(1), JSONValue(2), JSONValue(int(Kind::ConnectionLost))}));

    auto [whole, wholeProducer] = ChunkStream::make();
    SSEFrames finished(std::move(whole));
    wholeProducer.push("data: 1\n\ndata: 2");
    wholeProducer.finish();
    EXPECT_EQ(runTask(readToTheEnd(finished)),
              (QList<JSONValue>{JSONValue(1), JSONValue(2), JSONValue(QStringLiteral("end"))}));
}

TEST(ChunkStream, DroppingTheReaderTerminatesOnceAndOnlyBeforeTheEnd) {
    int terminations = 0;
    {
        auto [stream, producer] = ChunkStream::make([&] { ++terminations; });
        producer.push("a");
        ChunkStream moved = std::move(stream);
        EXPECT_FALSE(producer.isTerminated());
        moved.cancel();
        EXPECT_TRUE(producer.isTerminated());
        producer.push("ignored");
    }
    EXPECT_EQ(terminations, 1);
    {
        auto [stream, producer] = ChunkStream::make([&] { ++terminations; });
        producer.finish();
    }
    EXPECT_EQ(terminations, 1);
}

TEST(ChunkStream, AWaitingReaderResumesWithEachPiece) {
    auto [stream, producer] = ChunkStream::make();
    QList<QByteArray> got;
    bool ended = false;
    auto read = [&]() -> QCoro::Task<void> {
        while (auto piece = co_await stream.next()) got.append(*piece);
        ended = true;
    };
    auto task = read();
    EXPECT_TRUE(got.isEmpty());
    producer.push("one");
    producer.push("two");
    EXPECT_EQ(got, (QList<QByteArray>{"one", "two"}));
    EXPECT_FALSE(ended);
    producer.finish();
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace pemmo::test
