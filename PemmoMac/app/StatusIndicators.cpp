#include "app/StatusIndicators.h"

#include <QPointer>

#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DockBadge.h"
#include "app/Heartbeat.h"
#include "app/PresenceController.h"
#include "foundation/AuthService.h"
#include "insights/BattleCardMatcher.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

// Where a message goes once its receiver exists; until then it is only logged.
std::function<void(const JSONValue&)> indicatorsLoggedPost(const char* receiver) {
    return [receiver](const JSONValue& message) {
        pemmoDebug(logApp) << "activity not delivered, no" << Public(receiver) << Public(QString::fromUtf8(writeJSON(message)));
    };
}

} // namespace

StatusIndicators::StatusIndicators(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    companionUnread = [] { return qint64(0); };
    postToWorkspaceWindows = indicatorsLoggedPost("workspace window");
    postToPhoneEngine = indicatorsLoggedPost("phone page");
    prepareMeetingPanel = [] { pemmoDebug(logApp) << "meeting panel not prepared: no panel yet"; };
}

StatusIndicators::~StatusIndicators() = default;

JSONValue StatusIndicators::activityMessage(bool recording, bool meet, bool phone) {
    return JSONValue::object({{QStringLiteral("type"), QStringLiteral("activity")},
                              {QStringLiteral("recording"), recording},
                              {QStringLiteral("meet"), meet},
                              {QStringLiteral("phone"), phone}});
}

bool StatusIndicators::onCall() const {
    const QString state = app_.routing().callState();
    return AppRouting::isBusyCallState(state) && state != QLatin1String("incoming");
}

void StatusIndicators::recorderPhaseChanged(const RecordingCoordinator::Phase& phase) {
    using Kind = RecordingCoordinator::Phase::Kind;
    if (phase.kind() == Kind::preparing) prepareMeetingPanel();
    app_.refreshActivity();
    if (phase.kind() == Kind::done && phase.summary() && phase.summary()->isSaved()) {
        // Only a meeting saved into the workspace now signed in counts for it.
        const auto& session = app_.auth().session();
        const std::optional<QString> signedInWorkspace = session ? session->user.currentWorkspaceId : std::nullopt;
        if (app_.recording().recordingWorkspaceID() == signedInWorkspace)
            app_.binding().recordFirstSuccess(QStringLiteral("meeting_saved"));
    }
    app_.heartbeat().sendSoon();
    pushActivity();
}

void StatusIndicators::pushActivity() {
    const AppRouting& routing = app_.routing();
    const bool meet = routing.inMeet();
    const bool phone = routing.onCall() || routing.phonePending();
    const JSONValue message = activityMessage(AppRouting::isRecording(app_.recording().phase().kind()), meet, phone);
    if (PresenceController* presence = app_.presence()) {
        presence->setReason(PresenceController::meetReason, meet);
        presence->setReason(PresenceController::phoneReason, onCall());
    }
    postToWorkspaceWindows(message);
    postToPhoneEngine(message);
}

void StatusIndicators::updateAttention() {
    RecordingCoordinator& recorder = app_.recording();
    const bool attention = recorder.battleCards().active().has_value() || !recorder.hostPrompts().isEmpty() ||
                           pulseState_ == PulseState::attention;
    if (StatusItemController* item = app_.statusItem()) item->setAttention(attention);
}

void StatusIndicators::pulseStateChanged(PulseState state) {
    pulseState_ = state;
    StatusItemController* item = app_.statusItem();
    if (!item) return;
    item->setPulseState(state);
    // While a capture is live the recorder's own changes drive the tint.
    if (app_.recording().phase().kind() != RecordingCoordinator::Phase::Kind::live)
        item->setAttention(state == PulseState::attention);
}

void StatusIndicators::updateUnreadBadge(qint64 chatUnread) {
    const qint64 total = companionUnread() + chatUnread;
    if (StatusItemController* item = app_.statusItem(); item && item->unread() != total) item->setUnread(int(total));
    DockBadge::setCount(total >= 1 ? std::optional<qint64>(total) : std::nullopt);
}

bool StatusIndicators::ambientBusy() const {
    return app_.recording().phase().kind() == RecordingCoordinator::Phase::Kind::live || app_.routing().inMeet() ||
           onCall();
}

} // namespace pemmo
