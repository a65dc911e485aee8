// meet-e2e --out DIR: the Meet controller and engine with the development service's test stage in
// the web engine, signed in, in en_US, in the real Meet window. "Meet now" on the home screen with
// the title "Design review" and the guests "ann@example.test" and "bo@bounce.test" opens the
// lobby, which holds the stage; "Join now" goes through, the stage reports the call and the call
// screen takes the stage; in the call the toolbar mutes, a guest patched into the waiting room
// opens the people rail and is admitted, a talk patched in follows in the captions rail and the
// share popover e-mails two guests and lists the one that bounced; the window's close asks and
// "Leave" leaves; then a join that the
// stage answers 2 s late is given up in the lobby and is left as soon as it lands. Media is decided
// by origin and a post from another port is ignored.
// DIR/report.json says what happened; the exit status whether it is what the Meet promises.
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSaveFile>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "devservice/DevService.h"
#include "WebE2ESupport.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "foundation/RealtimeTransport.h"
#include "meet/MeetController.h"
#include "meet/views/MeetCallToolbar.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetCaptionsRail.h"
#include "meet/views/MeetPeopleRail.h"
#include "meet/views/MeetSharePopover.h"
#include "ui/AccentButton.h"
#include "ui/RoundControl.h"
#include <QLineEdit>
#include "meet/views/MeetHomeView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetView.h"
#include "meet/views/MeetWindowController.h"
#include "notify/UserChatClient.h"
#include "platform/UserDefaults.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/ThemeStore.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;
using e2e::finish;
using e2e::spinUntil;

namespace {

// The chat channel is not what this program exercises: it never opens.
class ClosedChannel final : public RealtimeTransport {
public:
    bool isOpen() const override { return false; }
    void connect() override {}
    void stop() override {}
    void send(const JSONValue&) override {}
};

const QString kStageChannel = QStringLiteral("/dev/meet-page");

QList<QJsonObject> stageRelays(dev::DevService& service) {
    QList<QJsonObject> list;
    for (const dev::ReceivedFrame& frame : service.frames(kStageChannel)) list.append(frame.json());
    return list;
}

// The actions of the commands the stage received, in order.
QStringList stageCommands(dev::DevService& service) {
    QStringList list;
    for (const QJsonObject& relay : stageRelays(service)) {
        const QJsonObject delivery = relay.value(QStringLiteral("delivery")).toObject();
        if (delivery.value(QStringLiteral("type")) == QStringLiteral("meet_command"))
            list << delivery.value(QStringLiteral("action")).toString();
    }
    return list;
}

void toStage(dev::DevService& service, const QJsonObject& frame) {
    for (dev::ChannelConnection* connection : service.connections(kStageChannel)) connection->sendJson(frame);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::optional<QString> outDir = e2e::outDirectory("meet-e2e");
    if (!outDir) return 2;
    e2e::SignedInSession session("meet-e2e");
    if (session.exitCode != 0) return session.exitCode;
    UserDefaults& defaults = *session.defaults;
    dev::DevService& service = session.service;
    const Environment& environment = session.environment;
    AuthService& auth = *session.auth;
    e2e::WebHost webHost(session);
    WebSessionHost& host = webHost.host;
    LanguageService languages(nullptr, defaults);
    ClosedChannel channel;
    UserChatClient chat(channel, auth.api(), Clock::system());
    MeetController controller(host, auth, languages, chat, defaults);
    MeetEngine& engine = controller.engine();
    MeetWindowController* window = nullptr;
    controller.makeWindow = [&](MeetController& c) {
        auto made = std::make_unique<MeetWindowController>(c, languages, ThemeStore::shared(), defaults);
        window = made.get();
        return std::unique_ptr<MeetWindowHandle>(std::move(made));
    };

    QJsonArray phases, notices, active;
    MeetPhase::Kind lastPhase = controller.phase().kind;
    std::optional<QString> lastNotice;
    QObject::connect(&controller, &MeetController::changed, [&] {
        if (controller.phase().kind != lastPhase) {
            lastPhase = controller.phase().kind;
            phases.append(MeetPhase::name(lastPhase));
        }
        if (controller.notice() != lastNotice) {
            lastNotice = controller.notice();
            if (lastNotice) notices.append(*lastNotice);
        }
    });
    controller.onActiveChanged = [&](bool on) { active.append(on); };
    // Camera decisions, as the engine makes them for the page.
    QString pageDecision;
    QObject::connect(&engine, &MeetEngine::changed, [&] {
        static bool installed = false;
        if (installed || !engine.view()) return;
        if (WebEngineBackend* backend = host.engine()) {
            installed = true;
            backend->setMediaDecider(engine.view(), [&](const QUrl& origin, const QString&) {
                const bool grant = engine.allowsMedia(origin);
                pageDecision = grant ? QStringLiteral("granted") : QStringLiteral("denied");
                return grant;
            });
        }
    });

    QJsonObject report;
    QStringList failures;

    // 1. "Meet now" on the home screen with a title and two guests opens the lobby; one guest's
    // address bounces. The lobby holds the stage's view.
    controller.showStage();
    MeetView* root = window && window->root() ? window->root()->view() : nullptr;
    if (MeetHomeView* home = root ? root->home() : nullptr) {
        home->titleField()->setText(QStringLiteral("Design review"));
        home->guestField()->setText(QStringLiteral("ann@example.test, bo@bounce.test"));
        home->startButton()->click();
    } else {
        failures << QStringLiteral("home");
    }
    if (!spinUntil([&] { return root && root->lobby(); })) failures << QStringLiteral("start");
    const QString conversation = controller.link() ? controller.link()->conversationId : QString();
    if (!spinUntil([&] { return engine.ready(); })) failures << QStringLiteral("ready");
    const bool stageInLobby = root && root->lobby() && root->lobby()->stageView()->stage() == engine.view() && engine.view();
    report.insert(QStringLiteral("stage_in_lobby"), stageInLobby);
    if (!stageInLobby) failures << QStringLiteral("stage_in_lobby");

    // 2. "Join now" in the lobby; the stage reports the call and the call screen takes the stage.
    if (root && root->lobby()) root->lobby()->joinButton()->click();
    if (!spinUntil([&] { return controller.phase().kind == MeetPhase::Kind::inCall && root->call(); }))
        failures << QStringLiteral("join");
    const bool stageInCall = root && root->call() && root->call()->stageView()->stage() == engine.view();
    report.insert(QStringLiteral("stage_in_call"), stageInCall);
    if (!stageInCall) failures << QStringLiteral("stage_in_call");
    report.insert(QStringLiteral("call_title"), root && root->call() ? root->call()->titleLabel()->text() : QString());
    // The stage relays what it received on its own channel, which may trail its answer.
    spinUntil([&] { return stageCommands(service).contains(QStringLiteral("join")); });
    for (const QJsonObject& relay : stageRelays(service)) {
        const QJsonObject delivery = relay.value(QStringLiteral("delivery")).toObject();
        if (delivery.value(QStringLiteral("action")) == QStringLiteral("join")) report.insert(QStringLiteral("join"), delivery);
    }

    // 2b. The call's controls against the stage: mute, admit a knocking guest, follow a talk,
    // e-mail the link.
    if (MeetCallView* call = root ? root->call() : nullptr) {
        const bool wasMuted = engine.state().muted;
        call->callToolbar()->micControl()->click();
        const bool muted = spinUntil([&] { return engine.state().muted != wasMuted; });
        toStage(service, QJsonObject{{QStringLiteral("patch"),
                                      QJsonObject{{QStringLiteral("waiting"), QJsonArray{QJsonObject{{QStringLiteral("guest_id"), QStringLiteral("g9")},
                                                                                                   {QStringLiteral("name"), QStringLiteral("Hank Buyer")}}}}}}});
        spinUntil([&] { return call->peopleRail() && !call->peopleRail()->admitButtons().isEmpty(); });
        if (call->peopleRail() && !call->peopleRail()->admitButtons().isEmpty()) call->peopleRail()->admitButtons().first()->click();
        const bool admitted = spinUntil([&] {
            for (const MeetParticipant& p : engine.state().participants)
                if (p.userId == QLatin1String("guest-g9")) return true;
            return false;
        });
        call->setRail(MeetCallView::Rail::captions);
        toStage(service, QJsonObject{{QStringLiteral("patch"),
                                      QJsonObject{{QStringLiteral("notes"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("live_status"), QStringLiteral("live")}}},
                                                  {QStringLiteral("talk"), 3}}}});
        const bool captions = spinUntil([&] {
            return call->captionsRail() && call->captionsRail()->lineCount() == 3 && !engine.state().captions.last().partial;
        });
        const bool following = call->captionsRail() && call->captionsRail()->scroll().atBottom;
        call->codeButton()->click();
        QString shareResult;
        if (MeetSharePopover* share = call->sharePopover()) {
            share->emailField()->setText(QStringLiteral("cy@example.test, dee@bounce.test"));
            share->sendButton()->click();
            spinUntil([&] { return share->result().has_value(); });
            shareResult = share->result().value_or(QString());
            call->setShowShare(false);
        }
        report.insert(QStringLiteral("call_controls"), QJsonObject{{QStringLiteral("muted"), muted},
                                                                   {QStringLiteral("admitted"), admitted},
                                                                   {QStringLiteral("captions"), captions},
                                                                   {QStringLiteral("following"), following},
                                                                   {QStringLiteral("share"), shareResult}});
        if (!muted || !admitted || !captions || !following ||
            shareResult != QStringLiteral("Couldn't email dee@bounce.test. Share the link instead."))
            failures << QStringLiteral("call_controls");
        call->setRail(std::nullopt);
    }

    // 3. Media by origin; a post from another port of the host is not the stage's.
    toStage(service, QJsonObject{{QStringLiteral("media"), QStringLiteral("video")}});
    spinUntil([&] {
        if (!pageDecision.isEmpty()) return true;
        for (const QJsonObject& r : stageRelays(service))
            if (r.value(QStringLiteral("type")) == QStringLiteral("media_result")) return true;
        return false;
    });
    const QUrl otherPort = service.restUrl(QStringLiteral("/dev/meet/stage"));
    QJsonObject media{{QStringLiteral("app_origin"), !pageDecision.isEmpty()
                                                       ? pageDecision
                                                       : (engine.allowsMedia(environment.appBase) ? QStringLiteral("granted")
                                                                                                  : QStringLiteral("denied"))},
                      {QStringLiteral("asked_by_page"), !pageDecision.isEmpty()},
                      {QStringLiteral("other_port"), engine.allowsMedia(otherPort) ? QStringLiteral("granted") : QStringLiteral("denied")}};
    const MeetState before = engine.state();
    engine.didReceiveScriptMessage(parseJSON(QByteArrayLiteral(R"({"type": "meet_state", "state": "idle"})")).value(), engine.view(),
                                   otherPort);
    media.insert(QStringLiteral("other_port_post_ignored"), engine.state() == before);
    report.insert(QStringLiteral("media"), media);

    // 4. Closing the window during the Meet asks; "Leave" leaves and hides the window.
    if (window) {
        window->window()->close();
        PemmoConfirmOverlay* overlay = window->root() ? window->root()->overlay() : nullptr;
        if (overlay && overlay->primaryButton()) overlay->primaryButton()->click();
        else failures << QStringLiteral("leave_confirmation");
        report.insert(QStringLiteral("window_hidden_after_leave"), !window->isVisible());
    }
    spinUntil([&] { return controller.phase().kind == MeetPhase::Kind::home; });

    // 5. A link out of the web application opens outside; the cancelled navigation is no failure
    // of the stage, which stays loaded and ready.
    // The user pressed in the stage first: a page's link leaves only right after a user act.
    QList<QUrl> openedOutside;
    engine.openURL = [&](const QUrl& url) { openedOutside.append(url); };
    if (QWidget* stage = engine.view()) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 8), stage->mapToGlobal(QPointF(8, 8)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(stage, &press);
    }
    // A request the same page makes after the click reaches the service once the browser has
    // dealt with the cancelled navigation: the stage is checked after that.
    const QString afterClick = QStringLiteral("/e2e/after-outside-link");
    WebEngineBackend* backend = engine.view() ? host.engine() : nullptr;
    if (backend) backend->runScript(engine.view(), QStringLiteral("document.getElementById('outside').click();"));
    spinUntil([&] { return !openedOutside.isEmpty(); });
    if (backend) backend->runScript(engine.view(), QStringLiteral("fetch('%1', {cache: 'no-store'});").arg(afterClick));
    spinUntil([&] { return service.requestCount(QStringLiteral("GET"), afterClick) > 0; });
    const bool stageKept = engine.loaded() && engine.ready() && !engine.engineError();
    report.insert(QStringLiteral("outside_link"),
                  QJsonObject{{QStringLiteral("opened"), openedOutside.isEmpty() ? QString() : openedOutside.first().toString()},
                              {QStringLiteral("stage_kept"), stageKept},
                              {QStringLiteral("loaded"), engine.loaded()},
                              {QStringLiteral("ready"), engine.ready()},
                              {QStringLiteral("error"), engine.engineError().value_or(QString())}});
    if (openedOutside.isEmpty() || !stageKept) failures << QStringLiteral("outside_link");

    // 6. A join the stage answers 2 s late, given up in the lobby meanwhile.
    // The delay travels on the stage's socket and the join on the bridge: the join waits until
    // the stage has the delay.
    toStage(service, QJsonObject{{QStringLiteral("join_delay"), 2000}});
    spinUntil([&] {
        for (const QJsonObject& r : stageRelays(service))
            if (r.value(QStringLiteral("type")) == QStringLiteral("join_delay_set")) return true;
        return false;
    });
    controller.openRoom(conversation, QStringLiteral("Design review"));
    bool lateDone = false;
    bool lateResult = true;
    spawn(&controller, [](MeetController* c, QString conv, bool& done, bool& result) -> QCoro::Task<void> {
        result = co_await c->join(conv, std::nullopt, std::nullopt, std::nullopt, true, false);
        done = true;
    }(&controller, conversation, lateDone, lateResult));
    spinUntil([&] { return stageCommands(service).count(QStringLiteral("join")) == 2; });
    controller.cancelLobby();
    // The controller reports the late join's end of activity after the engine's state: wait for
    // both, or the report may be read a moment before the last change arrives.
    spinUntil([&] { return lateDone && controller.cancelledJoinLeft() && !engine.state().isActive() && active.size() >= 4; });
    spinUntil([&] { return stageCommands(service).count(QStringLiteral("leave")) >= 2; });
    report.insert(QStringLiteral("cancelled_join_left"), controller.cancelledJoinLeft() && !lateResult &&
                                                             controller.phase().kind == MeetPhase::Kind::home);

    report.insert(QStringLiteral("phases"), phases);
    report.insert(QStringLiteral("commands"), QJsonArray::fromStringList(stageCommands(service)));
    report.insert(QStringLiteral("notices"), notices);
    report.insert(QStringLiteral("active"), active);

    QSaveFile file(QDir(*outDir).filePath(QStringLiteral("report.json")));
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QJsonDocument(report).toJson());
    if (!file.commit()) return 2;

    const QJsonArray expectedPhases{QStringLiteral("lobby"), QStringLiteral("inCall"), QStringLiteral("home"), QStringLiteral("lobby"),
                                    QStringLiteral("home")};
    if (phases != expectedPhases) failures << QStringLiteral("phases");
    // The lobby's device commands ("refresh_devices", "preview") come and go with its screen; the
    // Meet's own commands keep their order.
    QStringList meetCommands;
    for (const QString& command : stageCommands(service))
        if (command == QLatin1String("join") || command == QLatin1String("leave")) meetCommands << command;
    if (meetCommands != QStringList{QStringLiteral("join"), QStringLiteral("leave"), QStringLiteral("join"), QStringLiteral("leave")} ||
        !stageCommands(service).contains(QStringLiteral("preview")))
        failures << QStringLiteral("commands");
    const QJsonObject join = report.value(QStringLiteral("join")).toObject();
    if (join.value(QStringLiteral("conversation_id")) != conversation || join.value(QStringLiteral("request_id")).toString().isEmpty())
        failures << QStringLiteral("join_arguments");
    if (notices != QJsonArray{QStringLiteral("Couldn't email bo@bounce.test. Share the link instead.")}) failures << QStringLiteral("notices");
    if (active != QJsonArray{true, false, true, false}) failures << QStringLiteral("active");
    if (media.value(QStringLiteral("app_origin")) != QStringLiteral("granted") || media.value(QStringLiteral("other_port")) != QStringLiteral("denied") ||
        !media.value(QStringLiteral("other_port_post_ignored")).toBool())
        failures << QStringLiteral("media");
    if (!report.value(QStringLiteral("cancelled_join_left")).toBool()) failures << QStringLiteral("cancelled_join_left");
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "meet-e2e: failed: %s\n%s\n", qPrintable(failures.join(QStringLiteral(", "))),
                     QJsonDocument(report).toJson().constData());
        return 1;
    }
    return 0;
}
