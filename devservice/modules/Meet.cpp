// Meet: the REST endpoints that start, find, open and share Meets, and a stand-in for the web
// application's Meet stage.
//
//   REST:  POST "/calendar/meet/instant" {"title"?, "guest_emails"?}: a room ("conv-meet-1",
//          code "DEVM-EET1"); guest addresses at "bounce.test" come back in "failed", the others in
//          "sent". GET "/calendar/meet/{code}": "DEVMEET1" is that room, "LOCKEDUP" answers 403,
//          any other code 404. POST "/calendar/events/{id}/chat": {"conversation_id":
//          "conv-event-<id>"}. POST "/calendar/meet/{code}/invite" {"emails", "message"?}: sent and
//          failed as for the instant room. GET "/users/list": the user and five teammates. POST
//          "/chat/conversations/{id}/participants" {"user_ids"}: {"ok": true}. Bodies are logged.
//          POST "/dev/meet/state" {patch}: the stage merges the patch into its state and reports
//          it; "talk": n in a patch starts n caption lines growing at speech rate (partial, then
//          final). POST "/dev/meet/post" {"post": message}: the stage posts the message. POST
//          "/dev/meet/scene/{waiting|reactions|presenter|socket-lost|notes|hands|captions}": a
//          ready-made patch.
//   Web:   GET "/mac/meet" (and, on the REST port, "/dev/meet/stage": the same page on another
//          origin): a stage that posts "ready", "meet_ready" and "meet_state" with two devices of
//          each kind. "join" answers ok and the stage goes "in_call" as host with two teammates
//          (after "join_delay" ms when set), its call titled after the room the service last made
//          or found; toggles ("mute", "camera", "screen", "hand",
//          "view_mode", "chat", "insights", "whiteboard", "preview") are reflected, and so are
//          "admit", "deny", "pin", "lower_hands", "remove", "mute_participant", "reaction" (gone
//          after 5 s), "notes" (starting, then live after 0.8 s) and the device choices; "leave"
//          and "end_for_all" go back to "idle". Every answered command gets "command_result" ok. Each
//          delivery is relayed as {"delivery": command} on the socket channel "/dev/meet-page"
//          (so the service logs it); what arrives there is acted on: {"post": message},
//          {"patch": object}, {"join_delay": ms} (acknowledged with {"type": "join_delay_set"}), {"media": "video" | "audio"} (asks and relays
//          {"type": "media_result", "result": "granted" | "denied"}).
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const char* const kMeetStageScript = R"JS(
(function () {
  var bridge = window.__PEMMO_MAC__;
  var queue = [], socket = null, open = false, joinDelay = 0;
  // The title of the room the service last made or found: the call is titled after it.
  var roomTitle = window.__pemmoMeetTitle || 'Design review';
  function relay(obj) {
    var text = JSON.stringify(obj);
    if (open) socket.send(text); else queue.push(text);
  }
  var devices = { mics: [{ id: 'mic-1', label: 'Desk microphone' }, { id: 'mic-2', label: '' }],
                  cameras: [{ id: 'cam-1', label: 'Front camera' }, { id: 'cam-2', label: 'Document camera' }],
                  speakers: [{ id: 'spk-1', label: 'Speakers' }, { id: 'spk-2', label: 'Headphones' }],
                  can_pick_speaker: true, selected: { mic: 'mic-1', camera: 'cam-1', speaker: 'spk-1' },
                  noise_suppression: true };
  var idle = function () {
    return { state: 'idle', me: 'dev-user-1', view_mode: 'grid', devices: devices, participants: [], waiting: [],
             captions: [], reactions: [] };
  };
  var state = idle();
  function publish() {
    var frame = JSON.parse(JSON.stringify(state));
    frame.type = 'meet_state';
    if (bridge) bridge.post(frame);
  }
  function answer(msg, ok) {
    if (msg.request_id && bridge) bridge.post({ type: 'command_result', request_id: msg.request_id, ok: ok });
  }
  function enter(msg) {
    state.state = 'in_call';
    state.conversation_id = msg.conversation_id;
    state.title = state.title || roomTitle;
    state.is_host = true; state.host_user_id = 'dev-user-1';
    state.muted = !!msg.muted; state.camera_on = !!msg.camera_on;
    state.started_at = new Date().toISOString();
    state.participants = [{ user_id: 'dev-user-1', name: 'Dev User' },
                          { user_id: 'user-sam', name: 'Sam Okafor' },
                          { user_id: 'user-bea', name: 'Bea Lund' }];
    answer(msg, true);
    publish();
  }
  var toggles = { mute: 'muted', camera: 'camera_on', screen: 'screen_on', chat: 'chat_open', insights: 'insights_open',
                  whiteboard: 'whiteboard_open', preview: 'preview_on' };
  function command(msg) {
    var a = msg.action;
    if (a === 'join') {
      if (joinDelay > 0) setTimeout(function () { enter(msg); }, joinDelay); else enter(msg);
      return;
    }
    if (a === 'leave' || a === 'end_for_all') {
      state = idle();
    } else if (toggles[a]) {
      state[toggles[a]] = !!msg.value;
    } else if (a === 'hand') {
      state.hand_raised = !state.hand_raised;
      var mine = (state.participants || []).filter(function (p) { return p.user_id === state.me; })[0];
      if (mine) mine.hand_raised_at = state.hand_raised ? new Date().toISOString() : null;
    } else if (a === 'view_mode') {
      state.view_mode = msg.value;
    } else if (a === 'admit' || a === 'deny') {
      var guest = (state.waiting || []).filter(function (g) { return g.guest_id === msg.value; })[0];
      state.waiting = (state.waiting || []).filter(function (g) { return g.guest_id !== msg.value; });
      if (guest && a === 'admit') state.participants.push({ user_id: 'guest-' + guest.guest_id, name: guest.name, guest: true });
    } else if (a === 'pin') {
      if (msg.value === null || msg.value === undefined) delete state.pinned_user_id; else state.pinned_user_id = msg.value;
    } else if (a === 'lower_hands') {
      (state.participants || []).forEach(function (p) { if (!msg.value || p.user_id === msg.value) p.hand_raised_at = null; });
    } else if (a === 'remove') {
      var gone = (state.participants || []).filter(function (p) { return p.user_id === msg.value; })[0];
      state.participants = (state.participants || []).filter(function (p) { return p.user_id !== msg.value; });
      if (gone) state.left = (state.left || []).concat([gone.name]);
    } else if (a === 'mute_participant') {
      (state.participants || []).forEach(function (p) {
        if (msg.value === undefined ? p.user_id !== state.me : p.user_id === msg.value) p.muted = true;
      });
    } else if (a === 'reaction') {
      var reaction = { id: 'r' + Date.now() + Math.random(), user_id: state.me, name: 'Dev User', emoji: msg.value };
      state.reactions = (state.reactions || []).concat([reaction]).slice(-8);
      setTimeout(function () {
        state.reactions = (state.reactions || []).filter(function (r) { return r.id !== reaction.id; });
        publish();
      }, 5000);
    } else if (a === 'notes') {
      if (msg.value) {
        state.notes = { starting: true, enabled: false };
        setTimeout(function () {
          state.notes = { enabled: true, is_scribe: true, live_status: 'live', input_level: 0.4 };
          publish();
        }, 800);
      } else {
        delete state.notes;
      }
    } else if (a === 'set_mic' || a === 'set_camera' || a === 'set_speaker') {
      state.devices.selected[a.substring(4)] = msg.value;
    } else if (a === 'clear_error') {
      delete state.muted_by; delete state.error;
    }
    answer(msg, true);
    publish();
  }
  // A talk: `lines` caption lines, each growing word by word at speech rate (about 2.5 words a
  // second) as a partial line, then final.
  var talkTimer = null;
  function startTalk(lines) {
    if (talkTimer) clearInterval(talkTimer);
    var words = 'so the plan for next quarter is to bring the pilot to three more teams and check in every two weeks'.split(' ');
    var speakers = [{ id: 'user-sam', name: 'Sam Okafor' }, { id: 'dev-user-1', name: 'Dev User' }, { id: 'user-bea', name: 'Bea Lund' }];
    var line = 0, word = 0, base = Date.now();
    talkTimer = setInterval(function () {
      if (line >= lines) { clearInterval(talkTimer); talkTimer = null; return; }
      var who = speakers[line % speakers.length];
      var count = 6 + (line % 7);
      word++;
      var caption = { id: 'c' + base + '-' + line, text: words.slice(0, word).join(' '), partial: word < count,
                      speaker_user_id: who.id, speaker_name: who.name };
      state.captions = (state.captions || []).filter(function (c) { return c.id !== caption.id; }).concat([caption]);
      if (word >= count) { line++; word = 0; }
      publish();
    }, 400);
  }
  function askMedia(kind) {
    var constraints = kind === 'video' ? { video: true } : { audio: true };
    if (!navigator.mediaDevices) { relay({ type: 'media_result', result: 'denied', error: 'no media devices' }); return; }
    navigator.mediaDevices.getUserMedia(constraints).then(function (stream) {
      stream.getTracks().forEach(function (t) { t.stop(); });
      relay({ type: 'media_result', result: 'granted', origin: location.origin });
    }, function (e) { relay({ type: 'media_result', result: 'denied', origin: location.origin, error: String(e && e.name) }); });
  }
  try {
    socket = new WebSocket(window.__pemmoMeetSocket);
    socket.onopen = function () {
      open = true;
      queue.forEach(function (t) { socket.send(t); });
      queue = [];
    };
    socket.onmessage = function (m) {
      var d;
      try { d = JSON.parse(m.data); } catch (e) { return; }
      if (d.post !== undefined && bridge) bridge.post(d.post);
      if (d.patch && typeof d.patch === 'object') {
        if (typeof d.patch.talk === 'number') { startTalk(d.patch.talk); delete d.patch.talk; }
        for (var k in d.patch) state[k] = d.patch[k];
        publish();
      }
      // Acknowledged, so a test can know the delay holds before it sends the join over the bridge
      // (the socket and the bridge race).
      if (typeof d.join_delay === 'number') { joinDelay = d.join_delay; relay({ type: 'join_delay_set', ms: joinDelay }); }
      if (typeof d.room_title === 'string') roomTitle = d.room_title;
      if (d.media) askMedia(d.media);
    };
  } catch (e) {}
  relay({ type: 'page_loaded', origin: location.origin, path: location.pathname });
  if (bridge) {
    bridge.onState = function (msg) {
      relay({ delivery: msg });
      if (msg && typeof msg === 'object' && msg.type === 'meet_command') command(msg);
    };
    bridge.post({ type: 'ready' });
    bridge.post({ type: 'meet_ready' });
    publish();
  }
})();
)JS";

const QString kMeetChannel = QStringLiteral("/dev/meet-page");

bool meetBounces(const QString& address) {
    return address.endsWith(QLatin1String("@bounce.test"));
}

QJsonObject meetRoom(const QString& title) {
    return QJsonObject{{QStringLiteral("event_id"), QStringLiteral("event-meet-1")},
                       {QStringLiteral("conversation_id"), QStringLiteral("conv-meet-1")},
                       {QStringLiteral("code"), QStringLiteral("devmeet1")},
                       {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:5173/meet/DEVM-EET1")},
                       {QStringLiteral("title"), title}};
}

void meetToPage(DevService& service, const QJsonObject& frame) {
    for (ChannelConnection* connection : service.connections(kMeetChannel)) connection->sendJson(frame);
}

std::pair<QJsonArray, QJsonArray> meetDeliveries(const QJsonArray& addresses) {
    QJsonArray sent, failed;
    for (const QJsonValue& value : addresses) (meetBounces(value.toString()) ? failed : sent).append(value);
    return {sent, failed};
}

QByteArray meetStagePage(DevService& service, const QString& roomTitle) {
    const QByteArray socket = QJsonDocument(QJsonArray{service.wsUrl(kMeetChannel).toString()}).toJson(QJsonDocument::Compact);
    const QByteArray title = QJsonDocument(QJsonArray{roomTitle}).toJson(QJsonDocument::Compact);
    // A call's stage is dark in either appearance, as the video it shows: its body carries its own
    // colours, so the pages' light and dark scheme (whose link colours would win over the stage's)
    // is left out.
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Meet | Pemmo</title>\n"
           "<script>window.__pemmoMeetSocket = " + socket.mid(1, socket.size() - 2) +
           "; window.__pemmoMeetTitle = " + title.mid(1, title.size() - 2) + ";</script>\n<script>" +
           kMeetStageScript +
           "</script>\n<style>html, body { height: 100%; margin: 0; } body { box-sizing: border-box; padding: 8px; } a { color: #9ecbff; }</style></head>\n"
           "<body style=\"background: #14161a; color: #ddd; font-family: sans-serif\"><h1>Meet stage</h1>\n<a id=\"outside\" href=\"https://example.test/\">outside</a></body></html>\n";
}

} // namespace

void registerMeet(DevService& service) {
    DevService* svc = &service;
    // The room the service last made or found; the stage titles its call after it.
    auto roomTitle = std::make_shared<QString>(QStringLiteral("Design review"));
    const auto remember = [svc, roomTitle](const QString& title) {
        *roomTitle = title;
        meetToPage(*svc, QJsonObject{{QStringLiteral("room_title"), title}});
    };
    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/meet/instant"), [remember](const Request& request) {
        const QJsonObject body = request.jsonObject();
        qInfo().noquote() << "meet instant" << QString::fromUtf8(request.body);
        QJsonObject room = meetRoom(body.value(QStringLiteral("title")).toString(QStringLiteral("Instant Meet")));
        remember(room.value(QStringLiteral("title")).toString());
        const auto [sent, failed] = meetDeliveries(body.value(QStringLiteral("guest_emails")).toArray());
        room.insert(QStringLiteral("sent"), sent);
        room.insert(QStringLiteral("failed"), failed);
        return Reply::json(room);
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/meet/{code}"), [remember](const Request& request) {
        const QString code = request.param(QStringLiteral("code"));
        if (code == QLatin1String("DEVMEET1")) {
            remember(QStringLiteral("Design review"));
            return Reply::json(meetRoom(QStringLiteral("Design review")));
        }
        if (code == QLatin1String("LOCKEDUP")) return Reply::error(403, QStringLiteral("Not a participant"));
        return Reply::error(404, QStringLiteral("Meet not found"));
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/events/{id}/chat"), [](const Request& request) {
        return Reply::json(QJsonObject{{QStringLiteral("conversation_id"),
                                        QString(QStringLiteral("conv-event-") + request.param(QStringLiteral("id")))}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/calendar/meet/{code}/invite"), [](const Request& request) {
        qInfo().noquote() << "meet invite" << QString::fromUtf8(request.body);
        const auto [sent, failed] = meetDeliveries(request.jsonObject().value(QStringLiteral("emails")).toArray());
        return Reply::json(QJsonObject{{QStringLiteral("sent"), sent}, {QStringLiteral("failed"), failed}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/users/list"), [](const Request&) {
        const auto user = [](const char* id, const char* name, const char* email, const char* title = nullptr) {
            QJsonObject row{{QStringLiteral("user_id"), QString::fromUtf8(id)}, {QStringLiteral("name"), QString::fromUtf8(name)},
                            {QStringLiteral("email"), QString::fromUtf8(email)}};
            if (title) row.insert(QStringLiteral("job_title"), QString::fromUtf8(title));
            return row;
        };
        // The signed-in user and five teammates; their presence comes over the user chat
        // ("/dev/push/user-chat" with a "presence" frame).
        return Reply::json(QJsonObject{{QStringLiteral("users"),
                                        QJsonArray{user("dev-user-1", "Dev User", "dev@example.test"),
                                                   user("user-sam", "Sam Okafor", "sam@example.test", "Account Executive"),
                                                   user("user-bea", "Bea Lund", "bea@example.test"),
                                                   user("user-ana", "Ana Silva", "ana@example.test", "Sales Engineer"),
                                                   user("user-lee", "Lee Park", "lee@example.test", "SDR"),
                                                   user("user-kai", "Kai Moreau", "kai@example.test", "Head of Sales")}}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/participants"), [](const Request& request) {
        qInfo().noquote() << "meet participants" << QString::fromUtf8(request.body);
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/meet/state"), [svc](const Request& request) {
        meetToPage(*svc, QJsonObject{{QStringLiteral("patch"), request.jsonObject()}});
        return Reply::empty(204);
    });
    // Ready-made stage patches for trying the call screen by hand.
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/meet/scene/{name}"), [svc](const Request& request) {
        const QString name = request.param(QStringLiteral("name"));
        const auto json = [](const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); };
        QJsonObject patch;
        if (name == QLatin1String("waiting"))
            patch = json(R"({"waiting": [{"guest_id": "g1", "name": "Hank Buyer"}, {"guest_id": "g2", "name": "Guest"}]})");
        else if (name == QLatin1String("reactions"))
            patch = json(R"({"reactions": [{"id": "r1", "emoji": "👍", "name": "Sam Okafor"}, {"id": "r2", "emoji": "🎉"},
                                            {"id": "r3", "emoji": "😂", "name": "Bea Lund"}]})");
        else if (name == QLatin1String("presenter"))
            patch = json(R"({"presenter_user_id": "user-sam"})");
        else if (name == QLatin1String("socket-lost"))
            patch = json(R"({"socket_connected": false})");
        else if (name == QLatin1String("notes"))
            patch = json(R"({"notes": {"enabled": true, "is_scribe": true, "live_status": "live", "input_level": 0.4}})");
        else if (name == QLatin1String("hands"))
            patch = json(R"({"participants": [{"user_id": "dev-user-1", "name": "Dev User"},
                                               {"user_id": "user-sam", "name": "Sam Okafor", "hand_raised_at": "2026-01-01T10:00:00Z"},
                                               {"user_id": "user-bea", "name": "Bea Lund", "quality": "poor", "muted": true}],
                             "left": ["Lee Park"], "declined": ["Kai Moreau"]})");
        else if (name == QLatin1String("captions"))
            patch = json(R"({"notes": {"enabled": true, "is_scribe": true, "live_status": "live", "input_level": 0.4}, "talk": 40})");
        else
            return Reply::error(404, QStringLiteral("Scenes: waiting, reactions, presenter, socket-lost, notes, hands, captions"));
        meetToPage(*svc, QJsonObject{{QStringLiteral("patch"), patch}});
        return Reply::empty(204);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/meet/post"), [svc](const Request& request) {
        const QJsonObject body = request.jsonObject();
        if (!body.contains(QStringLiteral("post"))) return Reply::error(400, QStringLiteral("Expected {\"post\": message}"));
        meetToPage(*svc, body);
        return Reply::empty(204);
    });
    service.channel(kMeetChannel, [](ChannelConnection&) {});
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/mac/meet"), [svc, roomTitle](const Request&) {
        return Reply::html(meetStagePage(*svc, *roomTitle)).withHeader("Cache-Control", "no-store");
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/dev/meet/stage"), [svc, roomTitle](const Request&) {
        return Reply::html(meetStagePage(*svc, *roomTitle)).withHeader("Cache-Control", "no-store");
    });
}

} // namespace pemmo::dev
