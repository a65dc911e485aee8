// The REST client against the development service: headers, the one refresh-and-retry, the
// workspace-change report, failures and their texts, timeouts and cancellation.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>

#include "RestFixture.h"
#include "foundation/PathSegment.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace pemmo::test {
namespace {

using dev::Fault;
using dev::Reply;
using dev::Times;
using Request = APIClient::Request;

Request post(const QString& path, const QByteArray& body = "{\"a\":1}") {
    Request request(QStringLiteral("POST"), path);
    request.withBody(body, QStringLiteral("application/json"));
    return request;
}

Request get(const QString& path, APIClient::Query query = {}) {
    return Request(QStringLiteral("GET"), path, std::move(query));
}

class APIClientTest : public RestFixture {};

TEST_F(APIClientTest, AuthenticatedRequestCarriesExactlyTheClientHeaders) {
    client->setWorkspaceID(QStringLiteral("ws-1"));
    const APIClient::Reply reply = runTask(client->send(post(QStringLiteral("/_test/echo"))));
    EXPECT_EQ(reply.response.statusCode, 200);

    ASSERT_EQ(received().size(), 1);
    const dev::Request& r = received().first();
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.path, QStringLiteral("/_test/echo"));
    EXPECT_EQ(r.body, QByteArray("{\"a\":1}"));
    EXPECT_EQ(r.header("User-Agent"), userAgent().toUtf8());
    EXPECT_EQ(r.header("X-Pemmo-Client"), QByteArray("mac"));
    EXPECT_EQ(r.header("X-Pemmo-Workspace"), QByteArray("ws-1"));
    EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer token-0"));
    EXPECT_TRUE(r.header("Cookie").isEmpty());
}

TEST_F(APIClientTest, NoCookiesTravelEitherWay) {
    dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo"),
                Reply::json(QJsonObject{}).withHeader("Set-Cookie", "sid=abc; Path=/"));
    runTask(client->send(get(QStringLiteral("/_test/echo"))));
    runTask(client->send(get(QStringLiteral("/_test/echo"))));
    ASSERT_EQ(received().size(), 2);
    EXPECT_TRUE(received()[1].header("Cookie").isEmpty());
}

TEST_F(APIClientTest, WorkspaceHeaderIsLeftOffOnlyForTheExactExemptPaths) {
    struct Case {
        QString path;
        bool expectHeader;
    };
    const QList<Case> cases = {
        {QStringLiteral("/users/profile"), false},
        {QStringLiteral("/users/token/refresh"), false},
        {QStringLiteral("/auth/native/companion"), false},
        {QStringLiteral("/users/profile/"), true},
        {QStringLiteral("/users/profile?x=1"), true}, // the "?" is part of the path, not a query
        {QStringLiteral("/_test/echo"), true},
    };
    dev->script(QStringLiteral("*"), QStringLiteral("*"),
                QList<Reply>(cases.size(), Reply::json(QJsonObject{})));
    client->setWorkspaceID(QStringLiteral("ws-9"));
    for (const Case& c : cases) runTask(client->send(get(c.path)));

    ASSERT_EQ(received().size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        EXPECT_EQ(!received()[i].header("X-Pemmo-Workspace").isEmpty(), cases[i].expectHeader);
    }
    EXPECT_EQ(received()[4].encodedPath, QStringLiteral("/users/profile%3Fx=1"));

    client->setWorkspaceID(std::nullopt);
    runTask(client->send(get(QStringLiteral("/_test/echo"))));
    EXPECT_TRUE(received().last().header("X-Pemmo-Workspace").isEmpty());
}

TEST_F(APIClientTest, UnauthenticatedRequestSendsNoTokenAndItsA401IsNotRefreshed) {
    Request request = get(QStringLiteral("/_test/protected"));
    request.authenticated = false;
    const auto error = failureOf<APIError>(client->send(request));
    EXPECT_TRUE(error.isHttp(401));
    EXPECT_EQ(tokenRequests, 0);
    EXPECT_EQ(refreshCalls, 0);
    ASSERT_EQ(received().size(), 1);
    EXPECT_TRUE(received().first().header("Authorization").isEmpty());
}

TEST_F(APIClientTest, MissingTokenFailsUnauthenticatedWithoutSending) {
    token = std::nullopt;
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/echo"))));
    EXPECT_EQ(error.kind(), APIError::Kind::Unauthenticated);
    EXPECT_EQ(error.errorDescription(), QStringLiteral("You're signed out of Pemmo."));
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(APIClientTest, A401IsRefreshedOnceAndRetriedWithTheNewToken) {
    module->validToken = QStringLiteral("not-yet");
    const APIClient::Reply reply = runTask(client->send(get(QStringLiteral("/_test/protected"))));
    EXPECT_EQ(reply.body, QByteArray("{\"ok\":true}"));
    EXPECT_EQ(module->refreshCount(), 1);
    const auto protectedRequests = dev->requests(QStringLiteral("GET"), QStringLiteral("/_test/protected"));
    ASSERT_EQ(protectedRequests.size(), 2);
    EXPECT_EQ(protectedRequests[0].header("Authorization"), QByteArray("Bearer token-0"));
    EXPECT_EQ(protectedRequests[1].header("Authorization"), QByteArray("Bearer token-1"));
}

TEST_F(APIClientTest, A401AfterTheRetryIsReportedAndNotSentAThirdTime) {
    dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo"),
                QList<Reply>{Reply::error(401, QStringLiteral("expired")), Reply::error(401, QStringLiteral("still expired"))});
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/echo"))));
    EXPECT_TRUE(error.isHttp(401));
    EXPECT_EQ(error.errorDescription(), QStringLiteral("still expired"));
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/_test/echo")), 2);
    EXPECT_EQ(module->refreshCount(), 1);
}

TEST_F(APIClientTest, AFailedRefreshEndsUnauthenticated) {
    module->validToken = QStringLiteral("never");
    module->refreshFails = true;
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/protected"))));
    EXPECT_EQ(error.kind(), APIError::Kind::Unauthenticated);
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/_test/protected")), 1);
}

TEST_F(APIClientTest, RetryOffReportsThe401Itself) {
    module->validToken = QStringLiteral("not-yet");
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/protected")), false));
    EXPECT_TRUE(error.isHttp(401));
    EXPECT_EQ(refreshCalls, 0);
}

TEST_F(APIClientTest, ConcurrentCallersShareOneRefreshAndRetryOnceEach) {
    // Every caller's 401 arrives while the one refresh is under way (its answer held until then).
    const int held = dev->injectFault(QStringLiteral("POST"), QStringLiteral("/_test/refresh"), Fault::hold());
    module->validToken = QStringLiteral("rotated");
    constexpr int callers = 12;
    auto all = [this]() -> QCoro::Task<int> {
        std::vector<QCoro::Task<APIClient::Reply>> calls;
        for (int i = 0; i < callers; ++i) calls.push_back(client->send(get(QStringLiteral("/_test/protected"))));
        int ok = 0;
        for (auto& call : calls) {
            const APIClient::Reply reply = co_await std::move(call);
            if (reply.response.statusCode == 200) ++ok;
        }
        co_return ok;
    };
    QCoro::Task<int> calls = all();
    ASSERT_TRUE(waitUntil([&] {
        return dev->heldReplies(held) == 1 &&
               dev->requestCount(QStringLiteral("GET"), QStringLiteral("/_test/protected")) == callers;
    }));
    roundTrip(*client); // every 401 has reached the client
    dev->release(held);
    EXPECT_EQ(runTask(std::move(calls)), callers);
    EXPECT_EQ(module->refreshCount(), 1);
    EXPECT_EQ(refreshCalls, callers);
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/_test/protected")), 2 * callers);
}

TEST_F(APIClientTest, A401ForATokenAlreadyReplacedIsRetriedWithoutASecondRefresh) {
    // The request leaves with token-0; while it is out another caller (a realtime channel) refreshes
    // to token-1. Refreshing again on its late 401 would void token-1 under that caller.
    const int held = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/protected"), Fault::hold());
    module->validToken = QStringLiteral("token-1");
    QCoro::Task<APIClient::Reply> call = client->send(get(QStringLiteral("/_test/protected")));
    ASSERT_TRUE(waitUntil([&] { return dev->heldReplies(held) == 1; }));
    EXPECT_TRUE(runTask(refresh()));
    dev->release(held);
    const APIClient::Reply reply = runTask(std::move(call));
    EXPECT_EQ(reply.response.statusCode, 200);
    EXPECT_EQ(module->refreshCount(), 1);
    EXPECT_EQ(refreshCalls, 1);
    const auto protectedRequests = dev->requests(QStringLiteral("GET"), QStringLiteral("/_test/protected"));
    ASSERT_EQ(protectedRequests.size(), 2);
    EXPECT_EQ(protectedRequests[0].header("Authorization"), QByteArray("Bearer token-0"));
    EXPECT_EQ(protectedRequests[1].header("Authorization"), QByteArray("Bearer token-1"));
}

TEST_F(APIClientTest, WorkspaceChangedConflictIsReportedOnceAndStillFails) {
    struct Case {
        QJsonValue body;
        int callbacks;
    };
    const QList<Case> cases = {
        {QJsonObject{{QStringLiteral("detail"), QStringLiteral("workspace_changed")}}, 1},
        {QJsonObject{{QStringLiteral("detail"), QStringLiteral("something_else")}}, 0},
        {QJsonObject{{QStringLiteral("message"), QStringLiteral("workspace_changed")}}, 0},
        {QJsonValue(QStringLiteral("workspace_changed")), 0},
    };
    for (const Case& c : cases) {
        int callbacks = 0;
        client->setOnWorkspaceChanged([&] { ++callbacks; });
        dev->script(QStringLiteral("POST"), QStringLiteral("/_test/echo"), Reply::json(c.body, 409));
        const auto error = failureOf<APIError>(client->send(post(QStringLiteral("/_test/echo"))));
        EXPECT_TRUE(error.isHttp(409));
        EXPECT_EQ(callbacks, c.callbacks) << QJsonDocument(QJsonArray{c.body}).toJson().constData();
    }
    EXPECT_EQ(dev->requestCount(QStringLiteral("POST"), QStringLiteral("/_test/echo")), cases.size());
}

TEST_F(APIClientTest, ServerErrorBodiesGiveTheirTexts) {
    struct Case {
        Reply reply;
        QString text;
    };
    const QList<Case> cases = {
        {Reply::error(400, QStringLiteral("Name is required.")), QStringLiteral("Name is required.")},
        {Reply::json(QJsonObject{{QStringLiteral("detail"), QJsonArray{QJsonObject{{QStringLiteral("msg"), QStringLiteral("field required")}}, QJsonObject{{QStringLiteral("msg"), QStringLiteral("second")}}}}}, 422),
         QStringLiteral("field required")},
        {Reply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("top-level")}}, 403),
         QStringLiteral("You don\u2019t have access to that in this workspace.")},
        {Reply::text("<html>Bad gateway</html>", 503),
         QStringLiteral("Pemmo is having trouble right now. Try again in a moment.")},
        {Reply::empty(418), QStringLiteral("That didn\u2019t work (error 418). Try again.")},
    };
    for (const Case& c : cases) {
        dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo"), c.reply);
        const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/echo"))));
        EXPECT_TRUE(error.isHttp(c.reply.status));
        EXPECT_EQ(error.body(), c.reply.body);
        EXPECT_EQ(error.errorDescription(), c.text);
    }
}

TEST_F(APIClientTest, RepliesReadWholeAreCappedAtTheSocketsMessageLimit) {
    const qsizetype limit = APIClient::maxReplySize;
    struct Case {
        Reply reply;
        bool tooLarge;
    };
    const QList<Case> cases = {
        {Reply::text(QByteArray(limit, 'a')), false},          // exactly the limit: kept whole
        {Reply::text(QByteArray(limit + 1, 'a')), true},       // one byte over
        {Reply::text(QByteArray(8 * 1024 * 1024, 'e'), 500), true}, // an error body is no exception
    };
    for (const Case& c : cases) {
        dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo"), c.reply);
        if (!c.tooLarge) {
            EXPECT_EQ(runTask(client->send(get(QStringLiteral("/_test/echo")))).body.size(), limit);
            continue;
        }
        const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/echo"))));
        ASSERT_EQ(error.kind(), APIError::Kind::Transport);
        EXPECT_EQ(error.transportError().kind, TransportError::Kind::ReplyTooLarge);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The server\u2019s reply was too large to read."));
    }
    // A streamed reply has no such limit: it is read piece by piece.
    dev->script(QStringLiteral("POST"), QStringLiteral("/_test/echo"), Reply::text(QByteArray(limit + 4096, 's')));
    ChunkStream stream = runTask(client->stream(post(QStringLiteral("/_test/echo"))));
    EXPECT_EQ(runTask(readAll(std::move(stream), 2 * limit)).size(), limit + 4096);
}

TEST_F(APIClientTest, SendJSONWritesCompactJSONAndReadsLooseReplies) {
    dev->script(QStringLiteral("PATCH"), QStringLiteral("/_test/echo"),
                QList<Reply>{Reply::empty(204), Reply::text("not json"), Reply::json(QJsonValue(7))});
    const JSONValue body = JSONValue::object({{QStringLiteral("name"), QStringLiteral("Q3")}, {QStringLiteral("n"), 3.0}});
    EXPECT_TRUE(runTask(client->sendJSON(QStringLiteral("/_test/echo"), body, QStringLiteral("PATCH"))).isNull());
    EXPECT_TRUE(runTask(client->sendJSON(QStringLiteral("/_test/echo"), body, QStringLiteral("PATCH"))).isNull());
    EXPECT_EQ(runTask(client->sendJSON(QStringLiteral("/_test/echo"), body, QStringLiteral("PATCH"))), JSONValue(7));

    const dev::Request& sent = received().first();
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.jsonObject(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Q3")}, {QStringLiteral("n"), 3}}));
    EXPECT_FALSE(sent.body.contains(' '));
    EXPECT_TRUE(sent.body.contains("\"n\":3")); // integral numbers are written as integers
}

struct Stamp {
    QDateTime at;
    static std::expected<Stamp, QString> fromJson(const JSONValue& json) {
        auto at = APIClient::decodeDate(json["at"]);
        if (!at) return std::unexpected(at.error());
        return Stamp{*at};
    }
};

TEST_F(APIClientTest, GetDecodedReadsDatesAndReportsDecodingFailures) {
    dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo"),
                QList<Reply>{Reply::json(QJsonObject{{QStringLiteral("at"), 0}}),
                             Reply::json(QJsonObject{{QStringLiteral("at"), QStringLiteral("tomorrow")}})});
    const Stamp stamp = runTask(client->getDecoded<Stamp>(QStringLiteral("/_test/echo"), {{QStringLiteral("k"), QStringLiteral("v")}}));
    EXPECT_EQ(stamp.at, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(received().first().queryItem(QStringLiteral("k")), QStringLiteral("v"));

    const auto error = failureOf<APIError>(client->getDecoded<Stamp>(QStringLiteral("/_test/echo")));
    EXPECT_EQ(error.kind(), APIError::Kind::Decoding);
    EXPECT_EQ(error.decodingDetail(), QStringLiteral("Unparseable date"));
    EXPECT_EQ(error.errorDescription(),
              QStringLiteral("Pemmo sent something this version can\u2019t read. Check for updates, then try again."));
}

TEST_F(APIClientTest, AuthorizationCheckAbandonsTheRequestWithCancellation) {
    // False from the start: nothing asked, nothing sent.
    Request first = get(QStringLiteral("/_test/echo"));
    first.isStillAuthorized = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_THROW(runTask(client->send(first)), Cancelled);
    EXPECT_EQ(tokenRequests, 0);

    // True before sending, false once the token is there: still nothing sent.
    int asked = 0;
    Request second = get(QStringLiteral("/_test/echo"));
    second.isStillAuthorized = [&asked]() -> QCoro::Task<bool> { co_return ++asked == 1; };
    EXPECT_THROW(runTask(client->send(second)), Cancelled);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(received().isEmpty());

    // False before the refresh: one request went out, no refresh.
    module->validToken = QStringLiteral("rotated");
    asked = 0;
    Request third = get(QStringLiteral("/_test/protected"));
    third.isStillAuthorized = [&asked]() -> QCoro::Task<bool> { co_return ++asked <= 2; };
    EXPECT_THROW(runTask(client->send(third)), Cancelled);
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(refreshCalls, 0);
}

TEST_F(APIClientTest, QueryValuesArriveExactlyAsGiven) {
    const APIClient::Query query = {{QStringLiteral("q"), QStringLiteral("a+b c&d=e")},
                                    {QStringLiteral("path"), QStringLiteral("\u00e9/%2B#x")}};
    runTask(client->send(get(QStringLiteral("/_test/echo"), query)));
    const dev::Request& r = received().first();
    EXPECT_EQ(r.queryItem(QStringLiteral("q")), QStringLiteral("a+b c&d=e"));
    EXPECT_EQ(r.queryItem(QStringLiteral("path")), QStringLiteral("\u00e9/%2B#x"));
    EXPECT_EQ(r.query.queryItems().size(), 2);
}

TEST_F(APIClientTest, EncodedIdentifierStaysOneSegment) {
    const QString id = QStringLiteral("a/b c?%é");
    runTask(client->send(get(QStringLiteral("/_test/echo/") + pathSegment(id))));
    EXPECT_EQ(received().first().param(QStringLiteral("a")), id);
}

TEST_F(APIClientTest, TransportFailuresCarryOurTextNeverTheURL) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::chrono::milliseconds timeout;
        TransportError::Kind kind;
        QString text;
    };
    const QList<Case> cases = {
        {"slow reply", [this] { dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/echo"), Fault::hold()); },
         std::chrono::milliseconds(200), TransportError::Kind::TimedOut, QStringLiteral("The request timed out.")},
        {"reset mid-body", [this] { dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/echo"), Fault::dropAfterBytes(5)); },
         std::chrono::seconds(5), TransportError::Kind::ConnectionLost, QStringLiteral("The network connection was lost.")},
        {"truncated body", [this] { dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/echo"), Fault::truncate(5)); },
         std::chrono::seconds(5), TransportError::Kind::ConnectionLost, QStringLiteral("The network connection was lost.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Request request = get(QStringLiteral("/_test/echo"), {{QStringLiteral("access_token"), QStringLiteral("SECRET")}});
        request.timeout = c.timeout;
        const auto error = failureOf<APIError>(client->send(request));
        ASSERT_EQ(error.kind(), APIError::Kind::Transport);
        EXPECT_EQ(error.transportError().kind, c.kind);
        EXPECT_EQ(error.errorDescription(), c.text);
        EXPECT_FALSE(error.transportError().detail.contains(QStringLiteral("SECRET")));
    }
}

TEST_F(APIClientTest, RefusedConnectionIsATransportFailure) {
    const QUrl base = dev.restBase();
    dev->stop();
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("/_test/echo"))));
    ASSERT_EQ(error.kind(), APIError::Kind::Transport);
    EXPECT_EQ(error.transportError().kind, TransportError::Kind::CannotConnect);
    EXPECT_FALSE(error.errorDescription().contains(base.host()));
}

TEST_F(APIClientTest, RedirectIsFollowedAndOnlyTheFinalBodyArrives) {
    dev->script(QStringLiteral("GET"), QStringLiteral("/_test/echo/{a}"),
                Reply::text("moved", 302).withHeader("Location", "/_test/echo"));
    // Qt's HTTP layer may send an idempotent GET again when its connection closes under it, even
    // after it has taken the redirect: the response to the repeat then comes on the same transfer
    // after the one already delivered (a shorter body read through a buffer sized for the longer
    // one corrupted memory). Such a transfer ends as a lost connection; what must never arrive is
    // two bodies run together, or the redirect's.
    std::optional<APIClient::Reply> reply;
    try {
        reply = runTask(client->send(get(QStringLiteral("/_test/echo/old"))));
    } catch (const APIError& error) {
        ASSERT_EQ(error.kind(), APIError::Kind::Transport);
        EXPECT_EQ(error.transportError().kind, TransportError::Kind::ConnectionLost);
    }
    if (reply) {
        EXPECT_EQ(reply->response.statusCode, 200);
        QJsonParseError parseError;
        const QJsonDocument body = QJsonDocument::fromJson(reply->body, &parseError);
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << reply->body.constData();
        EXPECT_EQ(body.object().value(QStringLiteral("path")).toString(), QStringLiteral("/_test/echo"));
    }
    // The log can hold that repeat; what matters is the order and that nothing else was asked for.
    ASSERT_GE(received().size(), 2);
    EXPECT_EQ(received().first().path, QStringLiteral("/_test/echo/old"));
    EXPECT_EQ(received().last().path, QStringLiteral("/_test/echo"));
    for (const dev::Request& r : received())
        EXPECT_TRUE(r.path == QStringLiteral("/_test/echo/old") || r.path == QStringLiteral("/_test/echo")) << r.path.toStdString();
}

TEST_F(APIClientTest, RedirectToAnotherOriginCarriesNoCredentials) {
    // A second server on another port is another origin: whatever it is sent to, it must never
    // see the session's token or workspace, streamed requests included.
    dev::DevServiceTestHarness other;
    QUrl target = other.restBase();
    target.setPath(QStringLiteral("/_test/echo"));
    client->setWorkspaceID(QStringLiteral("ws-1"));
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        dev->script(QStringLiteral("*"), QStringLiteral("/_test/echo/{a}"),
                    QList<Reply>(2, Reply::text("moved", status).withHeader("Location", target.toEncoded())));
        try {
            runTask(client->send(get(QStringLiteral("/_test/echo/away"))));
        } catch (const APIError&) {
        }
        try {
            ChunkStream stream = runTask(client->stream(post(QStringLiteral("/_test/echo/away"))));
            runTask(readAll(std::move(stream), 1 << 20));
        } catch (const APIError&) {
        }
    }
    EXPECT_GE(received().size(), 4);
    for (const dev::Request& r : other.service().requests()) {
        EXPECT_TRUE(r.header("Authorization").isEmpty()) << r.path.toStdString();
        EXPECT_TRUE(r.header("X-Pemmo-Workspace").isEmpty()) << r.path.toStdString();
    }
}

TEST_F(APIClientTest, PathWithoutLeadingSlashFailsWithoutSending) {
    const auto error = failureOf<APIError>(client->send(get(QStringLiteral("users/profile"))));
    ASSERT_EQ(error.kind(), APIError::Kind::Transport);
    EXPECT_EQ(error.transportError().kind, TransportError::Kind::BadURL);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(APIClientTest, CancellingTheTokenEndsTheCallWithCancellation) {
    const int held = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/echo"), Fault::hold());
    CancellationToken cancel;
    QCoro::Task<APIClient::Reply> call = client->send(get(QStringLiteral("/_test/echo")), true, cancel);
    ASSERT_TRUE(waitUntil([&] { return dev->heldReplies(held) == 1; }));
    cancel.cancel();
    EXPECT_THROW(runTask(std::move(call)), Cancelled);

    CancellationToken already;
    already.cancel();
    EXPECT_THROW(runTask(client->send(get(QStringLiteral("/_test/echo")), true, already)), Cancelled);
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), QStringLiteral("/_test/echo")), 1);
}

TEST_F(APIClientTest, CallFromAWorkerThreadResumesThere) {
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    std::atomic<bool> done = false;
    std::atomic<bool> resumedOnWorker = false;
    int status = 0;
    QMetaObject::invokeMethod(&context, [&] {
        [](APIClient* api, QThread* expected, std::atomic<bool>& onWorker, int& status,
           std::atomic<bool>& done) -> QCoro::Task<void> {
            Request request(QStringLiteral("GET"), QStringLiteral("/_test/echo"));
            const APIClient::Reply reply = co_await api->send(std::move(request));
            status = reply.response.statusCode;
            onWorker = QThread::currentThread() == expected;
            done = true;
        }(client.get(), &worker, resumedOnWorker, status, done);
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(resumedOnWorker);
    EXPECT_EQ(tokenRequests, 1); // the token provider ran (on the main thread)
    worker.quit();
    worker.wait();
}

TEST_F(APIClientTest, TokensAndTokenBearingURLsNeverReachTheLog) {
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        messages.append(text);
    });
    QLoggingCategory::setFilterRules(QStringLiteral("app.pemmo.mac.*=true"));
    token = QStringLiteral("SECRET-TOKEN");

    // (every time: the network layer sends a request again once when a reused connection drops)
    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/_test/echo"), Fault::drop(), Times::always());
    Request dropped = get(QStringLiteral("/_test/echo"), {{QStringLiteral("token"), QStringLiteral("SECRET-QUERY")}});
    EXPECT_THROW(runTask(client->send(dropped)), APIError);
    EXPECT_THROW(runTask(client->send(get(QStringLiteral("bad path?token=SECRET-PATH")))), APIError);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line : messages) EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
}

} // namespace
} // namespace pemmo::test
