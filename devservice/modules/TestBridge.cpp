// A page for tests of the page bridge: it posts what a test tells it and keeps what it gets.
//
//   GET "/_test/bridge" on the web port, and the same page on the REST port (another origin, whose
//        posts the application must not hear). The page connects to the channel
//        "/dev/test-bridge?surface=web|rest", posts through its bridge every {"post": message} that
//        arrives there, and relays every delivery to its `onState` as {"delivery": state}; the
//        relayed frames stay in the service's frame log. Once connected it sends {"type": "ready"}.
//   POST "/_test/bridge" {"post": message, "surface"?: "web" | "rest", "repeat"?: n, "pad"?: n}
//        (either port): the open pages (of that surface only, when named) post the message, n times
//        in a row with "repeat", with a member "pad" of n characters added with "pad".
#include <QJsonArray>
#include <QJsonDocument>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const char* const kTestBridgePageScript = R"JS(
(function () {
  var bridge = window.__PEMMO_MAC__;
  var socket = new WebSocket(window.__pemmoTestBridgeSocket);
  socket.onopen = function () { socket.send(JSON.stringify({ type: 'ready', has_bridge: !!bridge })); };
  socket.onmessage = function (m) {
    var d;
    try { d = JSON.parse(m.data); } catch (e) { return; }
    if (d.post === undefined || !bridge) return;
    var message = d.post;
    if (d.pad) { message = Object.assign({}, d.post); message.pad = new Array(d.pad + 1).join('x'); }
    for (var i = 0; i < (d.repeat || 1); i++) bridge.post(message);
  };
  if (bridge) {
    bridge.onState = function (state) {
      if (socket.readyState === 1) socket.send(JSON.stringify({ delivery: state }));
    };
  }
})();
)JS";

QByteArray testBridgePage(DevService& service, const QString& surface) {
    QUrl socket = service.wsUrl(QStringLiteral("/dev/test-bridge"));
    socket.setQuery(QStringLiteral("surface=") + surface);
    const QByteArray address = QJsonDocument(QJsonArray{socket.toString()}).toJson(QJsonDocument::Compact);
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bridge | Pemmo</title>\n"
           "<script>window.__pemmoTestBridgeSocket = " + address.mid(1, address.size() - 2) + ";</script>\n<script>" +
           kTestBridgePageScript + "</script></head>\n<body><h1>Bridge</h1></body></html>\n";
}

} // namespace

void registerTestBridge(DevService& service) {
    DevService* svc = &service;
    service.channel(QStringLiteral("/dev/test-bridge"), [](ChannelConnection&) {});
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/_test/bridge"), [svc](const Request&) {
        return Reply::html(testBridgePage(*svc, QStringLiteral("web"))).withHeader("Cache-Control", "no-store");
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/_test/bridge"), [svc](const Request&) {
        return Reply::html(testBridgePage(*svc, QStringLiteral("rest"))).withHeader("Cache-Control", "no-store");
    });
    const DevService::Handler post = [svc](const Request& request) {
        const QJsonObject body = request.jsonObject();
        if (!body.contains(QStringLiteral("post"))) return Reply::error(400, QStringLiteral("Expected {\"post\": message}"));
        const QString surface = body.value(QStringLiteral("surface")).toString();
        for (ChannelConnection* connection : svc->connections(QStringLiteral("/dev/test-bridge"))) {
            if (surface.isEmpty() || connection->queryItem(QStringLiteral("surface")) == surface)
                connection->sendJson(QJsonObject{{QStringLiteral("post"), body.value(QStringLiteral("post"))},
                                                 {QStringLiteral("repeat"), body.value(QStringLiteral("repeat"))},
                                                 {QStringLiteral("pad"), body.value(QStringLiteral("pad"))}});
        }
        return Reply::empty(204);
    };
    service.route(QStringLiteral("POST"), QStringLiteral("/_test/bridge"), post);
    service.webRoute(QStringLiteral("POST"), QStringLiteral("/_test/bridge"), post);
}

} // namespace pemmo::dev
