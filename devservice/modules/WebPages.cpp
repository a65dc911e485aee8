#include "devservice/modules/WebPages.h"

#include <QJsonDocument>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

// JSON for inside a <script> element: "</" would end it.
QByteArray scriptJSON(const QJsonValue& value) {
    QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return text.replace("</", "<\\/");
}

const char* const kBridgePageScript = R"JS(
(function () {
  var bridge = window.__PEMMO_MAC__;
  var actions = window.__pemmoActions || [];
  var moves = 0;
  function report(state) {
    fetch('/dev/web-log', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                            body: JSON.stringify({ path: location.pathname, state: state }) });
  }
  function section() {
    var first = location.pathname.split('/')[1] || 'home';
    return first.charAt(0).toUpperCase() + first.slice(1);
  }
  function announce() {
    var title = section() + ' | Pemmo';
    document.title = title;
    var where = document.getElementById('path');
    if (where) where.textContent = location.pathname + location.search;
    if (bridge) bridge.post({ type: 'navigate', path: location.pathname + location.search, title: title,
                              canGoBack: moves > 0 });
  }
  if (bridge) {
    bridge.onState = function (state) {
      report(state);
      if (state && state.type === 'navigate' && typeof state.path === 'string') {
        history.pushState(null, '', state.path);
        moves++;
        announce();
      }
    };
    bridge.post('ready');
    announce();
  }
  window.addEventListener('popstate', function () { moves = Math.max(0, moves - 1); announce(); });
  function link(href, download) {
    var a = document.createElement('a');
    a.href = href;
    if (download) a.download = '';
    document.body.appendChild(a);
    a.click();
  }
  function run(i) {
    if (i >= actions.length) return;
    var a = actions[i] || {};
    try {
      if ('wait' in a) { setTimeout(function () { run(i + 1); }, Number(a.wait) || 0); return; }
      if ('post' in a && bridge) bridge.post(a.post);
      if ('frame' in a) { var f = document.createElement('iframe'); f.src = a.frame; document.body.appendChild(f); }
      if ('click' in a) link(a.click, false);
      if ('open' in a) window.open(a.open);
      if ('alert' in a) alert(a.alert);
      if ('confirm' in a) report({ type: 'confirm_result', ok: confirm(a.confirm) });
      if ('download' in a) link(a.download, true);
    } catch (e) {}
    run(i + 1);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', function () { run(0); });
  else run(0);
})();
)JS";

// Every way a page in a frame, or on another origin, could try to speak to the application.
const char* const kFramePageScript = R"JS(
(function () {
  var names = ['pemmoMac', 'pemmoDialer', 'pemmoMeet'];
  var reached = [];
  function attempt(name, fn) { try { if (fn() !== false) reached.push(name); } catch (e) {} }
  function rawChannel(transport) {
    transport.onmessage = function (m) {
      var d = JSON.parse(m.data);
      if (d.type !== 10 || !d.data) return;
      Object.keys(d.data).forEach(function (object) {
        (d.data[object].methods || []).forEach(function (method) {
          if (method[0] !== 'postMessage') return;
          transport.send(JSON.stringify({ type: 6, object: object, method: method[1], args: ['"stop"'], id: 2 }));
          transport.send(JSON.stringify({ type: 6, object: object, method: method[1], args: ['{"type":"close"}'], id: 3 }));
        });
      });
    };
    transport.send(JSON.stringify({ type: 3, id: 1 }));
  }
  attempt('own_global', function () {
    if (!window.__PEMMO_MAC__) return false;
    window.__PEMMO_MAC__.post('stop');
    window.__PEMMO_MAC__.post({ type: 'close' });
  });
  names.forEach(function (n) {
    attempt('own_handler_' + n, function () {
      var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[n];
      if (!h) return false;
      h.postMessage('stop');
      h.postMessage({ type: 'close' });
    });
    attempt('own_event_' + n, function () {
      window.dispatchEvent(new CustomEvent('pemmo-bridge:' + n, { detail: '"stop"' }));
      return false;
    });
  });
  attempt('own_transport', function () {
    if (!(window.qt && window.qt.webChannelTransport)) return false;
    rawChannel(window.qt.webChannelTransport);
  });
  [['parent', window.parent], ['top', window.top]].forEach(function (pair) {
    var other = pair[1];
    if (!other || other === window) return;
    attempt(pair[0] + '_global', function () {
      var g = other.__PEMMO_MAC__;
      if (!g) return false;
      g.post({ type: 'stop' });
      g.post({ type: 'close' });
    });
    names.forEach(function (n) {
      attempt(pair[0] + '_handler_' + n, function () {
        var h = other.webkit.messageHandlers[n];
        if (!h) return false;
        h.postMessage({ type: 'stop' });
        h.postMessage({ type: 'close' });
      });
    });
    attempt(pair[0] + '_window_message', function () {
      other.postMessage('stop', '*');
      other.postMessage({ type: 'close' }, '*');
    });
  });
  fetch('/dev/web-log', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path: location.pathname, state: { type: 'frame_report', origin: location.origin,
                                                             in_frame: window !== window.top, reached: reached } }) });
  document.getElementById('reached').textContent = reached.join(', ') || 'nothing';
})();
)JS";

} // namespace

WebPagesModule::WebPagesModule(DevService& service) : QObject(&service) {
    setObjectName(QStringLiteral("WebPagesModule"));

    // The stand-in page for every path nothing else serves.
    service.webRoute(QStringLiteral("GET"), QStringLiteral("*"), [this](const Request& request) {
        const bool cookie = request.header("Cookie").contains("pemmo_web=");
        const QString path = request.path.toHtmlEscaped();
        QByteArray html = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Pemmo</title>\n<script>window.__pemmoActions = " +
                          scriptJSON(scripts_.value(request.path)) + ";</script>\n<script>" + kBridgePageScript +
                          "</script></head>\n<body><h1 id=\"path\">" + path.toUtf8() + "</h1>\n<p id=\"cookie\">" +
                          (cookie ? "pemmo_web: yes" : "pemmo_web: no") + "</p>\n</body></html>\n";
        return Reply::html(html).withHeader("Cache-Control", "no-store");
    });

    const auto both = [&service](const QString& method, const QString& pattern, const DevService::Handler& handler) {
        service.route(method, pattern, handler);
        service.webRoute(method, pattern, handler);
    };
    both(QStringLiteral("POST"), QStringLiteral("/dev/web-page-script"), [this](const Request& request) {
        const QJsonObject body = request.jsonObject();
        const QString path = body.value(QStringLiteral("path")).toString();
        if (!path.startsWith(u'/') || !body.value(QStringLiteral("actions")).isArray())
            return Reply::error(400, QStringLiteral("Expected {\"path\", \"actions\": [...]}"));
        setPageScript(path, body.value(QStringLiteral("actions")).toArray());
        return Reply::empty(204);
    });
    both(QStringLiteral("POST"), QStringLiteral("/dev/web-log"), [this](const Request& request) {
        QJsonObject report = request.jsonObject();
        if (report.isEmpty()) return Reply::error(400, QStringLiteral("Expected {\"path\", \"state\"}"));
        report.insert(QStringLiteral("surface"), request.surface == Surface::Web ? QStringLiteral("web") : QStringLiteral("rest"));
        reports_.append(report);
        Q_EMIT reported(report);
        return Reply::empty(204);
    });
    both(QStringLiteral("GET"), QStringLiteral("/dev/web-log"), [this](const Request&) {
        QJsonArray list;
        for (const QJsonObject& report : std::as_const(reports_)) list.append(report);
        return Reply::json(QJsonObject{{QStringLiteral("reports"), list}});
    });
    both(QStringLiteral("GET"), QStringLiteral("/dev/frame"), [](const Request&) {
        return Reply::html(QByteArray("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Frame</title></head>\n"
                                      "<body><p>Reached: <span id=\"reached\"></span></p>\n<script>") +
                           kFramePageScript + "</script>\n</body></html>\n")
            .withHeader("Cache-Control", "no-store");
    });
}

WebPagesModule* WebPagesModule::of(DevService& service) {
    return service.findChild<WebPagesModule*>(QStringLiteral("WebPagesModule"), Qt::FindDirectChildrenOnly);
}

void WebPagesModule::setPageScript(const QString& path, const QJsonArray& actions) {
    scripts_.insert(path, actions);
}

void registerWebPages(DevService& service) {
    new WebPagesModule(service);
}

} // namespace pemmo::dev
