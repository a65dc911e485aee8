// phone-e2e --out DIR: the phone engine with the development service's dialer page in the web
// engine, signed in, in en_US. The page says it is ready; a dial for "(415) 555-0100" named
// "Dana Reyes" goes through to "in_call"; a request is answered; a transfer on the page's call
// "call/1" goes to the service with the call as one path segment and its answer is relayed back
// as "reconcile"; the microphone is decided by origin; a post from another port is ignored; the
// page's "open_url" posts reach the browser only after a press in the phone window, one per press;
// without a graphics device no OpenGL driver works for the page.
// DIR/report.json says what happened; the exit status whether it is what the engine promises.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMouseEvent>
#include <QSaveFile>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "devservice/DevService.h"
#include "WebE2ESupport.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "phone/PhoneController.h"
#include "phone/views/PhoneView.h"
#include "phone/views/PhoneWindowController.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "ui/ThemeStore.h"
#include "workspace/GraphicsDevice.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;
using e2e::finish;
using e2e::finishVoid;
using e2e::spinUntil;

namespace {

// What the page relayed on its socket: the JSON objects, oldest first.
QList<QJsonObject> pageRelays(dev::DevService& service) {
    QList<QJsonObject> list;
    for (const dev::ReceivedFrame& frame : service.frames(QStringLiteral("/dev/phone-page"))) list.append(frame.json());
    return list;
}

std::optional<QJsonObject> findRelay(dev::DevService& service, const std::function<bool(const QJsonObject&)>& match) {
    for (const QJsonObject& relay : pageRelays(service)) {
        if (match(relay)) return relay;
    }
    return std::nullopt;
}

void toPage(dev::DevService& service, const QJsonObject& frame) {
    for (dev::ChannelConnection* connection : service.connections(QStringLiteral("/dev/phone-page"))) connection->sendJson(frame);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::optional<QString> outDir = e2e::outDirectory("phone-e2e");
    if (!outDir) return 2;
    const QString out = *outDir;
    e2e::SignedInSession session("phone-e2e");
    if (session.exitCode != 0) return session.exitCode;
    UserDefaults& defaults = *session.defaults;
    dev::DevService& service = session.service;
    const Environment& environment = session.environment;
    AuthService& auth = *session.auth;
    e2e::WebHost webHost(session);
    WebSessionHost& host = webHost.host;
    LanguageService languages(nullptr, defaults);
    // The engine's timers are safety nets; on the test's own clock a user act's window cannot pass
    // while a busy machine relays the page's posts.
    test::ManualClock clock;
    PhoneController controller(host, auth, languages, clock);
    PhoneEngine& engine = controller.engine();

    QJsonObject report;
    QJsonArray callStates;
    engine.onCallChanged = [&](const CallState& now, const CallState& before) {
        if (now.state != before.state) callStates.append(now.state);
    };

    // 1. The page loads hidden and says it is ready.
    engine.load();
    const bool ready = spinUntil([&] { return engine.ready(); });
    report.insert(QStringLiteral("ready"), ready);
    report.insert(QStringLiteral("view_hidden"), engine.view() && !engine.view()->isVisible());
    // Without a graphics device OpenGL could only be emulated: the page, which may stay all day to
    // ring, is drawn without any OpenGL driver in the process.
    const bool graphicsDevice = hasGraphicsDevice();
    const QStringList openGL = e2e::openGLDriverAtWork();
    report.insert(QStringLiteral("opengl"), QJsonObject{{QStringLiteral("graphics_device"), graphicsDevice},
                                                        {QStringLiteral("driver_at_work"), QJsonArray::fromStringList(openGL)}});

    // 2. The microphone, by origin. The page asks for real; a machine without an input device may
    // fail before the engine is asked, and then the decision is read from the same rule.
    QJsonObject media;
    QString pageDecision;
    if (WebEngineBackend* backend = host.engine(); backend && engine.view()) {
        backend->setMediaDecider(engine.view(), [&](const QUrl& origin, const QString& feature) {
            const bool grant = engine.allowsMedia(origin, feature);
            pageDecision = grant ? QStringLiteral("granted") : QStringLiteral("denied");
            return grant;
        });
    }
    spinUntil([&] { return !service.connections(QStringLiteral("/dev/phone-page")).isEmpty(); });
    toPage(service, QJsonObject{{QStringLiteral("media"), QStringLiteral("audio")}});
    spinUntil([&] {
        return !pageDecision.isEmpty() ||
               findRelay(service, [](const QJsonObject& r) { return r.value(QStringLiteral("type")) == QStringLiteral("media_result"); });
    });
    const QUrl restOrigin = service.restUrl(QString());
    media.insert(QStringLiteral("app_origin"), !pageDecision.isEmpty() ? pageDecision
                                                                        : (engine.allowsMedia(environment.appBase, QStringLiteral("audio"))
                                                                               ? QStringLiteral("granted")
                                                                               : QStringLiteral("denied")));
    media.insert(QStringLiteral("asked_by_page"), !pageDecision.isEmpty());
    media.insert(QStringLiteral("other_port"),
                 engine.allowsMedia(restOrigin, QStringLiteral("audio")) ? QStringLiteral("granted") : QStringLiteral("denied"));
    report.insert(QStringLiteral("media"), media);

    // 3. A dial from the dial pad's text, as the page receives it, then the call it reports.
    engine.dial(QStringLiteral("(415) 555-0100"), QStringLiteral("Dana Reyes"), QVariantMap());
    spinUntil([&] {
        return findRelay(service, [](const QJsonObject& r) {
            return r.value(QStringLiteral("delivery")).toObject().value(QStringLiteral("type")) == QStringLiteral("dial");
        }).has_value();
    });
    if (const auto dial = findRelay(service, [](const QJsonObject& r) {
            return r.value(QStringLiteral("delivery")).toObject().value(QStringLiteral("type")) == QStringLiteral("dial");
        }))
        report.insert(QStringLiteral("dial"), dial->value(QStringLiteral("delivery")));
    spinUntil([&] { return engine.call().state == QLatin1String("in_call"); });

    // 4. An answered request.
    const auto accepted = finish(engine.request(QStringLiteral("accept")));
    report.insert(QStringLiteral("accept"), accepted.value_or(false));

    // 5. A transfer on the page's call "call/1", and the answer's call relayed back.
    toPage(service, QJsonObject{{QStringLiteral("post"),
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("call_state")},
                                             {QStringLiteral("state"), QStringLiteral("in_call")},
                                             {QStringLiteral("call"), QJsonObject{{QStringLiteral("callId"), QStringLiteral("call/1")},
                                                                                  {QStringLiteral("to"), QStringLiteral("+14155550100")}}}}}});
    spinUntil([&] { return engine.call().callId == QStringLiteral("call/1"); });
    const auto actionError = finish(controller.callAction(QStringLiteral("transfer"), JSONValue(JSONObject{{QStringLiteral("user_id"), QStringLiteral("user-sam")}})));
    if (const auto sent = service.request(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}")))
        report.insert(QStringLiteral("call_action_path"), sent->encodedPath);
    report.insert(QStringLiteral("call_action_error"), actionError && *actionError ? QJsonValue(**actionError) : QJsonValue());
    const auto isReconcile = [](const QJsonObject& r) {
        const QJsonObject d = r.value(QStringLiteral("delivery")).toObject();
        return d.value(QStringLiteral("action")) == QStringLiteral("reconcile") &&
               d.value(QStringLiteral("value")).toObject().value(QStringLiteral("callId")) == QStringLiteral("call/1");
    };
    report.insert(QStringLiteral("reconciled"), spinUntil([&] { return findRelay(service, isReconcile).has_value(); }));

    // 6. A call state from another port of the same host is not the page's.
    const PhoneSnapshot before = engine.snapshot();
    const JSONValue foreign = parseJSON(QByteArrayLiteral(R"({"type": "call_state", "state": "ringing", "call": {"callId": "evil"}})")).value();
    engine.didReceiveScriptMessage(foreign, engine.view(), service.restUrl(QStringLiteral("/mac/dialer")));
    report.insert(QStringLiteral("foreign_frame_ignored"), engine.snapshot() == before);

    // 7. Hang up and log: the wrap-up carries what the test configured, a log whose notes say
    // "fail" is refused and stays, another one goes back to idle.
    toPage(service, QJsonObject{{QStringLiteral("configure"),
                                 QJsonObject{{QStringLiteral("call"), QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("s-1")},
                                                                                  {QStringLiteral("isTest"), true}}},
                                             {QStringLiteral("pendingSave"), true},
                                             {QStringLiteral("scorecardMethodology"), QStringLiteral("MEDDIC")}}}});
    spinUntil([&] { return engine.snapshot().scorecardMethodology == QStringLiteral("MEDDIC"); });
    engine.send(QStringLiteral("hangup"));
    spinUntil([&] { return engine.call().state == QLatin1String("wrapping_up"); });
    const PhoneSnapshot wrap = engine.snapshot();
    const auto refused = finish(engine.request(QStringLiteral("logOutcome"),
                                               JSONValue(JSONObject{{QStringLiteral("notes"), QStringLiteral("please fail")}})));
    const auto logged = finish(engine.request(QStringLiteral("logOutcome"),
                                              JSONValue(JSONObject{{QStringLiteral("notes"), QStringLiteral("ok")}})));
    report.insert(QStringLiteral("wrap_up"),
                  QJsonObject{{QStringLiteral("session"), wrap.call && wrap.call->sessionId == QStringLiteral("s-1")},
                              {QStringLiteral("test"), wrap.call && wrap.call->isTest},
                              {QStringLiteral("end_reason"), wrap.call && wrap.call->endReason == QStringLiteral("hangup_local")},
                              {QStringLiteral("pending"), wrap.pendingSave},
                              {QStringLiteral("scorecard"), int(wrap.scorecard.size())},
                              {QStringLiteral("refused"), refused.has_value() && !*refused},
                              {QStringLiteral("logged"), logged.value_or(false)}});
    spinUntil([&] { return engine.call().state == QLatin1String("idle"); });
    report.insert(QStringLiteral("call_states"), callStates);

    // 8. The hidden page sends the user out only for a press in the phone window: a burst of
    // "open_url" posts before any press opens nothing, after one press one address. A "navigate"
    // marker after each burst says the page's posts before it were all heard.
    ThemeStore theme(defaults);
    PhoneWindowController window(controller, languages, theme, defaults);
    QList<QUrl> opened;
    engine.openURL = [&](const QUrl& url) { opened.append(url); };
    QStringList markers;
    engine.onMessage = [&](const WebBridgeMessage& message) {
        if (message.kind == WebBridgeMessage::Kind::navigate) markers.append(message.title);
    };
    const auto burst = [&](const QString& marker) {
        for (int i = 0; i < 20; ++i)
            toPage(service, QJsonObject{{QStringLiteral("post"),
                                         QJsonObject{{QStringLiteral("type"), QStringLiteral("open_url")},
                                                     {QStringLiteral("url"), QStringLiteral("https://example.com/%1/%2").arg(marker).arg(i)}}}});
        toPage(service, QJsonObject{{QStringLiteral("post"), QJsonObject{{QStringLiteral("type"), QStringLiteral("navigate")},
                                                                         {QStringLiteral("path"), QStringLiteral("/mac/dialer")},
                                                                         {QStringLiteral("title"), marker}}}});
        return spinUntil([&] { return markers.contains(marker); });
    };
    QJsonObject leaving;
    leaving.insert(QStringLiteral("unasked_heard"), burst(QStringLiteral("unasked")));
    leaving.insert(QStringLiteral("unasked_opened"), int(opened.size()));
    QWidget* pressed = window.view() ? static_cast<QWidget*>(window.view()) : window.window();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 8), pressed->mapToGlobal(QPointF(8, 8)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pressed, &press);
    leaving.insert(QStringLiteral("pressed_heard"), burst(QStringLiteral("pressed")));
    leaving.insert(QStringLiteral("pressed_opened"), int(opened.size()));
    leaving.insert(QStringLiteral("first"), opened.isEmpty() ? QString() : opened.first().toString());
    report.insert(QStringLiteral("leaving"), leaving);

    QSaveFile file(QDir(out).filePath(QStringLiteral("report.json")));
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QJsonDocument(report).toJson());
    if (!file.commit()) return 2;

    const QJsonObject dial = report.value(QStringLiteral("dial")).toObject();
    QStringList failures;
    if (!ready) failures << QStringLiteral("ready");
    if (!graphicsDevice && !openGL.isEmpty()) failures << QStringLiteral("opengl");
    if (dial.value(QStringLiteral("to")) != QStringLiteral("+14155550100") || dial.value(QStringLiteral("name")) != QStringLiteral("Dana Reyes") ||
        dial.value(QStringLiteral("default_region")) != QStringLiteral("US") || dial.value(QStringLiteral("request_id")).toString().isEmpty())
        failures << QStringLiteral("dial");
    QStringList states;
    for (const QJsonValue& s : std::as_const(callStates)) states << s.toString();
    if (states != QStringList{QStringLiteral("preparing"), QStringLiteral("connecting"), QStringLiteral("in_call"),
                              QStringLiteral("wrapping_up"), QStringLiteral("idle")})
        failures << QStringLiteral("call_states");
    if (!report.value(QStringLiteral("accept")).toBool()) failures << QStringLiteral("accept");
    if (report.value(QStringLiteral("call_action_path")) != QStringLiteral("/telephony/advanced/calls/call%2F1/transfer"))
        failures << QStringLiteral("call_action_path");
    if (!report.value(QStringLiteral("reconciled")).toBool()) failures << QStringLiteral("reconciled");
    if (media.value(QStringLiteral("app_origin")) != QStringLiteral("granted") || media.value(QStringLiteral("other_port")) != QStringLiteral("denied"))
        failures << QStringLiteral("media");
    if (!report.value(QStringLiteral("foreign_frame_ignored")).toBool()) failures << QStringLiteral("foreign_frame_ignored");
    if (report.value(QStringLiteral("wrap_up")).toObject() !=
        QJsonObject{{QStringLiteral("session"), true}, {QStringLiteral("test"), true}, {QStringLiteral("end_reason"), true},
                    {QStringLiteral("pending"), true}, {QStringLiteral("scorecard"), 4}, {QStringLiteral("refused"), true},
                    {QStringLiteral("logged"), true}})
        failures << QStringLiteral("wrap_up");
    if (leaving != QJsonObject{{QStringLiteral("unasked_heard"), true}, {QStringLiteral("unasked_opened"), 0},
                               {QStringLiteral("pressed_heard"), true}, {QStringLiteral("pressed_opened"), 1},
                               {QStringLiteral("first"), QStringLiteral("https://example.com/pressed/0")}})
        failures << QStringLiteral("leaving");
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "phone-e2e: failed: %s\n%s\n", qPrintable(failures.join(QStringLiteral(", "))),
                     QJsonDocument(report).toJson().constData());
        return 1;
    }
    return 0;
}
