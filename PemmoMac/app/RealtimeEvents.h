#pragma once
// The one receiver of what the realtime channels and a few services raise for the whole
// application: the user-chat channel's events, the calendar push channel's events, the session
// watch's revocation, the day's focus and recap signals and the calendar's refresh. Each goes to
// the service it changes; a channel that the service no longer authorizes signs the user out.
//
// It also follows the service's notetaker when it already sits in one of the user's meetings
// (notetaker discovery, at most once in 45 s unless forced), and tells the meeting detector which
// events are already wrapped up.
//
// The inbox, the Pulse feed, the assistant's calls and the meeting companion are reached through
// the functions below, set where those exist; until then an event for them is only logged.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "meetings/CalendarPushClient.h"
#include "records/CalendarEvent.h"
#include "platform/Notifications.h"

namespace pemmo {

class AppState;
class NotificationPoster;
class UserChatEvent;

class RealtimeEvents final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds discoveryInterval{45};

    explicit RealtimeEvents(AppState& app, QObject* parent = nullptr);
    ~RealtimeEvents() override;

    // "Your Pemmo session ended. Sign in again to keep capturing meetings.", localized.
    static QString sessionEndedReason();
    // "Your day recap is ready", silent, one identifier per day ("recap-" and the days since 1970).
    static NotificationRequest dayRecapNotification(const QDateTime& now);

    // ---- Receivers owned elsewhere.
    std::function<void(const JSONValue& notification)> addInboxItem;
    std::function<void(const QStringList& ids)> removeInboxItems;
    std::function<void(qint64 count)> setInboxUnread;
    std::function<void(const JSONValue& frame)> applyPulseUpdate;
    std::function<void(const JSONValue& frame)> handleAssistantCall;
    // The events the meeting companion's debrief and prep brief are for, and their forced reloads.
    std::function<std::optional<QString>()> debriefEventId;
    std::function<std::optional<QString>()> prepEventId;
    std::function<void(const QString& eventId)> reloadDebrief;
    std::function<void(const QString& eventId)> reloadPrep;
    // Where the day recap is posted; the application's poster unless set.
    NotificationPoster* poster = nullptr;

    // ---- The handlers.
    void handleUserChatEvent(const UserChatEvent& event);
    void handleCalendarPush(const CalendarPushClient::Event& event);
    // The session watch reports the session revoked: a local sign-out.
    void sessionRevoked();
    // A focus session started (with its end) or ended (none).
    void focusChanged(std::optional<QDateTime> focusEndsAt);
    void postDayRecap();
    // The start of every calendar refresh: the recent meetings are re-checked and a notetaker
    // looked for.
    void calendarRefreshStarted();

    // ---- Notetaker discovery.
    void discoverNotetaker(bool force);
    const QDateTime& lastNotetakerDiscovery() const { return lastNotetakerDiscovery_; }
    int discoveryRuns() const { return discoveryRuns_; }

    // The meeting detector's test: the event has a recording or notes at the service, or a meeting
    // saved here belongs to it.
    bool isEventWrapped(const CalendarEvent& event) const;

private:
    void signOutLocally();
    QCoro::Task<void> followNotetaker();

    AppState& app_;
    // Far in the past, so that the first discovery always runs; kept across sign-outs.
    QDateTime lastNotetakerDiscovery_ = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    int discoveryRuns_ = 0;
};

} // namespace pemmo
