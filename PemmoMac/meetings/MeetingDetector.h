#pragma once
// Notices that the user is in a meeting on this machine. Every 5 s it looks for a running meeting
// application (Zoom, Microsoft Teams, Webex) and, with the screen-recording permission, for that
// application's meeting window; failing that, with the permission, for a window of any program
// whose title looks like a meeting (a browser's), reported as Google Meet. What it finds is matched
// to one of today's calendar events and published as detected(); then, by the user's policy, it is
// offered in a notification, started at once through onAutoStart, or left alone.
//
// Each detection has a key (the event's id, or the platform and the 5-minute period) and is
// announced once per key for the life of the detector. A declined detection is never offered again,
// and its platform stays quiet until a poll finds no meeting at all, so the same meeting is not
// offered again while its window stays open.
//
// Where the desktop reports window changes (X11), the detector rests until it does: a window that
// comes, goes or is retitled starts one look, half a second after the last change of a burst, and
// the 5 s ticks run only while a look saw a meeting (its calendar match moves with the clock). A
// look with the window list reads the process table only for the owners of windows that may be
// meetings and their parents.
//
// Without a window list (Wayland, no display) a look reads the whole process table, so it is made
// when the programs connected to the sound server change (a meeting application joining a call
// connects to it), every 5 s while a look saw a meeting, and otherwise once a minute, for a meeting
// application that has not connected. Without the sound server's events the 5 s ticks run
// throughout.
//
// Main thread only. Each tick starts its own poll; a poll suspended while the machine is read or a
// notification is posted may be overtaken by the next one, which is harmless because every check
// and insertion of a key happens before the wait that follows it.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "records/CalendarEvent.h"
#include "records/MeetingLink.h"
#include "records/RecordingReadiness.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/audio/AppIdentity.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

class CalendarService;
class UserDefaults;

class MeetingDetector final : public QObject {
    Q_OBJECT

public:
    // What to do with a new detection; stored as "ask", "auto" or "off".
    enum class Policy { ask, automatic, off };
    static QString rawValue(Policy policy);
    // Exact text only ("Auto" is no policy).
    static std::optional<Policy> policyFromRaw(const QString& raw);

    struct Detected {
        std::optional<RunningApplication> app; // none for a meeting in a browser window
        MeetingLink::Platform platform = MeetingLink::Platform::other;
        std::optional<CalendarEvent> event;
        // The meeting window's title, or the platform's name when windows could not be read.
        std::optional<QString> windowTitle;
        QDateTime since;
        bool operator==(const Detected&) const = default;
    };

    // What one poll reads of the machine: the running applications, and the on-screen windows
    // when they were asked for and could be read.
    struct Snapshot {
        std::vector<RunningApplication> applications;
        std::optional<ShareableContent> windows;
    };

    // Where the detector reads from.
    struct Inputs {
        std::function<QList<CalendarEvent>()> todayEvents; // sorted by start
        std::function<std::optional<RecordingReadiness>()> readiness;
        std::function<bool()> screenRecordingGranted;
        std::function<QCoro::Task<Snapshot>(bool withWindows)> readMachine;
        // Starts watching the desktop's windows, calling its argument after each change, until the
        // returned object goes; none when this desktop reports no window changes (then it polls).
        std::function<std::unique_ptr<QObject>(std::function<void()> onChange)> watchWindows;
        // The same for the programs connected to the sound server, used where the windows are not
        // watched; none when there is no such report.
        std::function<std::unique_ptr<QObject>(std::function<void()> onChange)> watchApplications;
    };
    // Today's events and readiness of `calendar`, and this machine's processes and windows, read on
    // a queue of their own.
    static Inputs systemInputs(CalendarService& calendar, std::function<bool()> screenRecordingGranted);
    // This machine's processes and windows, read on a queue of its own.
    static std::function<QCoro::Task<Snapshot>(bool withWindows)> machineReader();
    // The clients of the shared sound-server connection, watched.
    static std::function<std::unique_ptr<QObject>(std::function<void()> onChange)> soundClientWatch();

    static constexpr std::chrono::seconds pollInterval{5};
    // At rest with only the sound server's events to go by, the whole process table is read this
    // often.
    static constexpr std::chrono::seconds restInterval{60};
    // A burst of window changes (a browser opening, a title typed) makes one look this long after
    // its last change.
    static constexpr std::chrono::milliseconds lookDelay{500};
    static constexpr std::chrono::seconds leadBeforeEvent{600};
    static constexpr std::chrono::seconds graceAfterEvent{900};
    static constexpr std::chrono::seconds upcomingWindow{600};
    static constexpr std::chrono::seconds keyPeriod{300};

    static inline const QString policyKey = QStringLiteral("pemmo.detect.autostart");
    static inline const QString meetingCategory = QStringLiteral("app.pemmo.mac.meeting");
    static inline const QString notetakerCategory = QStringLiteral("app.pemmo.mac.meeting.notetaker");

    MeetingDetector(Inputs inputs, UserDefaults& defaults, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~MeetingDetector() override;

    // ---- Published state (changed() after every publication).
    const std::optional<Detected>& detected() const { return detected_; }
    Policy policy() const { return policy_; }
    // Publishes and stores the policy (also when it is unchanged).
    void setPolicy(Policy policy);

    // Called instead of a notification when the policy is automatic and the detection qualifies.
    std::function<void(const Detected&)> onAutoStart;
    // True when an event needs no more capture (recorded or summarised already).
    std::function<bool(const CalendarEvent&)> isWrapped = &MeetingDetector::defaultIsWrapped;
    // Posts a notification; a failure is dropped. Nothing is posted without it.
    std::function<QCoro::Task<void>(NotificationRequest)> postNotification;

    // Watching the windows (a first look half a second from now) or, without window events, the
    // repeating 5 s poll (the first one 5 s from now); replaces a running one.
    void start();
    // Ends the poll; what is published and remembered stays.
    void stop();
    bool isRunning() const { return ticker_.has_value(); }
    // Driven by window events rather than the 5 s poll.
    bool isWatchingWindows() const { return watcher_ != nullptr && !watchesApplications_; }
    // Driven by the sound server's clients, with the minute's sweep at rest.
    bool isWatchingApplications() const { return watcher_ != nullptr && watchesApplications_; }
    // The user said it is not a meeting to capture: never offered again, its platform quiet while
    // it lasts, and withdrawn when it is the published detection.
    void decline(const Detected& detection);

    // One tick.
    QCoro::Task<void> poll();

    // The detection a notification was posted for (by request identifier), else none.
    std::optional<Detected> notifiedDetection(const QString& requestIdentifier) const;
    // The detection an answer to that notification acts on: the published one while it is the
    // same meeting (same key), otherwise the notified one; the published one when the notification
    // is not known.
    std::optional<Detected> detectionForAnswer(const QString& requestIdentifier) const;

    // Sets the two meeting categories (with their localized action titles) as the categories.
    static void registerNotificationCategories(Notifications& notifications);
    static bool defaultIsWrapped(const CalendarEvent& event);
    static QString detectionKey(const Detected& detection);
    // The first event in progress, else the first starting within 10 minutes, else (when asked
    // for) one that ended within the last 15 minutes; among events that are timed, not cancelled,
    // not wrapped, within their window, and whose meeting link is absent or on `platform`.
    static std::optional<CalendarEvent> matchEvent(const QList<CalendarEvent>& events, MeetingLink::Platform platform,
                                                   const QDateTime& now, bool includeRecentlyEnded,
                                                   const std::function<bool(const CalendarEvent&)>& isWrapped);
    // The notification announcing `detection`.
    static NotificationRequest notificationFor(const Detected& detection,
                                               const std::optional<RecordingReadiness>& readiness);

Q_SIGNALS:
    void changed();

private:
    // One look at the machine, as poll() without the pace of the ticks.
    QCoro::Task<void> look();
    std::optional<QString> meetingWindowTitle(MeetingLink::Platform platform, bool granted, const Snapshot& snapshot) const;
    QCoro::Task<void> found(std::optional<RunningApplication> app, MeetingLink::Platform platform, QString title);
    QCoro::Task<void> announce(Detected detection);
    QCoro::Task<void> tickLoop(CancellationToken token, quint64 generation);
    QCoro::Task<void> lookSoon(CancellationToken token);
    void windowsChanged();
    void startTicking();
    void publish(std::optional<Detected> detection);

    Inputs inputs_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::optional<Detected> detected_;
    Policy policy_ = Policy::ask;
    std::optional<CancellationToken> ticker_;
    std::unique_ptr<QObject> watcher_;
    // watcher_ reports the sound server's clients rather than windows.
    bool watchesApplications_ = false;
    bool ticking_ = false;
    // The running tick loop's interval and generation: a loop of an older one ends when it wakes.
    std::chrono::seconds tickInterval_ = pollInterval;
    quint64 tickGeneration_ = 0;
    bool lookPending_ = false;
    // The last poll found a meeting window or application (published, declined or quiet).
    bool sawMeeting_ = false;
    QSet<QString> notified_;
    QSet<QString> declined_;
    std::set<MeetingLink::Platform> quietPlatforms_;
    // Request identifier → the detection its notification announced.
    QHash<QString, Detected> announced_;
};

} // namespace pemmo
