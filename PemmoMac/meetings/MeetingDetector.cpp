#include "meetings/MeetingDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <utility>

#include "capture/CaptureEngine.h"
#include "capture/ScreenContextCapture.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/audio/PulseContext.h"
#include "platform/audio/SoundClientWatcher.h"
#include "platform/x11/WindowListWatcher.h"

namespace pemmo {

namespace {

// The native meeting applications, in the order they are looked for.
constexpr MeetingLink::Platform kDetectorNativePlatforms[] = {MeetingLink::Platform::zoom, MeetingLink::Platform::teams,
                                                              MeetingLink::Platform::webex};

// The owners of the windows that may be meetings (a meeting application's, or titled like a
// meeting) and their parents, in pid order: a helper process's window is found with the
// application that started it.
std::vector<RunningApplication> detectorWindowFamilies(const ShareableContent& content) {
    QStringList native;
    for (MeetingLink::Platform platform : kDetectorNativePlatforms) native += CaptureEngine::bundleIdentifiers(platform);
    std::vector<RunningApplication> out;
    QSet<qint64> seen;
    for (const ShareableWindow& window : content.windows) {
        if (!window.owningApplication || window.owningApplication->pid <= 0) continue;
        const auto& bundle = window.owningApplication->bundleIdentifier;
        const bool nativeOwner = bundle && native.contains(*bundle);
        if (!nativeOwner && !ScreenContextCapture::meetingTitlePattern().match(window.title.value_or(QString())).hasMatch())
            continue;
        std::optional<RunningApplication> app = window.owningApplication;
        for (int depth = 0; app && depth < 8 && !seen.contains(app->pid); ++depth) {
            seen.insert(app->pid);
            out.push_back(*app);
            if (app->parentPid <= 1) break;
            app = RunningApplications::forPid(app->parentPid);
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return out;
}

// Reads the machine on `queue` and resumes on the main thread with the result.
QCoro::Task<MeetingDetector::Snapshot> detectorReadMachine(std::shared_ptr<SerialQueue> queue, bool withWindows) {
    struct Pending {
        AsyncEvent done;
        MeetingDetector::Snapshot snapshot;
    };
    auto pending = std::make_shared<Pending>();
    queue->async([pending, withWindows, back = postBackHere()] {
        MeetingDetector::Snapshot snapshot;
        if (withWindows) {
            auto windows = ShareableContent::current();
            // A failure is dropped: the running applications alone decide then.
            if (windows) snapshot.windows = std::move(*windows);
        }
        // With the window list only the owners of windows that may be meetings matter: the whole
        // process table (hundreds of processes on a desktop) is read only without it.
        snapshot.applications =
            snapshot.windows ? detectorWindowFamilies(*snapshot.windows) : RunningApplications::list();
        back([pending, snapshot = std::move(snapshot)]() mutable {
            pending->snapshot = std::move(snapshot);
            pending->done.set();
        });
    });
    co_await pending->done;
    co_return std::move(pending->snapshot);
}

bool detectorSameEvent(const std::optional<CalendarEvent>& a, const std::optional<CalendarEvent>& b) {
    if (a == b) return true;
    const std::optional<QString> ida = a ? std::optional<QString>(a->eventId) : std::nullopt;
    const std::optional<QString> idb = b ? std::optional<QString>(b->eventId) : std::nullopt;
    return ida == idb;
}

} // namespace

QString MeetingDetector::rawValue(Policy policy) {
    switch (policy) {
    case Policy::ask: return QStringLiteral("ask");
    case Policy::automatic: return QStringLiteral("auto");
    case Policy::off: return QStringLiteral("off");
    }
    return QStringLiteral("ask");
}

std::optional<MeetingDetector::Policy> MeetingDetector::policyFromRaw(const QString& raw) {
    for (Policy p : {Policy::ask, Policy::automatic, Policy::off})
        if (raw == rawValue(p)) return p;
    return std::nullopt;
}

MeetingDetector::Inputs MeetingDetector::systemInputs(CalendarService& calendar,
                                                      std::function<bool()> screenRecordingGranted) {
    QPointer<CalendarService> service(&calendar);
    Inputs inputs;
    inputs.todayEvents = [service] { return service ? service->today() : QList<CalendarEvent>(); };
    inputs.readiness = [service] { return service ? service->readiness() : std::nullopt; };
    inputs.screenRecordingGranted = std::move(screenRecordingGranted);
    inputs.readMachine = machineReader();
    inputs.watchWindows = [](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return WindowListWatcher::start(std::move(onChange));
    };
    inputs.watchApplications = soundClientWatch();
    return inputs;
}

std::function<std::unique_ptr<QObject>(std::function<void()>)> MeetingDetector::soundClientWatch() {
    return [](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return SoundClientWatcher::start(PulseContext::shared(), std::move(onChange));
    };
}

std::function<QCoro::Task<MeetingDetector::Snapshot>(bool)> MeetingDetector::machineReader() {
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("app.pemmo.mac.detector"));
    return [queue](bool withWindows) { return detectorReadMachine(queue, withWindows); };
}

MeetingDetector::MeetingDetector(Inputs inputs, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), defaults_(defaults), clock_(clock) {
    const auto stored = defaults_.string(policyKey);
    // Only the exact texts count; anything else (or nothing) asks.
    if (stored == rawValue(Policy::automatic)) policy_ = Policy::automatic;
    else if (stored == rawValue(Policy::off)) policy_ = Policy::off;
}

MeetingDetector::~MeetingDetector() {
    stop();
}

void MeetingDetector::setPolicy(Policy policy) {
    policy_ = policy;
    defaults_.set(policyKey, rawValue(policy));
    Q_EMIT changed();
}

void MeetingDetector::start() {
    stop();
    ticker_ = CancellationToken();
    // Window events are worth watching only where the windows may be read.
    QPointer<MeetingDetector> self(this);
    const auto changed = [self] {
        if (self) self->windowsChanged();
    };
    if (inputs_.watchWindows && inputs_.screenRecordingGranted && inputs_.screenRecordingGranted())
        watcher_ = inputs_.watchWindows(changed);
    if (!watcher_ && inputs_.watchApplications) {
        watcher_ = inputs_.watchApplications(changed);
        watchesApplications_ = watcher_ != nullptr;
    }
    if (watcher_) windowsChanged(); // what is open already
    else startTicking();
}

void MeetingDetector::stop() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
    watcher_.reset();
    watchesApplications_ = false;
    ticking_ = false;
    lookPending_ = false;
}

void MeetingDetector::startTicking() {
    if (!ticker_) return;
    // Watching the sound server's clients, the ticks slow to the sweep at rest.
    const std::chrono::seconds interval = watchesApplications_ && !sawMeeting_ ? restInterval : pollInterval;
    if (ticking_ && interval == tickInterval_) return;
    ticking_ = true;
    tickInterval_ = interval;
    spawn(this, tickLoop(*ticker_, ++tickGeneration_), "meeting detector ticks");
}

void MeetingDetector::windowsChanged() {
    if (!ticker_ || lookPending_) return;
    lookPending_ = true;
    spawn(this, lookSoon(*ticker_), "meeting detector look");
}

QCoro::Task<void> MeetingDetector::lookSoon(CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(lookDelay, token);
    if (!guard || token.isCancelled()) co_return;
    lookPending_ = false;
    co_await poll();
    if (!guard || token.isCancelled()) co_return;
    if (sawMeeting_) startTicking();
}

QCoro::Task<void> MeetingDetector::tickLoop(CancellationToken token, quint64 generation) {
    auto guard = guardOf(this);
    for (;;) {
        co_await clock_.sleep(tickInterval_, token);
        if (!guard || token.isCancelled() || generation != tickGeneration_) co_return;
        // Watching windows, the ticks follow a meeting in sight only; at rest the events wake us.
        if (watcher_ && !watchesApplications_ && !sawMeeting_) {
            ticking_ = false;
            co_return;
        }
        spawn(this, poll(), "meeting detector poll");
    }
}

void MeetingDetector::publish(std::optional<Detected> detection) {
    detected_ = std::move(detection);
    Q_EMIT changed();
}

void MeetingDetector::decline(const Detected& detection) {
    const QString key = detectionKey(detection);
    declined_.insert(key);
    quietPlatforms_.insert(detection.platform);
    // An answer to an older notification must not withdraw a different meeting published since.
    if (detected_ && detectionKey(*detected_) == key) publish(std::nullopt);
}

QCoro::Task<void> MeetingDetector::poll() {
    auto guard = guardOf(this);
    co_await look();
    // A meeting seen or gone moves the sound server's watch between its two paces.
    if (guard && watchesApplications_) startTicking();
}

QCoro::Task<void> MeetingDetector::look() {
    auto guard = guardOf(this);
    if (policy_ == Policy::off) {
        sawMeeting_ = false;
        publish(std::nullopt);
        co_return;
    }
    const bool granted = inputs_.screenRecordingGranted && inputs_.screenRecordingGranted();
    if (!inputs_.readMachine) co_return;
    const Snapshot snapshot = co_await inputs_.readMachine(granted);
    if (!guard) co_return;
    // The policy may have been switched off while the machine was read.
    if (policy_ == Policy::off) co_return;

    for (MeetingLink::Platform platform : kDetectorNativePlatforms) {
        const QStringList ids = CaptureEngine::bundleIdentifiers(platform);
        const RunningApplication* app = nullptr;
        for (const RunningApplication& candidate : snapshot.applications) {
            if (candidate.bundleIdentifier && ids.contains(*candidate.bundleIdentifier)) {
                app = &candidate;
                break;
            }
        }
        if (!app) continue;
        if (auto title = meetingWindowTitle(platform, granted, snapshot)) {
            co_await found(*app, platform, *title);
            co_return;
        }
    }
    if (granted) {
        if (auto title = meetingWindowTitle(MeetingLink::Platform::meet, granted, snapshot)) {
            co_await found(std::nullopt, MeetingLink::Platform::meet, *title);
            co_return;
        }
    }
    sawMeeting_ = false;
    if (detected_) publish(std::nullopt);
    quietPlatforms_.clear();
}

std::optional<QString> MeetingDetector::meetingWindowTitle(MeetingLink::Platform platform, bool granted,
                                                           const Snapshot& snapshot) const {
    if (granted && snapshot.windows) {
        const auto window = ScreenContextCapture::findMeetingWindow(*snapshot.windows, platform);
        if (!window) return std::nullopt;
        return window->title;
    }
    // Without the window list a running meeting application counts as a meeting.
    for (const QString& id : CaptureEngine::bundleIdentifiers(platform)) {
        for (const RunningApplication& app : snapshot.applications)
            if (app.bundleIdentifier == id) return MeetingLink::displayName(platform);
    }
    return std::nullopt;
}

QCoro::Task<void> MeetingDetector::found(std::optional<RunningApplication> app, MeetingLink::Platform platform,
                                         QString title) {
    sawMeeting_ = true;
    const QDateTime now = clock_.now();
    const QList<CalendarEvent> today = inputs_.todayEvents ? inputs_.todayEvents() : QList<CalendarEvent>();
    if (detected_ && detected_->platform == platform) {
        const Detected current = *detected_;
        bool stale = false;
        if (current.event) {
            stale = isWrapped(*current.event) ||
                    now < current.event->startTime.addSecs(-leadBeforeEvent.count()) ||
                    now > current.event->endTime.addSecs(graceAfterEvent.count());
        }
        const auto match = matchEvent(today, platform, now, false, isWrapped);
        const bool same = detectorSameEvent(match, current.event);
        if (same && !stale) co_return;
        if (stale && !match) {
            // The meeting is over: withdraw it and keep its platform quiet while the window stays.
            declined_.insert(detectionKey(current));
            quietPlatforms_.insert(platform);
            publish(std::nullopt);
            co_return;
        }
    }

    const bool quiet = quietPlatforms_.contains(platform);
    const auto event = matchEvent(today, platform, now, !quiet, isWrapped);
    if (quiet) {
        if (!event) co_return;
        if (!(event->startTime <= now && now < event->endTime)) co_return;
        quietPlatforms_.erase(platform);
    }
    Detected detection{std::move(app), platform, event, std::move(title), now};
    publish(detection);

    const QString key = detectionKey(detection);
    if (declined_.contains(key) || notified_.contains(key)) co_return;
    notified_.insert(key);

    const auto readiness = inputs_.readiness ? inputs_.readiness() : std::nullopt;
    const bool qualifies =
        detection.event &&
        detection.event->isRecordingEligible(readiness ? readiness->autoJoin : std::nullopt) == RecordingEligibility::eligible;
    if (policy_ == Policy::automatic && qualifies) {
        if (onAutoStart) onAutoStart(detection);
        co_return;
    }
    co_await announce(std::move(detection));
}

QCoro::Task<void> MeetingDetector::announce(Detected detection) {
    auto guard = guardOf(this);
    NotificationRequest request = notificationFor(detection, inputs_.readiness ? inputs_.readiness() : std::nullopt);
    announced_.insert(request.identifier, detection);
    if (!postNotification) co_return;
    try {
        co_await postNotification(std::move(request));
    } catch (const Failure&) {
        // Dropped: the key stays notified, so it is not announced again.
    }
    if (!guard) co_return;
}

NotificationRequest MeetingDetector::notificationFor(const Detected& detection,
                                                     const std::optional<RecordingReadiness>& readiness) {
    const QString name = MeetingLink::displayName(detection.platform);
    NotificationRequest request;
    request.identifier = QStringLiteral("detect-") + detectionKey(detection);
    if (detection.event) {
        request.title = L10n::format(L10n::string(QStringLiteral("%@ started")), {detection.event->title});
        request.body = L10n::format(L10n::string(QStringLiteral("%@ on %@. Listen with Pemmo?")),
                                    {formatShortTime(detection.event->startTime), name});
    } else {
        request.title = L10n::format(L10n::string(QStringLiteral("%@ call started")), {name});
        request.body = L10n::string(QStringLiteral("Not on your calendar. Listen as a quick recording?"));
    }
    const bool notetaker = detection.event && MeetingLink::forEvent(*detection.event) && readiness &&
                           readiness->notetakerAvailable.value_or(false);
    request.categoryIdentifier = notetaker ? notetakerCategory : meetingCategory;
    request.userInfo.insert(QStringLiteral("kind"), QStringLiteral("detected"));
    request.userInfo.insert(QStringLiteral("event_id"), detection.event ? detection.event->eventId : QString());
    request.userInfo.insert(QStringLiteral("platform"), MeetingLink::rawValue(detection.platform));
    request.timeSensitive = true;
    return request;
}

std::optional<MeetingDetector::Detected> MeetingDetector::notifiedDetection(const QString& requestIdentifier) const {
    const auto it = announced_.constFind(requestIdentifier);
    if (it == announced_.cend()) return std::nullopt;
    return *it;
}

std::optional<MeetingDetector::Detected> MeetingDetector::detectionForAnswer(const QString& requestIdentifier) const {
    const auto notified = notifiedDetection(requestIdentifier);
    if (!notified) return detected_;
    if (detected_ && detectionKey(*detected_) == detectionKey(*notified)) return detected_;
    return notified;
}

void MeetingDetector::registerNotificationCategories(Notifications& notifications) {
    const NotificationAction listen{QStringLiteral("listen"), L10n::string(QStringLiteral("Listen"))};
    const NotificationAction notetaker{QStringLiteral("send_notetaker"), L10n::string(QStringLiteral("Send notetaker"))};
    const NotificationAction notThis{QStringLiteral("not_this"), L10n::string(QStringLiteral("Not this one"))};
    notifications.setCategories({
        NotificationCategory{meetingCategory, {listen, notThis}},
        NotificationCategory{notetakerCategory, {listen, notetaker, notThis}},
    });
}

bool MeetingDetector::defaultIsWrapped(const CalendarEvent& event) {
    return event.hasRecording.value_or(false) || event.recordingCount.value_or(0) >= 1 || event.hasNotes.value_or(false);
}

QString MeetingDetector::detectionKey(const Detected& detection) {
    if (detection.event) return detection.event->eventId;
    return MeetingLink::rawValue(detection.platform) + QLatin1Char(':') +
           QString::number(detection.since.toSecsSinceEpoch() / keyPeriod.count());
}

std::optional<CalendarEvent> MeetingDetector::matchEvent(const QList<CalendarEvent>& events,
                                                         MeetingLink::Platform platform, const QDateTime& now,
                                                         bool includeRecentlyEnded,
                                                         const std::function<bool(const CalendarEvent&)>& isWrapped) {
    QList<const CalendarEvent*> candidates;
    for (const CalendarEvent& event : events) {
        if (event.allDay.value_or(false)) continue;
        if (event.status && event.status->toLower() == QLatin1String("cancelled")) continue;
        if (isWrapped && isWrapped(event)) continue;
        if (now < event.startTime.addSecs(-leadBeforeEvent.count()) || now > event.endTime.addSecs(graceAfterEvent.count()))
            continue;
        const auto link = MeetingLink::forEvent(event);
        if (link && link->platform != platform) continue;
        candidates.append(&event);
    }
    for (const CalendarEvent* event : candidates)
        if (event->startTime <= now && now < event->endTime) return *event;
    for (const CalendarEvent* event : candidates)
        if (event->startTime > now && now.secsTo(event->startTime) <= upcomingWindow.count()) return *event;
    if (!includeRecentlyEnded) return std::nullopt;
    for (const CalendarEvent* event : candidates) {
        const auto link = MeetingLink::forEvent(*event);
        if (link && link->platform == platform) return *event;
    }
    if (!candidates.isEmpty()) return *candidates.first();
    return std::nullopt;
}

} // namespace pemmo
