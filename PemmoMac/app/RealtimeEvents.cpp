#include "app/RealtimeEvents.h"

#include <QPointer>
#include <algorithm>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/PresenceController.h"
#include "app/RealtimeChannels.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "notify/AmbientNotifier.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatClient.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

const QString kRealtimeSessionEnded = QStringLiteral("Your Pemmo session ended. Sign in again to keep capturing meetings.");

// A receiver that does not exist yet: what it would have received is only logged.
template <typename... Args>
std::function<void(Args...)> realtimeLoggedHook(const char* receiver) {
    return [receiver](Args...) { pemmoDebug(logApp) << "realtime event not delivered, no" << Public(receiver); };
}

bool realtimeSummarySavedFor(const RecordingSummary& summary, const QString& eventId) {
    return summary.eventId == eventId && summary.isSaved();
}

} // namespace

RealtimeEvents::RealtimeEvents(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    addInboxItem = realtimeLoggedHook<const JSONValue&>("inbox");
    removeInboxItems = realtimeLoggedHook<const QStringList&>("inbox");
    setInboxUnread = realtimeLoggedHook<qint64>("inbox");
    applyPulseUpdate = realtimeLoggedHook<const JSONValue&>("Pulse feed");
    handleAssistantCall = realtimeLoggedHook<const JSONValue&>("assistant call monitor");
    debriefEventId = [] { return std::optional<QString>(); };
    prepEventId = [] { return std::optional<QString>(); };
    reloadDebrief = realtimeLoggedHook<const QString&>("meeting companion");
    reloadPrep = realtimeLoggedHook<const QString&>("meeting companion");
}

RealtimeEvents::~RealtimeEvents() = default;

QString RealtimeEvents::sessionEndedReason() {
    return L10n::string(kRealtimeSessionEnded);
}

NotificationRequest RealtimeEvents::dayRecapNotification(const QDateTime& now) {
    NotificationRequest content;
    content.identifier = QStringLiteral("recap-") + QString::number(now.toSecsSinceEpoch() / 86400);
    content.title = L10n::string(QStringLiteral("Your day recap is ready"));
    content.body = L10n::string(QStringLiteral("See what moved today and what carries into tomorrow."));
    content.sound = NotificationSound::None;
    content.userInfo = {{QStringLiteral("kind"), QStringLiteral("recap")}};
    return content;
}

void RealtimeEvents::handleUserChatEvent(const UserChatEvent& event) {
    using Kind = UserChatEvent::Kind;
    switch (event.kind()) {
    case Kind::Unauthorized:
        // The channel already tried a token refresh; nobody else hears of this event.
        pemmoCritical(logApp) << "chat socket unauthorized after refresh — signing out";
        signOutLocally();
        return;
    case Kind::NotificationNew:
        addInboxItem(event.payload());
        break;
    case Kind::NotificationsRemoved:
        removeInboxItems(event.ids());
        break;
    case Kind::UnreadCount:
        setInboxUnread(std::max<qint64>(event.count(), 0));
        break;
    case Kind::PulseUpdate:
        applyPulseUpdate(event.payload());
        break;
    case Kind::OruCall:
        handleAssistantCall(event.payload());
        break;
    case Kind::HuddleInvite:
    case Kind::HuddleEnded:
    case Kind::CalendarReminder:
    case Kind::ReminderDismissed:
    case Kind::NewMessage:
    case Kind::StatusUpdated:
        break;
    }
    app_.realtime().notifier().handle(event);
}

void RealtimeEvents::handleCalendarPush(const CalendarPushClient::Event& event) {
    using Kind = CalendarPushClient::Event::Kind;
    switch (event.kind) {
    case Kind::notesReady:
    case Kind::notesFailed:
    case Kind::transcriptionComplete:
    case Kind::transcriptionFailed: {
        app_.calendar().refresh();
        const auto& recording = app_.recording().event();
        if (debriefEventId() == event.eventId || (recording && recording->eventId == event.eventId))
            reloadDebrief(event.eventId);
        return;
    }
    case Kind::prepBriefReady:
        if (prepEventId() == event.eventId) reloadPrep(event.eventId);
        return;
    case Kind::eventsChanged:
    case Kind::liveCockpitChanged:
        app_.calendar().refresh();
        discoverNotetaker(false);
        return;
    }
}

void RealtimeEvents::sessionRevoked() {
    pemmoInfo(logApp) << "session revoked remotely — signing out";
    signOutLocally();
}

// The service is not told: it has already ended the session. The sign-in state's handler posts
// "Pemmo signed out" with the reason.
void RealtimeEvents::signOutLocally() {
    app_.auth().signOut(false, sessionEndedReason());
}

void RealtimeEvents::focusChanged(std::optional<QDateTime> focusEndsAt) {
    app_.refreshActivity();
    if (PresenceController* presence = app_.presence())
        presence->setReason(PresenceController::focusReason, focusEndsAt.has_value(), focusEndsAt);
}

void RealtimeEvents::postDayRecap() {
    if (app_.realtime().alertPrefs().level() == AlertPrefs::Level::Off) return;
    // A recap that arrives during a capture is dropped, not held for later.
    if (app_.recording().phase().kind() == RecordingCoordinator::Phase::Kind::live) return;
    NotificationPoster& target = poster ? *poster : app_.realtime().poster();
    const NotificationRequest content = dayRecapNotification(app_.clock().now());
    target.post(content.identifier, content);
}

void RealtimeEvents::calendarRefreshStarted() {
    RecordingCoordinator& recorder = app_.recording();
    spawn(&recorder, recorder.refreshRecentMeetings(), "recent meetings refresh");
    discoverNotetaker(false);
}

void RealtimeEvents::discoverNotetaker(bool force) {
    if (!app_.auth().state().isSignedIn()) return;
    if (app_.recording().phase().kind() != RecordingCoordinator::Phase::Kind::idle) return;
    if (app_.routing().inMeet()) return;
    const QDateTime now = app_.clock().now();
    if (!force && lastNotetakerDiscovery_.msecsTo(now) <= std::chrono::milliseconds(discoveryInterval).count()) return;
    lastNotetakerDiscovery_ = now;
    ++discoveryRuns_;
    spawn(this, followNotetaker(), "notetaker discovery");
}

QCoro::Task<void> RealtimeEvents::followNotetaker() {
    auto guard = guardOf(this);
    RecordingCoordinator& recorder = app_.recording();
    const std::optional<CalendarEvent> event = co_await recorder.adoptNotetaker();
    if (!guard || !event) co_return;
    pemmoInfo(logApp) << "Following Pemmo Notetaker in" << Private(event->title);
}

bool RealtimeEvents::isEventWrapped(const CalendarEvent& event) const {
    if (event.hasRecording.value_or(false) || event.recordingCount.value_or(0) > 0 || event.hasNotes.value_or(false))
        return true;
    const auto& reviews = app_.recording().reviewHistory().reviews();
    if (std::any_of(reviews.cbegin(), reviews.cend(),
                    [&](const RecordingSummary& s) { return realtimeSummarySavedFor(s, event.eventId); }))
        return true;
    const RecordingCoordinator::Phase& phase = app_.recording().phase();
    return phase.kind() == RecordingCoordinator::Phase::Kind::done && phase.summary() &&
           realtimeSummarySavedFor(*phase.summary(), event.eventId);
}

} // namespace pemmo
