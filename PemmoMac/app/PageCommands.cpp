#include "app/PageCommands.h"

#include <QJsonObject>
#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DeepLinks.h"
#include "app/RealtimeChannels.h"
#include "app/StatusIndicators.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AmbientNotifier.h"
#include "notify/NotificationPoster.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "workspace/CockpitDestination.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeMessage.h"

namespace pemmo {

namespace {

// The members of an object as plain values; empty for anything else.
QVariantMap pagePlainMap(const JSONValue& value) {
    if (!value.isObject()) return {};
    return value.anyValue().toObject().toVariantMap();
}

QString pageRequestId(const JSONValue& payload) {
    return payload[QStringLiteral("request_id")].stringValue().value_or(QString());
}

} // namespace

PageCommands::PageCommands(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    notifier = &app_.realtime().notifier();
    poster = &app_.realtime().poster();
    showMeetPage = [] { return false; };
    refreshAfterPageChange = []() -> QCoro::Task<void> {
        pemmoInfo(logApp) << "refresh after a page change requested";
        co_return;
    };
}

PageCommands::~PageCommands() = default;

QVariantMap PageCommands::commandResult(const QString& requestId, bool ok) {
    return {{QStringLiteral("type"), QStringLiteral("command_result")},
            {QStringLiteral("request_id"), requestId},
            {QStringLiteral("ok"), ok}};
}

void PageCommands::postToWorkspaceWindows(const QVariantMap& message) {
    StatusIndicators& indicators = app_.indicators();
    if (indicators.postToWorkspaceWindows) indicators.postToWorkspaceWindows(JSONValue::fromAny(QVariant(message)));
}

void PageCommands::postLastCallFrame() {
    // Nothing to tell before the phone page has reported a call state.
    const JSONValue& frame = app_.dialer().engine().lastFrame();
    if (frame.isObject()) postToWorkspaceWindows(pagePlainMap(frame));
}

bool PageCommands::busyForPage() const {
    AppRouting& routing = app_.routing();
    return routing.recording() || routing.onCall() || routing.phonePending() || routing.inMeet();
}

// ---- Messages

void PageCommands::handleWorkspaceMessage(const WebBridgeMessage& message, const QUrl& origin) {
    if (!isSameAppOrigin(origin, app_.environment().appBase)) {
        pemmoWarning(logApp) << "page message from another origin dropped:"
                             << Public(WebBridgeMessage::kindName(message.kind)) << Private(origin.toString());
        return;
    }
    RecordingCoordinator& recorder = app_.recording();
    AppRouting& routing = app_.routing();
    switch (message.kind) {
    case WebBridgeMessage::Kind::pause:
        recorder.setPaused(message.paused);
        return;
    case WebBridgeMessage::Kind::openURL:
        // Only http, https and mailto leave for the desktop.
        app_.deepLinks().openWithSystem(message.url);
        return;
    case WebBridgeMessage::Kind::huddleState: {
        const QString state = message.payload[QStringLiteral("state")].stringValue().value_or(QString());
        routing.setCockpitMeet(state == QLatin1String("joined") || state == QLatin1String("joining"));
        app_.indicators().pushActivity();
        return;
    }
    case WebBridgeMessage::Kind::command:
        handlePageCommand(message.payload);
        return;
    case WebBridgeMessage::Kind::changed:
        handleDataChanged(message.payload);
        return;
    case WebBridgeMessage::Kind::stop:
        recorder.stop();
        return;
    case WebBridgeMessage::Kind::bookmark:
        recorder.bookmark();
        return;
    case WebBridgeMessage::Kind::appearance:
    case WebBridgeMessage::Kind::navigate:
    case WebBridgeMessage::Kind::callState:
    case WebBridgeMessage::Kind::ready:
    case WebBridgeMessage::Kind::close:
        // The window itself handles these.
        return;
    }
}

void PageCommands::handlePageCommand(const JSONValue& payload) {
    if (!payload.isObject()) return;
    const QString requestId = pageRequestId(payload);
    const QString type = payload[QStringLiteral("type")].stringValue().value_or(QString());
    AppRouting& routing = app_.routing();

    if (type == QLatin1String("acquire_media")) {
        const bool granted = !busyForPage();
        if (granted) {
            routing.setCockpitMeet(true);
            app_.indicators().pushActivity();
        }
        postToWorkspaceWindows(commandResult(requestId, granted));
        return;
    }
    if (type == QLatin1String("dial")) {
        const std::optional<QString> to = payload[QStringLiteral("to")].stringValue();
        if (!to) return;
        if (busyForPage()) {
            postToWorkspaceWindows(commandResult(requestId, false));
            revealBusy();
            return;
        }
        // The phone page answers the dial itself: its result comes back through the engine, with
        // the request's id that the dial intent keeps.
        routing.openPhone(*to, payload[QStringLiteral("name")].stringValue(), pagePlainMap(payload));
        return;
    }
    if (type == QLatin1String("phone_command")) {
        PhoneEngine& engine = app_.dialer().engine();
        const QString action = payload[QStringLiteral("action")].stringValue().value_or(QString());
        if (action == QLatin1String("warm")) {
            engine.load();
        } else if (action == QLatin1String("show")) {
            routing.hooks.showPhone();
        } else {
            engine.post(pagePlainMap(payload));
        }
        return;
    }
    pemmoDebug(logApp) << "page command ignored:" << Public(type);
}

void PageCommands::handleDataChanged(const JSONValue& payload) {
    const QString type = payload[QStringLiteral("type")].stringValue().value_or(QString());
    if (type != QLatin1String("data_changed") && type != QLatin1String("domain_event")) return;
    if (const auto eventId = payload[QStringLiteral("event_id")].stringValue()) pendingEventId_ = *eventId;
    refreshPending_ = true;
    if (!refreshing_) spawn(this, runRefreshes(), "refresh after a page change");
}

QCoro::Task<void> PageCommands::runRefreshes() {
    auto guard = guardOf(this);
    refreshing_ = true;
    Clock& clock = app_.clock();
    std::optional<std::chrono::milliseconds> lastStart;
    while (refreshPending_) {
        // Changes that keep coming wait for a pause between passes, so a flood makes a few.
        if (lastStart) {
            const std::chrono::milliseconds wait = *lastStart + kRefreshSpacing - clock.monotonic();
            if (wait.count() > 0) {
                QCoro::Task<void> pause = clock.sleep(wait);
                co_await std::move(pause);
                if (!guard) co_return;
            }
        }
        lastStart = clock.monotonic();
        refreshPending_ = false;
        // The companion shows one debrief: the last event named is the one to reload.
        if (const std::optional<QString> eventId = std::exchange(pendingEventId_, std::nullopt))
            app_.meetingCompanion().loadDebrief(*eventId, true);
        app_.calendar().refresh();
        if (refreshAfterPageChange) {
            QCoro::Task<void> pass = refreshAfterPageChange();
            co_await std::move(pass);
            if (!guard) co_return;
        }
    }
    refreshing_ = false;
}

void PageCommands::handlePhoneEngineMessage(const WebBridgeMessage& message) {
    if (message.kind != WebBridgeMessage::Kind::changed) return;
    const JSONValue& payload = message.payload;
    if (payload[QStringLiteral("type")].stringValue() == QStringLiteral("command_result")) {
        app_.routing().setPhonePending(false);
        app_.indicators().pushActivity();
    }
    postToWorkspaceWindows(pagePlainMap(payload));
    handleDataChanged(payload);
}

// ---- Events

void PageCommands::callChanged(const CallState& before, const CallState& now) {
    const QString incoming = QStringLiteral("incoming");
    if (now.state == incoming && before.state != incoming && now.callId && notifier)
        notifier->postIncomingCall(*now.callId, now.name, now.number);
    if (!now.isActive() && before.callId && poster) poster->remove({QStringLiteral("call-") + *before.callId});
    app_.refreshActivity();
    if (now.state != QLatin1String("idle")) app_.routing().setPhonePending(false);
    postLastCallFrame();
    app_.indicators().pushActivity();
}

void PageCommands::workspaceReady() {
    // A call can be placed from the workspace at once.
    app_.dialer().engine().load();
    app_.indicators().pushActivity();
    postLastCallFrame();
}

void PageCommands::meetActiveChanged(bool active) {
    app_.routing().setNativeMeet(active);
    app_.indicators().pushActivity();
}

void PageCommands::openLinkedPage(const QString& path, const QString& key, const QString& value) {
    app_.routing().openPage(path, {{key, value}});
}

void PageCommands::revealBusy() {
    AppRouting& routing = app_.routing();
    if (routing.nativeMeet()) {
        routing.hooks.showMeet();
        return;
    }
    if (routing.cockpitMeet()) {
        if (!showMeetPage || !showMeetPage()) routing.hooks.showWorkspace(CockpitDestination::page(QStringLiteral("/chat")));
        return;
    }
    if (routing.recording()) {
        routing.showMeetingPanel();
        return;
    }
    routing.hooks.showPhone();
}

} // namespace pemmo
