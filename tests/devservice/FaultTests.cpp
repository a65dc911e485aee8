// Injected faults: what a real client sees for each kind, and how many requests each strikes.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "support/TestSupport.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kBody = QByteArray("0123456789").repeated(10); // 100 bytes

// A service with none of the feature modules: these tests bring their own routes.
DevServiceOptions withPayloadRoutes() {
    DevServiceOptions options;
    options.registerModules = false;
    return options;
}

void addPayloadRoutes(DevService& service) {
    service.route("GET", "/payload", [](const Request&) { return Reply::text(kBody); });
    service.routeDeferred("GET", "/stream", [](const Request&, Responder responder) {
        responder.begin(200, {{"Content-Type", "text/event-stream"}});
        for (int i = 0; i < 10; ++i) responder.write(kBody.mid(i * 10, 10), i == 0 ? 0ms : 2ms);
        responder.end();
    });
    service.routeDeferred("GET", "/unbounded", [](const Request&, Responder responder) {
        responder.begin(200, {{"Content-Type", "application/octet-stream"}}, Framing::CloseDelimited);
        responder.write(kBody);
        responder.end();
    });
}

} // namespace

TEST(DevServiceFaults, StatusFaultsStrikeTheNextNMatchingRequestsOnly) {
    DevServiceTestHarness dev(withPayloadRoutes());
    addPayloadRoutes(*dev);
    dev->route("PUT", "/calendar/recording-streams/{id}/segments/{n}", [](const Request&) { return Reply::empty(); });
    dev->injectFault("PUT", "/calendar/recording-streams/{id}/segments/{n}",
                     Fault::status(503, QJsonObject{{"detail", "busy"}}), Times::next(2));
    QNetworkAccessManager nam;
    const QUrl segment = dev.restUrl("/calendar/recording-streams/s1/segments/0");

    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/payload")).status, 200); // other routes are untouched
    const Fetched first = fetch(nam, "PUT", segment, "x");
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.json().value("detail"), "busy");
    EXPECT_EQ(fetch(nam, "PUT", segment, "x").status, 503);
    EXPECT_EQ(fetch(nam, "PUT", segment, "x").status, 204);
    EXPECT_EQ(dev->requestCount("PUT", "/calendar/recording-streams/{id}/segments/{n}"), 3);
}

TEST(DevServiceFaults, AnAlwaysFaultLastsUntilCleared) {
    DevServiceTestHarness dev;
    const int id = dev->injectFault("*", "/health", Fault::status(500), Times::always());
    QNetworkAccessManager nam;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/health")).status, 500);
    dev->clearFault(id);
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/health")).status, 200);
}

TEST(DevServiceFaults, FaultsTakePrecedenceOverScriptsWhichTheyDoNotConsume) {
    DevServiceTestHarness dev;
    dev->script("GET", "/health", Reply::text("scripted"));
    dev->injectFault("GET", "/health", Fault::status(429));
    QNetworkAccessManager nam;
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/health")).status, 429);
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl("/health")).body, "scripted");
}

TEST(DevServiceFaults, ADelayHoldsTheReply) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    dev->injectFault("GET", "/health", Fault::delay(150ms));
    QElapsedTimer elapsed;
    elapsed.start();
    const Fetched late = fetch(nam, "GET", dev.restUrl("/health"));
    EXPECT_EQ(late.status, 200);
    EXPECT_GE(elapsed.elapsed(), 150);

    // A client's own time-out fires while the service sits on a delayed error.
    dev->injectFault("GET", "/health", Fault::status(500).after(5s));
    FetchOptions impatient;
    impatient.transferTimeout = 100ms;
    const Fetched timedOut = fetch(nam, "GET", dev.restUrl("/health"), impatient);
    EXPECT_EQ(timedOut.status, 0);
    EXPECT_EQ(timedOut.error, QNetworkReply::OperationCanceledError);
}

TEST(DevServiceFaults, ADropResetsTheConnectionWithoutAReply) {
    DevServiceTestHarness dev;
    // QNetworkAccessManager resends a request whose kept-alive connection vanished (twice), as a
    // browser would: a fault meant to reach the caller must outlast those retries.
    dev->injectFault("GET", "/health", Fault::drop(), Times::always());
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, "GET", dev.restUrl("/health"));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_TRUE(reply.body.isEmpty());
    EXPECT_GE(dev->requestCount("GET", "/health"), 1);

    RawConnection raw(dev->restPort());
    raw.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(raw.readUntilClosed(), QByteArray());
}

TEST(DevServiceFaults, CutRepliesOnTheWire) {
    struct Case {
        const char* name;
        QByteArray path;
        Fault fault;
        QByteArray expectedHead; // in the head
        QByteArray expectedBodyEnd;
    };
    const QList<Case> cases = {
        // Truncated: the full length is announced, 10 bytes follow, then an orderly close.
        {"truncate", "/payload", Fault::truncate(10), "Content-Length: 100\r\n", "\r\n\r\n0123456789"},
        // Dropped mid-body of a fixed-length reply.
        {"drop after bytes", "/payload", Fault::dropAfterBytes(25), "Content-Length: 100\r\n",
         "\r\n\r\n0123456789012345678901234"},
        // Dropped mid-stream: two whole chunks and half of the third, never the last chunk.
        {"drop stream", "/stream", Fault::dropAfterBytes(25), "Transfer-Encoding: chunked\r\n",
         "a\r\n0123456789\r\na\r\n0123456789\r\na\r\n01234"},
        // Dropped mid-body of a reply that would end with its connection: it goes chunked, so
        // the missing last chunk shows the cut (an early end of such a body looks like its end).
        {"drop without a length", "/unbounded", Fault::dropAfterBytes(25), "Transfer-Encoding: chunked\r\n",
         "\r\n\r\n64\r\n0123456789012345678901234"},
        // A zero budget: the head and nothing else.
        {"truncate to nothing", "/payload", Fault::truncate(0), "Content-Length: 100\r\n", "\r\n\r\n"},
        // Longer than the body: no fault at all.
        {"budget beyond body", "/payload", Fault::truncate(1000), "Content-Length: 100\r\n", kBody},
    };
    for (const Case& c : cases) {
        DevServiceTestHarness dev(withPayloadRoutes());
        addPayloadRoutes(*dev);
        dev->injectFault("GET", QString::fromLatin1(c.path), c.fault);
        RawConnection raw(dev->restPort());
        raw.send("GET " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray bytes = c.fault.bytes >= 1000 ? raw.readReply() : raw.readUntilClosed();
        EXPECT_TRUE(bytes.startsWith("HTTP/1.1 200 OK\r\n")) << c.name << ": " << bytes.constData();
        EXPECT_TRUE(bytes.contains(c.expectedHead)) << c.name << ": " << bytes.constData();
        EXPECT_TRUE(bytes.endsWith(c.expectedBodyEnd)) << c.name << ": " << bytes.constData();
    }
}

TEST(DevServiceFaults, CutRepliesFailForARealClient) {
    const QList<std::pair<QByteArray, Fault>> cases = {
        {"/payload", Fault::truncate(10)},
        {"/payload", Fault::dropAfterBytes(10)},
        {"/stream", Fault::dropAfterBytes(35)},
        {"/stream", Fault::truncate(35)},
    };
    for (const auto& [path, fault] : cases) {
        DevServiceTestHarness dev(withPayloadRoutes());
        addPayloadRoutes(*dev);
        dev->injectFault("GET", QString::fromLatin1(path), fault);
        QNetworkAccessManager nam;
        const Fetched reply = fetch(nam, "GET", dev.restUrl(QString::fromLatin1(path)));
        EXPECT_NE(reply.error, QNetworkReply::NoError) << path.constData() << " cut after " << fault.bytes;
        EXPECT_LE(reply.body.size(), fault.bytes) << path.constData();
        EXPECT_TRUE(kBody.startsWith(reply.body)) << path.constData();
    }
}

TEST(DevServiceFaults, ShapingFaultsApplyToScriptedReplies) {
    DevServiceTestHarness dev;
    dev->script("GET", "/health", Reply::text(kBody));
    dev->injectFault("GET", "/health", Fault::truncate(5).after(20ms));
    RawConnection raw(dev->restPort());
    raw.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray bytes = raw.readUntilClosed();
    EXPECT_TRUE(bytes.contains("Content-Length: 100\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n01234")) << bytes.constData();
}
