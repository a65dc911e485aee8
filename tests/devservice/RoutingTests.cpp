// Routes, scripted replies, the request log and HTTP framing of the development service, driven
// by a real QNetworkAccessManager and, where the bytes matter, a raw socket.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "support/TestSupport.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;
using namespace std::chrono_literals;

namespace {

DevServiceOptions routingBareOptions() {
    DevServiceOptions options;
    options.registerModules = false;
    return options;
}

} // namespace

TEST(RoutePattern, MatchesSegmentsAndCapturesDecodedParameters) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
        PathParams params;
    };
    const QList<Case> cases = {
        {"/health", "/health", true, {}},
        {"/health", "/health/", false, {}},
        {"/health", "/healthz", false, {}},
        {"/calendar/events/{id}/recording-streams", "/calendar/events/ev1/recording-streams", true, {{"id", "ev1"}}},
        {"/calendar/events/{id}/recording-streams", "/calendar/events//recording-streams", false, {}},
        {"/calendar/events/{id}", "/calendar/events/a%20b%2Fc", true, {{"id", "a b/c"}}},
        {"/s/{stream}/segments/{n}", "/s/x/segments/3", true, {{"stream", "x"}, {"n", "3"}}},
        {"/s/*/heartbeat", "/s/anything/heartbeat", true, {}},
        {"/s/*/heartbeat", "/s/a/b/heartbeat", false, {}},
        {"*", "/whatever/at/all", true, {}},
    };
    for (const Case& c : cases) {
        const auto params = RoutePattern(QString::fromUtf8(c.pattern)).match(QString::fromUtf8(c.path));
        EXPECT_EQ(params.has_value(), c.matches) << c.pattern << " vs " << c.path;
        if (params && c.matches) {
            EXPECT_EQ(*params, c.params) << c.pattern << " vs " << c.path;
        }
    }
}

TEST(DevService, HealthAnswersOkAndTheRequestIsLogged) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, "GET", dev.restUrl("/health?probe=1&name=a%20b"), {}, {{"X-Pemmo-Client", "mac"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(reply.json(), QJsonObject({{"status", "ok"}}));

    const auto logged = dev.waitForRequest("GET", "/health");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->surface, Surface::Rest);
    EXPECT_EQ(logged->path, "/health");
    EXPECT_EQ(logged->queryItem("probe"), "1");
    EXPECT_EQ(logged->queryItem("name"), "a b");
    EXPECT_EQ(logged->header("x-pemmo-client"), "mac");
    EXPECT_LE(std::abs(logged->time.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST(DevService, RouteHandlersGetParametersBodyAndMethod) {
    DevServiceTestHarness dev(routingBareOptions());
    dev->route("POST", "/calendar/events/{id}/recording-streams", [](const Request& r) {
        return Reply::json(QJsonObject{{"event", r.param("id")}, {"mime", r.jsonObject().value("mime_type")}}, 201);
    });
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, "POST", dev.restUrl("/calendar/events/ev%201%2F2/recording-streams"),
                                R"({"mime_type":"audio/webm;codecs=opus"})", {{"Content-Type", "application/json"}});
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.json(), QJsonObject({{"event", "ev 1/2"}, {"mime", "audio/webm;codecs=opus"}}));
    const auto logged = dev->request("POST", "/calendar/events/{id}/recording-streams");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->param("id"), "ev 1/2");
    EXPECT_EQ(logged->body, R"({"mime_type":"audio/webm;codecs=opus"})");
}

TEST(DevService, UnknownPathsMethodsAndSpecificRoutes) {
    DevServiceTestHarness dev(routingBareOptions());
    dev->route("GET", "/items/{id}", [](const Request& r) { return Reply::text("item " + r.param("id").toUtf8()); });
    dev->route("GET", "/items/new", [](const Request&) { return Reply::text("the new-item form"); });
    dev->route("DELETE", "/items/{id}", [](const Request&) { return Reply::empty(); });
    dev->route("GET", "/boom", [](const Request&) -> Reply { throw std::runtime_error("handler failed"); });

    struct Case {
        QByteArray method;
        QString path;
        int status;
        QByteArray body;
    };
    const QList<Case> cases = {
        {"GET", "/items/7", 200, "item 7"},
        {"GET", "/items/new", 200, "the new-item form"},
        {"DELETE", "/items/7", 204, ""},
        {"GET", "/nowhere", 404, R"({"detail":"Not Found"})"},
        {"PUT", "/items/7", 405, R"({"detail":"Method Not Allowed"})"},
        {"GET", "/boom", 500, R"({"detail":"handler failed"})"},
    };
    QNetworkAccessManager nam;
    for (const Case& c : cases) {
        const Fetched reply = fetch(nam, c.method, dev.restUrl(c.path));
        EXPECT_EQ(reply.status, c.status) << c.method.constData() << ' ' << c.path.toStdString();
        EXPECT_EQ(reply.body, c.body) << c.method.constData() << ' ' << c.path.toStdString();
    }
    EXPECT_EQ(fetch(nam, "PUT", dev.restUrl("/items/7")).header("Allow"), "GET, DELETE");
}

TEST(DevService, ScriptedRepliesComeFirstInOrderThenTheHandler) {
    DevServiceTestHarness dev;
    dev->script("GET", "/health", {Reply::error(401, "expired"), Reply::json(QJsonObject{{"status", "scripted"}})});
    EXPECT_EQ(dev->scriptedRemaining("GET", "/health"), 2);
    QNetworkAccessManager nam;
    const Fetched first = fetch(nam, "GET", dev.restUrl("/health"));
    const Fetched second = fetch(nam, "GET", dev.restUrl("/health"));
    const Fetched third = fetch(nam, "GET", dev.restUrl("/health"));
    EXPECT_EQ(first.status, 401);
    EXPECT_EQ(first.json().value("detail"), "expired");
    EXPECT_EQ(second.json().value("status"), "scripted");
    EXPECT_EQ(third.json().value("status"), "ok");
    EXPECT_EQ(dev->scriptedRemaining("GET", "/health"), 0);
    EXPECT_EQ(dev->requestCount("GET", "/health"), 3);
}

TEST(DevService, DeferredRepliesAndTheNthRequestCanBeAwaited) {
    DevServiceTestHarness dev(routingBareOptions());
    std::optional<Responder> held;
    dev->routeDeferred("PUT", "/segments/{n}", [&](const Request&, Responder responder) { held = responder; });
    QNetworkAccessManager nam;
    auto* pending = nam.put(QNetworkRequest(dev.restUrl("/segments/2")), QByteArray("opus bytes"));

    const Request put = pemmo::test::runTask(dev->awaitRequest("PUT", "/segments/{n}", 1));
    EXPECT_EQ(put.param("n"), "2");
    EXPECT_EQ(put.body, "opus bytes");
    ASSERT_TRUE(held && held->isOpen());
    EXPECT_FALSE(pending->isFinished());
    held->reply(Reply::json(QJsonObject{{"stored", true}}));
    ASSERT_TRUE(pemmo::test::waitUntil([&] { return pending->isFinished(); }));
    EXPECT_EQ(pending->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(pending->readAll(), R"({"stored":true})");
    delete pending;
}

TEST(DevService, AHandlerThatNeverRepliesGives500) {
    DevServiceTestHarness dev(routingBareOptions());
    dev->routeDeferred("GET", "/forgotten", [](const Request&, Responder) {});
    QNetworkAccessManager nam;
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/forgotten")).status, 500);
}

// Keep-alive: several requests on one connection, a chunked request body, and a second request
// sent before a deferred first reply must still be answered in order.
TEST(DevService, OneConnectionCarriesChunkedBodiesAndPipelinedRequestsInOrder) {
    DevServiceTestHarness dev;
    dev->routeDeferred("POST", "/echo", [](const Request& r, Responder responder) {
        responder.reply(Reply::text(r.body), 30ms);
    });
    RawConnection raw(dev->restPort());
    raw.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
             "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
             "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QByteArray first = raw.readReply();
    const QByteArray second = raw.readReply();
    EXPECT_TRUE(first.startsWith("HTTP/1.1 200 OK\r\n")) << first.constData();
    EXPECT_TRUE(first.contains("Connection: keep-alive\r\n"));
    EXPECT_TRUE(first.endsWith("\r\n\r\nhello world")) << first.constData();
    EXPECT_TRUE(second.endsWith(R"({"status":"ok"})")) << second.constData();

    raw.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const QByteArray last = raw.readUntilClosed();
    EXPECT_TRUE(last.contains("Connection: close\r\n")) << last.constData();
    EXPECT_FALSE(raw.isConnected());
}

TEST(DevService, StreamsInEachFramingAndTheClientSeesPiecesAsTheyAreWritten) {
    struct Case {
        const char* name;
        Framing framing;
        Headers headers;
    };
    const QByteArray first = sseEvent("{\"delta\":\"Hel\"}", "message", "1");
    const QByteArray rest = sseEvent("{\"delta\":\"lo\"}") + sseEvent("[DONE]");
    const QList<Case> cases = {
        {"chunked", Framing::Chunked, {}},
        {"close-delimited", Framing::CloseDelimited, {}},
        {"content-length", Framing::Chunked, {{"Content-Length", QByteArray::number(first.size() + rest.size())}}},
    };
    for (const Case& c : cases) {
        DevServiceTestHarness dev(routingBareOptions());
        std::optional<Responder> stream;
        dev->routeDeferred("POST", "/chatbots/context-chat/stream", [&](const Request&, Responder responder) {
            Headers headers = c.headers;
            headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/event-stream"));
            responder.begin(200, headers, c.framing);
            responder.write(first);
            stream = responder;
        });
        QNetworkAccessManager nam;
        bool sawFirstAlone = false;
        FetchOptions options;
        options.body = "{}";
        options.onData = [&](const QByteArray& soFar) {
            if (soFar == first && stream) {
                // The rest goes out only once the first event has arrived on its own.
                sawFirstAlone = true;
                stream->write(rest.left(10), 5ms);
                stream->write(rest.mid(10));
                stream->end();
            }
        };
        const Fetched reply = fetch(nam, "POST", dev.restUrl("/chatbots/context-chat/stream"), options);
        EXPECT_TRUE(sawFirstAlone) << c.name;
        EXPECT_EQ(reply.error, QNetworkReply::NoError) << c.name;
        EXPECT_EQ(reply.body, first + rest) << c.name;
        EXPECT_EQ(reply.header("Content-Type"), "text/event-stream") << c.name;
    }
}

TEST(DevService, SseEventsFrameEveryDataLine) {
    EXPECT_EQ(sseEvent("a\nb", "update", "7"), "event: update\nid: 7\ndata: a\ndata: b\n\n");
    EXPECT_EQ(sseEvent("x"), "data: x\n\n");
}

TEST(DevService, TheWebPortServesPagesApartFromRest) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const Fetched page = fetch(nam, "GET", dev.webUrl("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("Pemmo development service"));
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/")).status, 404);
    // A REST path on the web port is one of the web application's stand-in pages, not the REST reply.
    const Fetched stray = fetch(nam, "GET", dev.webUrl("/health"));
    EXPECT_TRUE(stray.header("Content-Type").startsWith("text/html"));
    EXPECT_FALSE(stray.body.contains("\"status\""));
    ASSERT_EQ(dev->requests().size(), 3);
    EXPECT_EQ(dev->requests().at(0).surface, Surface::Web);
    EXPECT_EQ(dev->requests().at(1).surface, Surface::Rest);
}

// The settings window's two account buttons open "/settings" with and without a query.
TEST(DevService, TheWebPortServesTheAccountSettingsPage) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    for (const char* path : {"/settings", "/settings?tab=account"}) {
        const Fetched page = fetch(nam, "GET", dev.webUrl(QString::fromLatin1(path)));
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_TRUE(page.header("Content-Type").startsWith("text/html")) << path;
        EXPECT_TRUE(page.body.contains("/settings")) << path;
    }
}

TEST(DevService, LogLimitKeepsTheMostRecent) {
    DevServiceOptions options;
    options.logLimit = 2;
    DevServiceTestHarness dev(options);
    QNetworkAccessManager nam;
    for (int i = 0; i < 4; ++i) fetch(nam, "GET", dev.restUrl(QStringLiteral("/health?i=%1").arg(i)));
    ASSERT_EQ(dev->requests().size(), 2);
    EXPECT_EQ(dev->requests().at(0).queryItem("i"), "2");
    EXPECT_EQ(dev->requests().at(1).id, 4u);
}
