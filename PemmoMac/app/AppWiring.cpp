#include "app/AppWiring.h"

#include <QPointer>
#include <algorithm>
#include <memory>

#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/CompanionControl.h"
#include "companionviews/CompanionActivityDetail.h"
#include "app/MeetingDetection.h"
#include "app/QuitGate.h"
#include "app/RealtimeChannels.h"
#include "app/RealtimeEvents.h"
#include "app/RecordRoutes.h"
#include "app/StatusIndicators.h"
#include "app/ShellControls.h"
#include "shell/AppearancePreferences.h"
#include "shell/HotKeys.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "assistant/OruThread.h"
#include "panel/HUDViewModel.h"
#include "panelmodel/HUDPrefs.h"
#include "foundation/APIClient.h"
#include "glance/DayService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarBinding.h"
#include "meetings/CalendarPushClient.h"
#include "meetings/CalendarService.h"
#include "platform/Clock.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatClient.h"
#include "platform/Async.h"
#include "ui/PemmoChime.h"
#include "pulse/PulseService.h"

namespace pemmo {

AppWiring::AppWiring(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

void AppWiring::wireServices() {
    // The sign-in state reaches the binding synchronously, once the stored session has been read
    // (before that the service reads as signed out whatever is stored).
    connect(&app_.auth(), &AuthService::changed, this, [this] {
        if (app_.isLaunched()) deliverAuthState();
    });
}

void AppWiring::wireChannels() {
    QPointer<RealtimeEvents> events(&app_.realtimeEvents());
    app_.calendarBinding().onRevoked = [events] {
        if (events) events->sessionRevoked();
    };
    app_.calendarBinding().calendarPush().onEvent = [events](const CalendarPushClient::Event& event) {
        if (events) events->handleCalendarPush(event);
    };
    app_.calendar().onRefresh = [events] {
        if (events) events->calendarRefreshStarted();
    };
    app_.meetingDetection().detector().isWrapped = [events](const CalendarEvent& event) {
        return events && events->isEventWrapped(event);
    };
    QPointer<StatusIndicators> indicators(&app_.indicators());
    app_.realtime().isBusy = [indicators] { return indicators && indicators->ambientBusy(); };
    // The user-chat channel's notification events keep the companion's inbox current.
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    app_.realtimeEvents().addInboxItem = [companion](const JSONValue& notification) {
        if (companion) companion->receiveNotification(notification);
    };
    app_.realtimeEvents().removeInboxItems = [companion](const QStringList& ids) {
        if (companion) companion->removeNotifications(ids);
    };
    app_.realtimeEvents().setInboxUnread = [companion](qint64 count) {
        if (companion) companion->setServerUnread(std::max<qint64>(count, 0));
    };
}

void AppWiring::wireActivity() {
    // Every second while an activity is shown whose clock or texts move with the time. At rest
    // (and under a saved recording's card, which shows no time) the changes below bring every
    // activity at once but one: a meeting entering its last five minutes, which only the time
    // brings. So the tick wakes just after the next of today's meetings enters that window, and
    // at least every 30 s for what it picks up on its own (the presence, the upcoming-meetings
    // preference).
    tick_.setTimerType(Qt::CoarseTimer);
    tick_.setSingleShot(true);
    const auto pace = [this] {
        qint64 interval = 1000;
        const std::optional<CompanionActivity>& current = app_.activity().current();
        const bool still = current && !current->seconds
                           && (current->phase == CompanionActivity::Phase::Saved || current->phase == CompanionActivity::Phase::Ready);
        if (!current || still) {
            interval = 30000;
            const QDateTime now = app_.clock().now();
            for (const CalendarEvent& event : app_.calendar().today()) {
                const qint64 untilWindow = now.msecsTo(event.startTime) - 300'000;
                if (untilWindow >= 0) interval = std::min(interval, untilWindow + 50);
            }
            interval = std::max<qint64>(interval, 1000);
        }
        tick_.start(int(interval));
    };
    connect(&tick_, &QTimer::timeout, this, [this, pace] {
        app_.refreshActivity();
        pace();
    });
    connect(&app_.activity(), &CompanionActivityStore::changed, this, pace);
    connect(&app_.calendarBinding(), &CalendarBinding::changed, this, pace, Qt::QueuedConnection);
    pace();
    // The card's controls, each holding the application state weakly.
    QPointer<AppState> app(&app_);
    app_.activity().onOpen = [app](const CompanionActivity& activity) {
        if (app) app->openActivity(activity);
    };
    app_.activity().onJoin = [app](const CompanionActivity& activity) {
        if (app) app->joinActivity(activity);
    };
    // No recording starts on its own (a retried start, the panel's notetaker after a failed
    // start) while the line or the camera is taken: a Meet runs, a call rings or is on, or a dial
    // waits for the phone.
    QPointer<AppRouting> routing(&app_.routing());
    app_.recording().startAllowed = [routing] { return !routing || routing->captureGateOpen(); };
    QPointer<CompanionActivityStore> store(&app_.activity());
    app_.routing().hooks.hasActivity = [store] { return store && store->current().has_value(); };
    // Queued, so that a burst of changes in one pass of the event loop is seen settled.
    const auto refresh = [this] { app_.refreshActivity(); };
    connect(&app_.calendarBinding(), &CalendarBinding::changed, this, refresh, Qt::QueuedConnection);
    connect(&app_.auth(), &AuthService::changed, this, refresh, Qt::QueuedConnection);
    connect(&app_.recording(), &RecordingCoordinator::changed, this, refresh, Qt::QueuedConnection);
    connect(&app_.meetingCompanion(), &MeetingCompanion::changed, this, refresh, Qt::QueuedConnection);
    connect(&app_.pulse(), &PulseService::changed, this, refresh, Qt::QueuedConnection);
    connect(&app_.routing(), &AppRouting::changed, this, refresh, Qt::QueuedConnection);
}

void AppWiring::wireWorkspaceChange() {
    // The REST client calls this on the thread that finished the request: it only hands the work
    // to the main thread, where the profile (which names the current workspace) is reloaded.
    QPointer<AppState> app(&app_);
    app_.auth().api().setOnWorkspaceChanged([app] {
        postToMain([app] {
            if (app) spawn(app, app->auth().refreshProfile(), "workspace change");
        });
    });
}

void AppWiring::wireIndicators() {
    // Every phase the recorder publishes is handed on in order, each on its own pass of the event
    // loop; its other changes only re-derive the tint.
    RecordingCoordinator& recorder = app_.recording();
    QPointer<StatusIndicators> indicators(&app_.indicators());
    // The current phase first, as a subscriber hears it.
    phaseSeen_ = recorder.phase();
    postTo(this, [indicators, phase = recorder.phase()] {
        if (indicators) indicators->recorderPhaseChanged(phase);
    });
    connect(&recorder, &RecordingCoordinator::changed, this, [this, indicators] {
        const RecordingCoordinator::Phase& phase = app_.recording().phase();
        if (phaseSeen_ == phase) return;
        phaseSeen_ = phase;
        postTo(this, [this, indicators, phase] {
            app_.refreshActivity();
            if (indicators) indicators->recorderPhaseChanged(phase);
        });
    });
    connect(&recorder, &RecordingCoordinator::changed, &app_.indicators(), &StatusIndicators::updateAttention,
            Qt::QueuedConnection);
    // A dial the routing places (and later the Meet and the phone) tells the pages at once.
    app_.routing().hooks.pushActivity = [indicators] {
        if (indicators) indicators->pushActivity();
    };
    UserChatClient& chat = app_.realtime().userChat();
    chatUnreadSeen_ = chat.unreadMessages();
    connect(&chat, &UserChatClient::changed, this, [this, indicators] {
        const qint64 unread = app_.realtime().userChat().unreadMessages();
        if (chatUnreadSeen_ == unread) return;
        chatUnreadSeen_ = unread;
        postTo(this, [this, indicators] {
            if (indicators) indicators->updateUnreadBadge(app_.realtime().userChat().unreadMessages());
        });
    });
    // The inbox's unread count joins the chat's on the status item and the launcher tile. It is
    // read again at every change of the companion (typing a reply is one), and the badge is sent
    // only when the count moved: each update is a signal on the session bus.
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    app_.indicators().companionUnread = [companion] { return companion ? companion->unreadCount() : qint64(0); };
    auto companionUnreadSeen = std::make_shared<qint64>(companion->unreadCount());
    connect(companion, &WorkspaceCompanion::changed, this, [this, indicators, companion, companionUnreadSeen] {
        const qint64 unread = companion ? companion->unreadCount() : 0;
        if (unread == *companionUnreadSeen) return;
        *companionUnreadSeen = unread;
        if (indicators) indicators->updateUnreadBadge(app_.realtime().userChat().unreadMessages());
    });
}

HUDController::Actions AppWiring::meetingPanelActions() {
    AppState* app = &app_;
    HUDController::Actions actions;
    // The workspace as the status menu opens it: on the meeting while one is recorded, closing
    // the popover first.
    actions.openCockpit = [app] { app->routing().openMainWindow(); };
    actions.openReview = [app](const QString& eventId, const std::optional<QString>& tab) {
        app->routing().openMeeting(eventId, tab);
    };
    actions.openRecording = [app](const QString& eventId, qint64 seconds) {
        app->routing().openMeeting(eventId, std::nullopt, seconds);
    };
    // The workspace on the meeting companion's own assistant conversation.
    actions.openOru = [app] {
        app->routing().closePopover();
        if (!app->routing().hooks.showWorkspace) return;
        app->routing().hooks.showWorkspace(CockpitDestination::oru(app->meetingCompanion().thread().conversationID()));
    };
    actions.openPath = [app](const QString& link) { app->routing().openPanelLink(link); };
    return actions;
}

void AppWiring::wireMeetingPanel() {
    QPointer<HUDController> panel(&app_.meetingPanelController());
    QPointer<RecordRoutes> routes(&app_.recordRoutes());
    app_.routing().hooks.presentMeetingPanel = [routes] {
        if (routes) routes->presentMeetingPanel();
    };
    app_.indicators().prepareMeetingPanel = [panel] {
        if (panel) panel->prepareForMeeting();
    };
    // The panel's detail card of a non-meeting activity follows the application's appearance.
    CompanionControl* control = &app_.companionControl();
    panel->activityDetailFactory = [control](std::function<void()> onHide, QWidget* parent) -> QWidget* {
        return control->makeActivityDetail(std::move(onHide), parent);
    };
    // The options menu shows the application's appearance and the assistant bar's shortcut.
    QPointer<AppearancePreferences> appearance(&app_.controls().appearance());
    panel->appearance = Binding<AppearanceChoice>{
        [appearance] { return appearance ? AppearanceChoice(int(appearance->mode())) : AppearanceChoice::system; },
        [appearance](const AppearanceChoice& choice) {
            if (appearance) appearance->setMode(AppearancePreferences::Mode(int(choice)));
        }};
    UserDefaults* defaults = &app_.defaults();
    panel->assistantShortcutLabel = [defaults] { return CompanionShortcut::currentLabel(*defaults); };
    QPointer<CaptureHotKeys> captureKeys(&app_.controls().captureHotKeys());
    panel->captureShortcutsLabel = [captureKeys] { return captureKeys ? captureKeys->shownLabel() : QString(); };
}

void AppWiring::wirePulse() {
    QPointer<PulseService> pulse(&app_.pulse());
    app_.realtimeEvents().applyPulseUpdate = [pulse](const JSONValue& frame) {
        if (pulse) pulse->applyLiveUpdate(frame);
    };
    QPointer<StatusIndicators> indicators(&app_.indicators());
    connect(pulse, &PulseService::changed, this, [this, indicators] {
        const PulseState state = app_.pulse().state();
        if (pulseStateSeen_ == state) return;
        pulseStateSeen_ = state;
        if (indicators) indicators->pulseStateChanged(state);
    });
}

void AppWiring::deliverAuthState() {
    const AuthState& state = app_.auth().state();
    if (delivered_ == state) return;
    delivered_ = state;
    app_.binding().applyAuthState(state);
}

void AppWiring::wireDay() {
    DayService& day = app_.day();
    // The chime would sound into a live recording: the notice carries the desktop's sound instead.
    QPointer<RecordingCoordinator> recorder(&app_.recording());
    day.chimeAllowed = [recorder] {
        return !recorder || recorder->phase().kind() != RecordingCoordinator::Phase::Kind::live;
    };
    day.playChime = [] { PemmoChime::play(PemmoChime::focusChime()); };
    QPointer<RealtimeEvents> events(&app_.realtimeEvents());
    QPointer<AppState> app(&app_);
    day.onFocusChanged = [app, events](const std::optional<DayService::FocusSession>& session) {
        if (app) app->refreshActivity();
        if (events) events->focusChanged(session ? std::optional<QDateTime>(session->endsAt) : std::nullopt);
    };
    day.onRecapReady = [events] {
        if (events) events->postDayRecap();
    };
    day.poster = &app_.realtime().poster();
    // The companion's activity card ends a running session early: no notice, no chime.
    QPointer<DayService> dayRef(&day);
    app_.activity().onEndFocus = [dayRef] {
        if (dayRef) dayRef->finishFocus(false);
    };
    // A quit or termination ends a running session the same way.
    app_.quitGate().finishFocus = [dayRef] {
        if (dayRef) dayRef->finishFocus(false);
    };
    connect(&day, &DayService::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
}

} // namespace pemmo
