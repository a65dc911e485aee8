// Streamed replies against the development service: pieces in order as they arrive, the end of
// the body, failures mid-stream, cancellation, error statuses and the request rules of streams.
#include "RestFixture.h"
#include "foundation/SSEFrames.h"

namespace pemmo::test {
namespace {

using dev::Reply;
using dev::RestTestModule;
using namespace std::chrono_literals;

APIClient::Request streamRequest(const QString& name) {
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/_test/stream/") + name);
    request.withBody("{\"message\":\"hi\"}", QStringLiteral("application/json"));
    request.isStillAuthorized = []() -> QCoro::Task<bool> { co_return true; };
    return request;
}

// Reads until the end, recording every piece; a failure is kept rather than thrown.
struct Drained {
    QList<QByteArray> pieces;
    std::exception_ptr failure;
    QByteArray joined() const {
        QByteArray all;
        for (const auto& p : pieces) all.append(p);
        return all;
    }
};

QCoro::Task<Drained> drain(QCoro::Task<ChunkStream> opening) {
    Drained drained;
    ChunkStream stream = co_await std::move(opening);
    try {
        while (auto piece = co_await stream.next()) drained.pieces.append(*piece);
    } catch (...) {
        drained.failure = std::current_exception();
    }
    co_return drained;
}

class StreamTest : public RestFixture {};

TEST_F(StreamTest, PiecesArriveInOrderThenTheStreamEnds) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: 1\n\n", 0ms}, {"data: 2\n\n", 60ms}, {"data: 3\n\n", 60ms}};
    module->setStream(QStringLiteral("three"), script);
    const Drained drained = runTask(drain(client->stream(streamRequest(QStringLiteral("three")))));
    EXPECT_FALSE(drained.failure);
    EXPECT_EQ(drained.joined(), QByteArray("data: 1\n\ndata: 2\n\ndata: 3\n\n"));
    EXPECT_GE(drained.pieces.size(), 2); // delivered as they came, not as one body
}

TEST_F(StreamTest, EmptyBodyEndsWithoutPieces) {
    module->setStream(QStringLiteral("empty"), {});
    const Drained drained = runTask(drain(client->stream(streamRequest(QStringLiteral("empty")))));
    EXPECT_FALSE(drained.failure);
    EXPECT_TRUE(drained.pieces.isEmpty());
}

TEST_F(StreamTest, RequestCarriesStreamHeadersAndTheWorkspaceOnEveryPath) {
    client->setWorkspaceID(QStringLiteral("ws-2"));
    dev->script(QStringLiteral("POST"), QStringLiteral("/users/profile"), Reply::text("", 200, "text/event-stream"));
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/users/profile"));
    request.withBody("{}", QStringLiteral("application/json"));
    runTask(drain(client->stream(request)));

    const dev::Request& r = received().first();
    EXPECT_EQ(r.header("Accept"), QByteArray("text/event-stream"));
    EXPECT_EQ(r.header("X-Pemmo-Workspace"), QByteArray("ws-2"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer token-0"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(r.header("X-Pemmo-Client"), QByteArray("mac"));
    EXPECT_EQ(r.header("User-Agent"), userAgent().toUtf8());
}

TEST_F(StreamTest, DroppedConnectionFailsAfterThePiecesReceived) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: 1\n\n", 0ms}, {"data: 2\n\n", 30ms}};
    script.ending = RestTestModule::Ending::Drop;
    script.endAfter = 50ms;
    module->setStream(QStringLiteral("drop"), script);
    const Drained drained = runTask(drain(client->stream(streamRequest(QStringLiteral("drop")))));
    EXPECT_EQ(drained.joined(), QByteArray("data: 1\n\ndata: 2\n\n"));
    ASSERT_TRUE(drained.failure);
    try {
        std::rethrow_exception(drained.failure);
    } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Kind::Transport);
    }
}

TEST_F(StreamTest, ReaderThatStopsCancelsTheTransfer) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: 1\n\n", 0ms}, {"data: 2\n\n", 20ms}};
    script.ending = RestTestModule::Ending::Stall;
    module->setStream(QStringLiteral("stall"), script);

    // The pieces arrive while the reply is still open; then the reader drops the stream.
    auto readSome = [this]() -> QCoro::Task<QByteArray> {
        ChunkStream stream = co_await client->stream(streamRequest(QStringLiteral("stall")));
        QByteArray got;
        while (got.size() < 18) got.append(*co_await stream.next());
        co_return got;
    };
    EXPECT_EQ(runTask(readSome()), QByteArray("data: 1\n\ndata: 2\n\n"));
    EXPECT_TRUE(waitUntil([&] { return module->disconnects(QStringLiteral("stall")) == 1; }));
}

TEST_F(StreamTest, CancellingTheTokenMidStreamEndsTheReadAndTheTransfer) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: 1\n\n", 0ms}};
    script.ending = RestTestModule::Ending::Stall;
    module->setStream(QStringLiteral("stall"), script);
    CancellationToken cancel;
    auto read = [this, cancel]() -> QCoro::Task<void> {
        ChunkStream stream = co_await client->stream(streamRequest(QStringLiteral("stall")), true, cancel);
        co_await stream.next();
        cancel.cancel();
        for (;;) {
            const std::optional<QByteArray> piece = co_await stream.next();
            if (!piece) break;
        }
    };
    EXPECT_THROW(runTask(read()), Cancelled);
    EXPECT_TRUE(waitUntil([&] { return module->disconnects(QStringLiteral("stall")) == 1; }));
}

TEST_F(StreamTest, IdleStreamTimesOut) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: 1\n\n", 0ms}};
    script.ending = RestTestModule::Ending::Stall;
    module->setStream(QStringLiteral("idle"), script);
    APIClient::Request request = streamRequest(QStringLiteral("idle"));
    request.timeout = 300ms;
    const Drained drained = runTask(drain(client->stream(request)));
    EXPECT_EQ(drained.joined(), QByteArray("data: 1\n\n"));
    ASSERT_TRUE(drained.failure);
    try {
        std::rethrow_exception(drained.failure);
    } catch (const APIError& e) {
        EXPECT_EQ(e.transportError().kind, TransportError::Kind::TimedOut);
    }
}

TEST_F(StreamTest, ErrorStatusReadsTheBodyOnlySoFar) {
    RestTestModule::StreamScript script;
    script.status = 500;
    script.headers = {{"Content-Type", "text/plain"}};
    script.pieces = RestTestModule::cut(QByteArray(200 * 1024, 'x'), {8192}, 5ms);
    module->setStream(QStringLiteral("big-error"), script);
    const auto error = failureOf<APIError>(client->stream(streamRequest(QStringLiteral("big-error"))));
    EXPECT_TRUE(error.isHttp(500));
    EXPECT_GT(error.body().size(), 65536);
    EXPECT_LT(error.body().size(), 200 * 1024);
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Pemmo is having trouble right now. Try again in a moment."));
    EXPECT_TRUE(waitUntil([&] { return module->disconnects(QStringLiteral("big-error")) == 1; }));
}

TEST_F(StreamTest, WorkspaceChangedConflictOnAStream) {
    int callbacks = 0;
    client->setOnWorkspaceChanged([&] { ++callbacks; });
    RestTestModule::StreamScript script;
    script.status = 409;
    script.headers = {{"Content-Type", "application/json"}};
    script.pieces = RestTestModule::cut("{\"detail\":\"workspace_changed\"}", {7}, 5ms);
    module->setStream(QStringLiteral("conflict"), script);
    const auto error = failureOf<APIError>(client->stream(streamRequest(QStringLiteral("conflict"))));
    EXPECT_TRUE(error.isHttp(409));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(StreamTest, A401IsRefreshedAndTheSecondTransferRead) {
    RestTestModule::StreamScript script;
    script.pieces = {{"data: {\"ok\":true}\n\n", 0ms}};
    script.requiresToken = true;
    module->setStream(QStringLiteral("auth"), script);
    module->validToken = QStringLiteral("rotated");
    int checks = 0;
    APIClient::Request request = streamRequest(QStringLiteral("auth"));
    request.isStillAuthorized = [&checks]() -> QCoro::Task<bool> {
        ++checks;
        co_return true;
    };
    const Drained drained = runTask(drain(client->stream(request)));
    EXPECT_FALSE(drained.failure);
    EXPECT_EQ(drained.joined(), QByteArray("data: {\"ok\":true}\n\n"));
    EXPECT_EQ(module->streamRequests(QStringLiteral("auth")), 2);
    EXPECT_EQ(module->refreshCount(), 1);
    EXPECT_EQ(checks, 2); // once per transfer, not after the token nor before the refresh
}

TEST_F(StreamTest, StreamFailuresBeforeAnyResponse) {
    token = std::nullopt;
    EXPECT_EQ(failureOf<APIError>(client->stream(streamRequest(QStringLiteral("x")))).kind(),
              APIError::Kind::Unauthenticated);
    token = QStringLiteral("token-0");

    APIClient::Request refused = streamRequest(QStringLiteral("x"));
    refused.isStillAuthorized = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_THROW(runTask(client->stream(refused)), Cancelled);
    EXPECT_TRUE(received().isEmpty());

    module->validToken = QStringLiteral("never");
    module->refreshFails = true;
    RestTestModule::StreamScript script;
    script.requiresToken = true;
    module->setStream(QStringLiteral("auth"), script);
    EXPECT_EQ(failureOf<APIError>(client->stream(streamRequest(QStringLiteral("auth")))).kind(),
              APIError::Kind::Unauthenticated);

    dev->stop();
    EXPECT_EQ(failureOf<APIError>(client->stream(streamRequest(QStringLiteral("x")))).kind(),
              APIError::Kind::Transport);
}

TEST_F(StreamTest, AwkwardlyCutEventsArriveWhole) {
    auto frames = [this]() -> QCoro::Task<QList<JSONValue>> {
        APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/_test/sse/awkward"));
        SSEFrames reader(co_await client->stream(request));
        QList<JSONValue> all;
        while (auto frame = co_await reader.next()) all.append(*frame);
        co_return all;
    };
    const QList<JSONValue> got = runTask(frames());
    const QJsonArray expected = RestTestModule::awkwardFrames();
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], JSONValue::fromAny(expected[i])) << i;
}

} // namespace
} // namespace pemmo::test
