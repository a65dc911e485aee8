// The phone: the telephony REST endpoints the phone window uses, and a stand-in for the web
// application's hidden dialer page.
//
//   REST:  GET "/telephony/status" {"enabled", "rings_for_me"} (state "telephony_status" replaces
//          it; the page's line rings here as its "rings_for_me" says); GET "/telephony/calls", "/crm-contacts", "/telephony/lookup",
//          "/telephony/caller-id", "/workspaces/{id}/members",
//          "/telephony/advanced/voicemail-templates": seeded answers; POST
//          "/telephony/advanced/calls/{call}/{action}": the body is logged, the answer is
//          {"ok": true, "call": {"callId", "activeControl": {"kind": action, "state": "started"}}}.
//          POST "/dev/phone/incoming" {"from"?, "name"?, "live_event_id"?}: the page rings. POST "/dev/phone/post"
//          {"post": message}: the page posts the message through its bridge.
//   Web:   GET "/mac/dialer": a page that posts "ready", "navigate" and "call_state" and plays a line on
//          its own: "dial" → "preparing", "connecting", "in_call" a second apart (call "call-1"),
//          answered with "command_result" ok under the intent's "request_id"; answered commands are
//          answered ok; "hangup" → "wrapping_up"; "logOutcome",
//          "dismissWrapUp" and "decline" → "idle"; "accept" → "in_call"; "reconcile" merges its
//          value into the call. It relays every delivery it gets, as {"delivery": state}, on the
//          socket channel "/dev/phone-page" (so the service logs it), and acts on what arrives
//          there: {"post": message}, {"simulate": "incoming", ...}, {"media": "audio"} (asks for the
//          microphone and relays {"type": "media_result", "result": "granted" | "denied"}),
//          {"configure": {...}} (below).
//   Wrap-up and scorecard: while connected the page ticks "elapsed" every second and its frames
//          carry "scorecard" (four BANT dimensions) and "scorecardMethodology"; the call's
//          "liveEventId" ("phone-live-1" unless the dial, or the ring's "live_event_id", names one)
//          is a session the live-session channel follows, for a placed call and an incoming one alike. "hangup" leads to "wrapping_up" with "endReason" "hangup_local" and the
//          call members a test configured. "logOutcome" is answered ok and leaves the wrap-up,
//          or answered false (staying in the wrap-up) when the body's notes contain "fail".
//          POST "/dev/phone/configure" {"call"?: members merged into the call at hangup,
//          "pendingSave"?: bool at hangup, "scorecard"?, "scorecardMethodology"?, "isAdmin"?,
//          "dispositions"?}: kept by the page for what follows.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const char* const kDialerPageScript = R"JS(
(function () {
  var bridge = window.__PEMMO_MAC__;
  var queue = [], socket = null, open = false;
  function relay(obj) {
    var text = JSON.stringify(obj);
    if (open) socket.send(text); else queue.push(text);
  }
  var state = { state: 'idle', statusLoaded: true, enabled: true, canDial: true, ringsForMe: window.__pemmoRingsForMe !== false,
                registered: true,
                reason: null, notes: '', elapsed: 0, call: null, muted: false, onHold: false, pendingWrapUp: null,
                participants: [], mics: [{ id: 'mic-1', label: 'Built-in microphone' }, { id: 'mic-2', label: 'Headset' }],
                speakers: [{ id: 'spk-1', label: 'Speakers' }], selectedMic: null, selectedSpeaker: null,
                canPickSpeaker: true, transcriptEnabled: true, pendingSave: false, isAdmin: true,
                scorecardMethodology: 'BANT',
                scorecard: [{ key: 'budget', label: 'Budget', hint: 'a number or a range they can spend', value: 0.7 },
                            { key: 'authority', label: 'Authority', hint: 'who signs off', value: 0.3 },
                            { key: 'need', label: 'Need', hint: 'the problem in their words', value: 0.1 },
                            { key: 'timeline', label: 'Timeline', hint: 'when they want it live', value: 0 }] };
  var configured = { call: {}, pendingSave: false };
  var ticker = null;
  function stopTicker() { if (ticker) { clearInterval(ticker); ticker = null; } }
  function startTicker() {
    stopTicker();
    state.elapsed = 0;
    ticker = setInterval(function () { state.elapsed += 1; publish(); }, 1000);
  }
  function configure(c) {
    if (!c || typeof c !== 'object') return;
    if (c.call && typeof c.call === 'object') configured.call = c.call;
    if (typeof c.pendingSave === 'boolean') configured.pendingSave = c.pendingSave;
    ['scorecard', 'scorecardMethodology', 'isAdmin', 'dispositions'].forEach(function (k) {
      if (c[k] !== undefined) state[k] = c[k];
    });
    publish();
  }
  var timers = [];
  function later(ms, fn) { timers.push(setTimeout(fn, ms)); }
  function clearTimers() { timers.forEach(clearTimeout); timers = []; }
  function publish() {
    var frame = JSON.parse(JSON.stringify(state));
    frame.type = 'call_state';
    if (bridge) bridge.post(frame);
  }
  function dial(intent) {
    clearTimers();
    state.call = { callId: 'call-1', to: intent.to, toDisplay: intent.toDisplay || intent.to, direction: 'outbound',
                   contact: { name: intent.name || '', contact_id: intent.contact_id || null },
                   script: 'Open with why you are calling, then ask about their week.',
                   consentAnnouncement: 'This call may be recorded.', bridgeMode: 'direct',
                   liveEventId: intent.live_event_id || 'phone-live-1' };
    state.state = 'preparing';
    publish();
    // A dial is answered like a command, under the request id its intent carries.
    if (intent.request_id && bridge) bridge.post({ type: 'command_result', request_id: intent.request_id, ok: true });
    later(1000, function () {
      state.state = 'connecting';
      publish();
      later(1000, function () { state.state = 'in_call'; state.call.startedAt = new Date().toISOString(); startTicker(); publish(); });
    });
  }
  function ring(d) {
    clearTimers();
    state.call = { callId: d.call_id || 'call-in-1', to: d.from || '+14155550199', direction: 'inbound',
                   contact: { name: d.name || '' }, liveEventId: d.live_event_id || 'phone-live-1' };
    state.state = 'incoming';
    publish();
  }
  function command(msg) {
    var a = msg.action;
    if (a === 'hangup') {
      clearTimers();
      stopTicker();
      if (state.call) {
        state.call.endReason = 'hangup_local';
        for (var m in configured.call) state.call[m] = configured.call[m];
        state.pendingSave = configured.pendingSave;
        state.state = 'wrapping_up';
        state.pendingWrapUp = { call: state.call };
      }
    } else if (a === 'logOutcome' && msg.value && typeof msg.value.notes === 'string' && msg.value.notes.indexOf('fail') >= 0) {
      if (msg.request_id && bridge) bridge.post({ type: 'command_result', request_id: msg.request_id, ok: false });
      publish();
      return;
    } else if (a === 'logOutcome' || a === 'dismissWrapUp' || a === 'decline') {
      clearTimers();
      stopTicker();
      state.state = 'idle'; state.call = null; state.pendingWrapUp = null; state.pendingSave = false; state.elapsed = 0;
    } else if (a === 'accept') {
      if (state.call) { state.state = 'in_call'; state.call.startedAt = new Date().toISOString(); startTicker(); }
    } else if (a === 'reconcile' && msg.value && typeof msg.value === 'object' && state.call) {
      for (var k in msg.value) state.call[k] = msg.value[k];
    } else if (a === 'notes' && typeof msg.value === 'string') {
      state.notes = msg.value;
    } else if (a === 'setMic') {
      state.selectedMic = msg.value;
    } else if (a === 'setSpeaker') {
      state.selectedSpeaker = msg.value;
    } else if (a === 'transcript') {
      state.transcriptEnabled = !!msg.value;
    } else if (a === 'addParticipant') {
      // Numbers ending in 0000 are refused, so the failure path can be seen.
      var ok = typeof msg.value === 'string' && !/0000$/.test(msg.value);
      if (ok) state.participants.push({ id: 'p-' + state.participants.length, to: msg.value, status: 'dialing' });
      if (msg.request_id && bridge) bridge.post({ type: 'command_result', request_id: msg.request_id, ok: ok });
      publish();
      return;
    }
    if (msg.request_id && bridge) bridge.post({ type: 'command_result', request_id: msg.request_id, ok: true });
    publish();
  }
  function askMedia(kind) {
    var constraints = kind === 'video' ? { video: true } : { audio: true };
    if (!navigator.mediaDevices) { relay({ type: 'media_result', result: 'denied', error: 'no media devices' }); return; }
    navigator.mediaDevices.getUserMedia(constraints).then(function (stream) {
      stream.getTracks().forEach(function (t) { t.stop(); });
      relay({ type: 'media_result', result: 'granted' });
    }, function (e) { relay({ type: 'media_result', result: 'denied', error: String(e && e.name) }); });
  }
  try {
    socket = new WebSocket(window.__pemmoPhoneSocket);
    socket.onopen = function () {
      open = true;
      queue.forEach(function (t) { socket.send(t); });
      queue = [];
    };
    socket.onmessage = function (m) {
      var d;
      try { d = JSON.parse(m.data); } catch (e) { return; }
      if (d.post !== undefined && bridge) bridge.post(d.post);
      if (d.simulate === 'incoming') ring(d);
      if (d.media) askMedia(d.media);
      if (d.configure) configure(d.configure);
    };
  } catch (e) {}
  relay({ type: 'page_loaded', path: location.pathname });
  if (bridge) {
    bridge.onState = function (msg) {
      relay({ delivery: msg });
      if (!msg || typeof msg !== 'object') return;
      if (msg.type === 'dial') dial(msg);
      else if (msg.type === 'phone_command') command(msg);
    };
    bridge.post('ready');
    // Like every page of the web application, it says where it is.
    bridge.post({ type: 'navigate', path: location.pathname + location.search, title: 'Dialer | Pemmo', canGoBack: false });
    publish();
  }
})();
)JS";

QJsonObject phoneSeedContact() {
    return QJsonObject{{QStringLiteral("contact_id"), QStringLiteral("contact-dana")},
                       {QStringLiteral("name"), QStringLiteral("Dana Reyes")},
                       {QStringLiteral("title"), QStringLiteral("VP Sales")},
                       {QStringLiteral("company"), QStringLiteral("Northwind")},
                       {QStringLiteral("account_id"), QStringLiteral("account-northwind")},
                       {QStringLiteral("email"), QStringLiteral("dana@northwind.example")},
                       {QStringLiteral("phone"), QStringLiteral("+14155550100")},
                       {QStringLiteral("timezone"), QStringLiteral("America/New_York")}};
}

QJsonObject phoneSeedLine() {
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("line-1")},
                       {QStringLiteral("number"), QStringLiteral("+14155550123")},
                       {QStringLiteral("friendly_name"), QStringLiteral("Main line")},
                       {QStringLiteral("kind"), QStringLiteral("personal")}};
}

// The seeded answer unless the state holds one under `key`.
QJsonValue phoneSeeded(DevService& service, const QString& key, const QJsonValue& fallback) {
    const QJsonValue value = service.state().value({key});
    return value.isUndefined() || value.isNull() ? fallback : value;
}

void phoneToPage(DevService& service, const QJsonObject& frame) {
    for (ChannelConnection* connection : service.connections(QStringLiteral("/dev/phone-page"))) connection->sendJson(frame);
}

} // namespace

void registerPhone(DevService& service) {
    DevService* svc = &service;
    service.route(QStringLiteral("GET"), QStringLiteral("/telephony/status"), [svc](const Request&) {
        return Reply::json(phoneSeeded(*svc, QStringLiteral("telephony_status"),
                                       QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("rings_for_me"), true}}));
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/telephony/calls"), [svc](const Request&) {
        // Twelve calls with repeated numbers and every kind: outbound, inbound, missed, voicemail.
        const auto call = [](int n, const char* direction, const char* number, const char* name, const char* status, int seconds,
                             const char* contactId, const char* accountName) {
            QJsonObject o{{QStringLiteral("id"), QStringLiteral("recent-%1").arg(n)}, {QStringLiteral("direction"), QString::fromUtf8(direction)},
                          {QStringLiteral("number"), QString::fromUtf8(number)}, {QStringLiteral("status"), QString::fromUtf8(status)},
                          {QStringLiteral("duration_seconds"), seconds},
                          {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().addSecs(-3600 * n).toString(Qt::ISODate)}};
            if (name) o.insert(QStringLiteral("name"), QString::fromUtf8(name));
            if (contactId) o.insert(QStringLiteral("contact_id"), QString::fromUtf8(contactId));
            if (accountName) o.insert(QStringLiteral("account_name"), QString::fromUtf8(accountName));
            return o;
        };
        const QJsonArray calls{
            call(1, "outbound", "+14155550100", "Dana Reyes", "completed", 312, "contact-dana", "Northwind"),
            call(2, "inbound", "+442071838750", nullptr, "missed", 0, nullptr, nullptr),
            call(3, "outbound", "+14155550100", "Dana Reyes", "completed", 45, "contact-dana", "Northwind"),
            call(4, "outbound", "+12125550199", nullptr, "completed", 80, nullptr, "Acme Corp"),
            call(5, "inbound", "+14155550142", "Jordan Lee", "completed", 610, "contact-jordan", nullptr),
            call(6, "outbound", "+14155550177", "Priya Shah", "voicemail", 30, "contact-priya", nullptr),
            call(7, "inbound", "+442071838750", nullptr, "missed", 0, nullptr, nullptr),
            call(8, "outbound", "+16175550111", "Sam Ortiz", "completed", 95, nullptr, nullptr),
            call(9, "outbound", "+13125550123", nullptr, "completed", 12, nullptr, nullptr),
            call(10, "inbound", "+14155550100", "Dana Reyes", "completed", 200, "contact-dana", "Northwind"),
            call(11, "outbound", "+12125550199", nullptr, "voicemail", 25, nullptr, "Acme Corp"),
            call(12, "outbound", "+14155550188", "Ravi Patel", "completed", 400, nullptr, nullptr)};
        return Reply::json(QJsonObject{{QStringLiteral("calls"), phoneSeeded(*svc, QStringLiteral("recent_calls"), calls)}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/crm-contacts"), [](const Request& request) {
        const QString search = request.queryItem(QStringLiteral("search")).toLower();
        QJsonArray contacts;
        const QJsonObject dana = phoneSeedContact();
        if (search.isEmpty() || dana.value(QStringLiteral("name")).toString().toLower().contains(search)) contacts.append(dana);
        return Reply::json(QJsonObject{{QStringLiteral("contacts"), contacts}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/telephony/lookup"), [](const Request& request) {
        // Dana's own number; a number three contacts share (one not to be called); an account's
        // main line; anything else is unknown.
        const QString phone = request.queryItem(QStringLiteral("phone"));
        QJsonArray contacts;
        QJsonValue account;
        if (phone.endsWith(QLatin1String("4155550100"))) {
            contacts.append(phoneSeedContact());
            account = QJsonObject{{QStringLiteral("name"), QStringLiteral("Northwind")},
                                  {QStringLiteral("account_id"), QStringLiteral("account-northwind")}};
        } else if (phone.endsWith(QLatin1String("4155550142"))) {
            const auto shared = [](const char* id, const char* name, const char* title, bool dnc) {
                return QJsonObject{{QStringLiteral("contact_id"), QString::fromUtf8(id)}, {QStringLiteral("name"), QString::fromUtf8(name)},
                                   {QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("company"), QStringLiteral("Contoso")},
                                   {QStringLiteral("phone"), QStringLiteral("+14155550142")}, {QStringLiteral("do_not_call"), dnc}};
            };
            contacts = QJsonArray{shared("contact-jordan", "Jordan Lee", "Office manager", false),
                                  shared("contact-kim", "Kim Tran", "Reception", false),
                                  shared("contact-alex", "Alex Moreno", "Buyer", true)};
        } else if (phone.endsWith(QLatin1String("2125550199"))) {
            account = QJsonObject{{QStringLiteral("name"), QStringLiteral("Acme Corp")}, {QStringLiteral("account_id"), QStringLiteral("account-acme")}};
        }
        return Reply::json(QJsonObject{{QStringLiteral("contacts"), contacts}, {QStringLiteral("account"), account}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/telephony/caller-id"), [](const Request&) {
        QJsonObject local = phoneSeedLine();
        local.insert(QStringLiteral("id"), QStringLiteral("line-2"));
        local.insert(QStringLiteral("number"), QStringLiteral("+12125550111"));
        local.insert(QStringLiteral("kind"), QStringLiteral("personal"));
        return Reply::json(QJsonObject{{QStringLiteral("caller_id"), phoneSeedLine()},
                                       {QStringLiteral("reason"), QStringLiteral("local_presence")},
                                       {QStringLiteral("options"), QJsonArray{phoneSeedLine(), local}}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/workspaces/{id}/members"), [](const Request&) {
        const auto member = [](const char* id, const char* name, const char* role, const char* status) {
            return QJsonObject{{QStringLiteral("user_id"), QString::fromUtf8(id)}, {QStringLiteral("name"), QString::fromUtf8(name)},
                               {QStringLiteral("role"), QString::fromUtf8(role)}, {QStringLiteral("status"), QString::fromUtf8(status)}};
        };
        return Reply::json(QJsonObject{{QStringLiteral("members"),
                                        QJsonArray{member("dev-user-1", "Dev User", "admin", "active"),
                                                   member("user-sam", "Sam Okafor", "member", "active"),
                                                   member("user-lee", "Lee Park", "viewer", "active"),
                                                   member("user-ana", "Ana Ruiz", "admin", "inactive")}}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/telephony/advanced/voicemail-templates"), [](const Request&) {
        return Reply::json(QJsonObject{{QStringLiteral("templates"),
                                        QJsonArray{QJsonObject{{QStringLiteral("template_id"), QStringLiteral("vm-1")},
                                                               {QStringLiteral("name"), QStringLiteral("Intro")}}}}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"), [](const Request& request) {
        qInfo().noquote() << "phone call action" << request.param(QStringLiteral("action")) << QString::fromUtf8(request.body);
        return Reply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("call"), QJsonObject{{QStringLiteral("callId"), request.param(QStringLiteral("call"))},
                                                 {QStringLiteral("activeControl"),
                                                  QJsonObject{{QStringLiteral("kind"), request.param(QStringLiteral("action"))},
                                                              {QStringLiteral("state"), QStringLiteral("started")}}}}}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/phone/incoming"), [svc](const Request& request) {
        QJsonObject frame = request.jsonObject();
        frame.insert(QStringLiteral("simulate"), QStringLiteral("incoming"));
        phoneToPage(*svc, frame);
        return Reply::empty(204);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/phone/post"), [svc](const Request& request) {
        const QJsonObject body = request.jsonObject();
        if (!body.contains(QStringLiteral("post"))) return Reply::error(400, QStringLiteral("Expected {\"post\": message}"));
        phoneToPage(*svc, body);
        return Reply::empty(204);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/phone/configure"), [svc](const Request& request) {
        const QJsonObject body = request.jsonObject();
        if (body.isEmpty()) return Reply::error(400, QStringLiteral("Expected a JSON object"));
        phoneToPage(*svc, QJsonObject{{QStringLiteral("configure"), body}});
        return Reply::empty(204);
    });
    // What the page relays is kept in the service's frame log.
    service.channel(QStringLiteral("/dev/phone-page"), [](ChannelConnection&) {});
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/mac/dialer"), [svc](const Request& request) {
        const QByteArray socket = QJsonDocument(QJsonArray{svc->wsUrl(QStringLiteral("/dev/phone-page")).toString()})
                                      .toJson(QJsonDocument::Compact);
        const bool cookie = request.header("Cookie").contains("pemmo_web=");
        const bool ringsHere = phoneSeeded(*svc, QStringLiteral("telephony_status"), QJsonObject{})
                                   .toObject()
                                   .value(QStringLiteral("rings_for_me"))
                                   .toBool(true);
        QByteArray html = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Dialer | Pemmo</title>\n"
                          "<script>window.__pemmoPhoneSocket = " + socket.mid(1, socket.size() - 2) +
                          ";\nwindow.__pemmoRingsForMe = " + (ringsHere ? "true" : "false") + ";</script>\n<script>" +
                          kDialerPageScript + "</script></head>\n<body><h1>Dialer</h1>\n<p id=\"cookie\">" +
                          (cookie ? "pemmo_web: yes" : "pemmo_web: no") + "</p>\n</body></html>\n";
        return Reply::html(html).withHeader("Cache-Control", "no-store");
    });
}

} // namespace pemmo::dev
