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

TEST(SSEFrames, HandsOutParsedFramesBeforeTheStreamsFailure) {
    auto [stream, producer] = ChunkStream::make();
    SSEFrames frames(std::move(stream));
    producer.push("data: 1\n\ndata: 2\n\ndata: {\"cut");
    producer.fail(std::make_exception_ptr(APIError::transport(TransportError::timedOut())));
    auto read = [&]() -> QCoro::Task<QList<JSONValue>> {
        QList<JSONValue> got;
        try {
            while (auto frame = co_await frames.next()) got.append(*frame);
        } catch (const APIError&) {
            got.append(JSONValue(QStringLiteral("failed")));
        }
        co_return got;
    };
    EXPECT_EQ(runTask(read()), (QList<JSONValue>{JSONValue(1), JSONValue(2), JSONValue(QStringLiteral("failed"))}));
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
