#include "app/AccountBinding.h"

#include "app/MeetingDetection.h"

#include <chrono>
#include <utility>

#include "app/AppState.h"
#include "palette/CommandPalette.h"
#include "app/RefreshPasses.h"
#include "app/AppRouting.h"
#include "app/CompanionControl.h"
#include "companion/WorkspaceCompanion.h"
#include "app/DockBadge.h"
#include "app/Heartbeat.h"
#include "app/MeetingDetection.h"
#include "app/PresenceController.h"
#include "app/RealtimeChannels.h"
#include "app/RealtimeEvents.h"
#include "app/StatusItemController.h"
#include "voice/OruCallMonitor.h"
#include "voice/OruTextSettings.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/JSONValue.h"
#include "workspace/WebSessionHost.h"
#include "workspace/CockpitWindowController.h"
#include "app/WorkspaceWiring.h"
#include "foundation/LanguageService.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarBinding.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/ThemeStore.h"

namespace pemmo {

namespace {

constexpr std::chrono::milliseconds kRevealAfterSignInDelay{500};

// The body of a start-up fetch read as JSON; absent when the request failed.
QCoro::Task<std::optional<JSONValue>> bindingFetchJSON(APIClient& api, QString path) {
    APIClient::Request request(QStringLiteral("GET"), std::move(path));
    request.timeout = std::chrono::seconds(30);
    std::optional<QByteArray> body;
    try {
        APIClient::Reply reply = co_await api.send(request);
        body = reply.body;
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "start-up fetch failed:" << Public(request.path) << Public(failure.localizedDescription());
        co_return std::nullopt;
    }
    // A body that does not parse reads as a value that is not an object.
    co_return parseJSON(*body).value_or(JSONValue());
}

} // namespace

AccountBinding::AccountBinding(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

AccountBinding::~AccountBinding() { lifetime_.cancel(); }

QString AccountBinding::firstSuccessKey(const QString& userId, const std::optional<QString>& workspaceId) {
    return QStringLiteral("pemmo.firstSuccess.") + userId + u'.' + workspaceId.value_or(QString());
}

void AccountBinding::applyAuthState(const AuthState& state) {
    if (state.isSignedIn() && state.user()) applySignedIn(state);
    else applySignedOut(state);
    Q_EMIT changed();
}

void AccountBinding::applySignedOut(const AuthState& state) {
    awaitingSignIn_ = state.kind() == AuthState::Kind::SigningIn;
    // The hosted pages' web session goes with the account; a launch signed out also clears one a
    // crash may have left.
    // The workspace windows go with it.
    if (state.kind() == AuthState::Kind::SignedOut && (currentUserId_ || !webSessionSettled_)) app_.workspaceWindow().reset(true);
    webSessionSettled_ = true;
    if (StatusItemController* item = app_.statusItem(); item && item->signedIn()) item->setSignedIn(false);
    // The calendar forgets the account's meetings; its two push channels stop with it.
    app_.calendarBinding().applySignInState(state);
    app_.meetingDetection().applySignInState(state);
    app_.heartbeat().stopLoop();
    // A recording of the previous account is parked for it, not saved into the next one.
    if (state.kind() == AuthState::Kind::SignedOut) app_.recording().switchAccount(std::nullopt);
    // The meeting's brief and review belong to the account that loaded them.
    if (state.kind() == AuthState::Kind::SignedOut) app_.meetingCompanion().reset();
    app_.auth().api().setWorkspaceID(std::nullopt);
    app_.workspaceCompanion().bind(std::nullopt, std::nullopt);
    bindPulse(std::nullopt, std::nullopt);
    currentWorkspaceId_.reset();
    firstSuccess_.reset();
    app_.languages().reset();
    // Only a sign-out that ended a bound account's session with a reason is announced.
    if (currentUserId_ && app_.auth().signedOutReason())
        app_.realtime().postSignedOutNotification(*app_.auth().signedOutReason());
    disconnectRealtime();
    app_.theme().reset();
    app_.day().bind(std::nullopt, std::nullopt);
    app_.glance().bind(std::nullopt, std::nullopt);
    currentUserId_.reset();
    app_.tasks().bind(std::nullopt, std::nullopt);
    app_.oruCall().bind(std::nullopt);
    app_.oruText().bind(std::nullopt, std::nullopt);
    // The workspace window's account details go with the account.
    workspaceName_.reset();
    accountName_.clear();
    leadsVisible_ = false;
    app_.workspaceWiring().bindAccount(std::nullopt, std::nullopt);
}

void AccountBinding::applySignedIn(const AuthState& state) {
    const PemmoUser& user = *state.user();
    if (StatusItemController* item = app_.statusItem(); item && !item->signedIn()) item->setSignedIn(true);
    if (awaitingSignIn_) {
        awaitingSignIn_ = false;
        if (!pendingLink_) spawn(this, revealLater(), "reveal after sign-in");
    }
    webSessionSettled_ = true;
    const bool accountChanged = !currentUserId_ || *currentUserId_ != user.userId ||
                                currentWorkspaceId_ != user.currentWorkspaceId;
    if (currentUserId_ && *currentUserId_ != user.userId) app_.meetingCompanion().reset();
    if (accountChanged) {
        // Another user or workspace: the previous one's web session must not serve it.
        if (currentUserId_) app_.workspaceWindow().reset(true);
        // Automatic do-not-disturb starts afresh: the status it would restore was another account's.
        if (PresenceController* presence = app_.presence()) presence->reset();
        firstSuccess_ = app_.defaults().string(firstSuccessKey(user.userId, user.currentWorkspaceId));
        workspaceName_.reset();
        leadsVisible_ = false;
        leadsAfterSetup_ = false;
        // The Meet and call flags were the previous account's (its phone and Meet are reset).
        AppRouting& routing = app_.routing();
        routing.setNativeMeet(false);
        routing.setCockpitMeet(false);
        routing.setPhonePending(false);
        if (student_) {
            student_ = false;
            app_.palette().reset(false);
        }
    }
    currentUserId_ = user.userId;
    currentWorkspaceId_ = user.currentWorkspaceId;
    app_.auth().api().setWorkspaceID(user.currentWorkspaceId);
    // The companion follows the client's workspace; a new binding learns its assistant again.
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    if (!followingStudent_) {
        followingStudent_ = true;
        connect(&companion, &WorkspaceCompanion::changed, this, &AccountBinding::followStudent);
    }
    const bool companionRebound = companion.userID() != user.userId || companion.workspaceID() != user.currentWorkspaceId;
    companion.bind(user.userId, user.currentWorkspaceId);
    if (companionRebound) spawn(&companion, app_.companionControl().prepareCompanion(), "companion set-up");
    app_.theme().bind(user.currentWorkspaceId, app_.auth().api());
    bindPulse(user.userId, user.currentWorkspaceId);
    accountName_ = user.email;
    app_.workspaceWiring().bindAccount(user.userId, user.currentWorkspaceId);

    spawn(this, loadCurrentWorkspace(user), "current workspace");
    spawn(&app_.languages(), app_.languages().refresh(user.currentWorkspaceId), "language preferences");
    app_.tasks().bind(user.userId, user.currentWorkspaceId);
    app_.oruCall().bind(user.currentWorkspaceId);
    app_.oruText().bind(user.userId, user.currentWorkspaceId);
    app_.recording().switchAccount(user.userId);
    // Before the calendar's first refresh, whose own (unforced) discovery then finds this one
    // recent: one notetaker discovery per sign-in.
    app_.realtimeEvents().discoverNotetaker(true);
    // After the workspace is set, so the calendar's requests carry it; clears the calendar when
    // the account changed and starts its refresh.
    app_.calendarBinding().applySignInState(state);
    app_.meetingDetection().applySignInState(state);
    app_.heartbeat().startLoop();
    connectRealtime();
    // Bound only: the refresh passes load them (the popover's as it opens, a page's change).
    app_.day().bind(user.userId, user.currentWorkspaceId);
    app_.glance().bind(user.userId, user.currentWorkspaceId);
    spawn(this, loadWorkspaceSetup(), "workspace set-up");
    if (pendingLink_) app_.handleURL(*std::exchange(pendingLink_, std::nullopt));
}

QCoro::Task<void> AccountBinding::revealLater() {
    auto guard = guardOf(this);
    co_await app_.clock().sleep(kRevealAfterSignInDelay, lifetime_);
    if (guard) revealAfterSignIn();
}

void AccountBinding::revealAfterSignIn() {
    if (!app_.auth().state().isSignedIn()) return;
    if (StatusItemController* item = app_.statusItem()) item->showPopover();
}

bool AccountBinding::stillBoundTo(const PemmoUser& user) const {
    const auto& session = app_.auth().session();
    return session && session->user.userId == user.userId &&
           session->user.currentWorkspaceId == user.currentWorkspaceId;
}

void AccountBinding::bindPulse(const std::optional<QString>& userId, const std::optional<QString>& workspaceId) {
    PulseService& pulse = app_.pulse();
    if (pulse.userID() == userId && pulse.workspaceID() == workspaceId) return;
    // Bound only: the refresh passes load the feed, the Pulse views and its updates the queue.
    pulse.bind(userId, workspaceId);
}

QCoro::Task<void> AccountBinding::loadCurrentWorkspace(PemmoUser user) {
    auto guard = guardOf(this);
    const std::optional<JSONValue> answer = co_await bindingFetchJSON(app_.auth().api(), QStringLiteral("/workspaces/current"));
    if (!guard || !answer || !stillBoundTo(user)) co_return;
    if (answer->isObject()) {
        const std::optional<QString> answered = (*answer)["workspace_id"].stringValue();
        if (answered ? user.currentWorkspaceId != answered : user.currentWorkspaceId.has_value()) co_return;
    } else if (user.currentWorkspaceId) {
        co_return;
    }
    workspaceName_ = (*answer)["name"].stringValue().value_or(QString());
    Q_EMIT changed();
}

void AccountBinding::followStudent() {
    // The companion learns the flag from its set-up (for this binding, or again later): the
    // command palette, the workspace navigation and the leads inbox follow it.
    if (!currentUserId_) return;
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    const bool student = companion.student();
    if (student != student_) {
        student_ = student;
        app_.palette().reset(student);
        if (student) leadsVisible_ = false;
        Q_EMIT changed();
    }
    // A set-up that was still running when the workspace's set-up step came has now ended.
    if (leadsAfterSetup_ && !companion.busy().contains(QStringLiteral("setup"))) {
        leadsAfterSetup_ = false;
        if (!student_) spawn(this, loadLeadsInbox(), "leads inbox");
    }
}

QCoro::Task<void> AccountBinding::loadWorkspaceSetup() {
    auto guard = guardOf(this);
    const std::optional<QString> user = currentUserId_;
    const std::optional<QString> workspace = currentWorkspaceId_;
    // The companion's set-up first: a student workspace has no leads inbox. When the set-up
    // already runs (the binding started it), the leads inbox waits for its end.
    QCoro::Task<void> setup = app_.refreshPasses().prepareCompanion();
    co_await std::move(setup);
    if (!guard || currentUserId_ != user || currentWorkspaceId_ != workspace) co_return;
    if (app_.workspaceCompanion().busy().contains(QStringLiteral("setup"))) {
        leadsAfterSetup_ = true;
        co_return;
    }
    followStudent();
    if (student_) co_return;
    QCoro::Task<void> leads = loadLeadsInbox();
    co_await std::move(leads);
}

QCoro::Task<void> AccountBinding::loadLeadsInbox() {
    auto guard = guardOf(this);
    const std::optional<QString> user = currentUserId_;
    const std::optional<QString> workspace = currentWorkspaceId_;
    const std::optional<JSONValue> answer = co_await bindingFetchJSON(app_.auth().api(), QStringLiteral("/leads-inbox/config"));
    if (!guard || currentUserId_ != user || currentWorkspaceId_ != workspace || student_) co_return;
    const bool visible = answer && answer->isObject() && (*answer)["visible"].boolValue().value_or(false);
    if (visible == leadsVisible_) co_return;
    leadsVisible_ = visible;
    Q_EMIT changed();
}

void AccountBinding::recordFirstSuccess(const QString& kind) {
    const auto& session = app_.auth().session();
    if (!session || firstSuccess_) return;
    firstSuccess_ = kind;
    app_.defaults().set(firstSuccessKey(session->user.userId, session->user.currentWorkspaceId), kind);
    // The service hears of it now rather than at the next beat.
    app_.heartbeat().sendSoon();
    Q_EMIT changed();
}

// The calendar-push and session-watch channels follow the sign-in state inside the calendar
// binding; the user-chat channel and its notifications follow it here.
void AccountBinding::connectRealtime() {
    app_.realtime().connect();
}

void AccountBinding::disconnectRealtime() {
    if (PresenceController* presence = app_.presence()) presence->reset();
    app_.realtime().disconnect();
    if (StatusItemController* item = app_.statusItem(); item && item->unread() != 0) item->setUnread(0);
    DockBadge::setCount(std::nullopt);
}

} // namespace pemmo
