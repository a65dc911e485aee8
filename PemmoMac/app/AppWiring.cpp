#include "app/AppWiring.h"

#include <QPointer>

#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "app/RealtimeEvents.h"
#include "app/StatusIndicators.h"
#include "companion/CompanionActivityStore.h"
#include "panel/HUDViewModel.h"
#include "foundation/APIClient.h"
#include "glance/DayService.h"
#include "meetings/CalendarBinding.h"
#include "meetings/CalendarPushClient.h"
#include "meetings/CalendarService.h"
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
}

void AppWiring::wireActivity() {
    // Every second while an activity is shown (its clock runs); at rest a slow tick is enough for
    // an activity that begins with the time alone, and the changes below bring the others at once.
    const auto pace = [this] {
        const bool shown = app_.activity().current().has_value();
        tick_.setTimerType(shown ? Qt::CoarseTimer : Qt::VeryCoarseTimer);
        const int interval = shown ? 1000 : 30000;
        if (tick_.interval() != interval || !tick_.isActive()) tick_.start(interval);
    };
    connect(&tick_, &QTimer::timeout, this, [this] { app_.refreshActivity(); });
    connect(&app_.activity(), &CompanionActivityStore::changed, this, pace);
    pace();
    // Queued, so that a burst of changes in one pass of the event loop is seen settled.
    connect(&app_.calendarBinding(), &CalendarBinding::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
    connect(&app_.auth(), &AuthService::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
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
        postTo(this, [indicators, phase] {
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
}

void AppWiring::wireMeetingPanel() {
    HUDViewModel& panel = app_.meetingPanel();
    panel.setTasks(&app_.tasks());
    AppState* app = &app_;
    panel.onOpenCockpit = [app] {
        const auto& event = app->recording().event();
        if (!app->routing().hooks.showWorkspace) return;
        app->routing().hooks.showWorkspace(
            CockpitDestination::meeting(event ? std::optional(event->eventId) : std::nullopt, true, false));
    };
    panel.onOpenReview = [app](const QString& eventId, const std::optional<QString>& tab) {
        app->routing().openMeeting(eventId, tab);
    };
    panel.onOpenRecording = [app](const QString& eventId, qint64 seconds) {
        app->routing().openMeeting(eventId, std::nullopt, seconds);
    };
    panel.onOpenOru = [app] {
        if (app->routing().hooks.showWorkspace) app->routing().hooks.showWorkspace(CockpitDestination::oru(std::nullopt));
    };
    panel.onOpenPath = [app](const QString& path) { app->routing().openPage(path); };
    panel.onExpand = [app] { app->routing().showMeetingPanel(); };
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
    day.onFocusChanged = [events](const std::optional<DayService::FocusSession>& session) {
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
    connect(&day, &DayService::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
}

} // namespace pemmo
