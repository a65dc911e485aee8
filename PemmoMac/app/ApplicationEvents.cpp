#include "app/ApplicationEvents.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QTimer>
#include <utility>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/MeetingDetection.h"
#include "shell/Permissions.h"
#include "app/StatusItemController.h"
#include "capture/CaptureEngine.h"
#include "meetings/CalendarService.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "palette/CompanionLink.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/SleepInhibitor.h"

namespace pemmo {

ApplicationEvents::ApplicationEvents(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

ApplicationEvents::~ApplicationEvents() = default;

void ApplicationEvents::attachSleepInhibitor(std::unique_ptr<SleepInhibitor> sleep) {
    sleep_ = std::move(sleep);
    if (!sleep_) return;
    connect(sleep_.get(), &SleepInhibitor::willSleep, this, &ApplicationEvents::willSleep);
    connect(sleep_.get(), &SleepInhibitor::didWake, this, &ApplicationEvents::didWake);
    sleep_->acquire();
}

// ---- URLs

void ApplicationEvents::openURLs(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) app_.handleURL(url);
}

void ApplicationEvents::openURLText(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) return;
    if (url.scheme() == QLatin1String("pemmo") && CompanionLink::writtenHost(text) != url.host(QUrl::FullyEncoded)) {
        pemmoInfo(logApp) << "link not understood:" << Private(text);
        return;
    }
    app_.handleURL(url);
}

// ---- Notification answers

void ApplicationEvents::didReceive(const NotificationResponse& response) {
    const auto info = [&](const char* key) -> std::optional<QString> {
        const QString name = QString::fromLatin1(key);
        if (!response.userInfo.contains(name)) return std::nullopt;
        return response.userInfo.value(name);
    };
    const std::optional<QString> kind = info("kind");
    if (!kind) return;
    // An empty event id counts as none.
    std::optional<QString> eventId = info("event_id");
    if (eventId && eventId->isEmpty()) eventId.reset();
    AppRouting& routing = app_.routing();
    const QString& action = response.actionIdentifier;
    StatusItemController* item = app_.statusItem();
    const auto showPopover = [item] {
        if (item) item->showPopover();
    };

    if (*kind == QLatin1String("detected")) {
        // Answered about the meeting its notification announced (see MeetingDetection).
        app_.meetingDetection().handleResponse(response);
    } else if (*kind == QLatin1String("notetaker")) {
        // A capture notice: the meeting panel shows the capture; without one (it has no window
        // yet, or nothing runs any more) the popover shows where the recording stands.
        if (routing.hooks.hasActivity && routing.hooks.hasActivity()) routing.showMeetingPanel();
        else showPopover();
    } else if (*kind == QLatin1String("save_failed")) {
        // The popover ends up shown, with the failed save in it; one already open stays open.
        if (item) item->setAfterClose({});
        showPopover();
    } else if (*kind == QLatin1String("update")) {
        // The page of a newer version the scheduled check offered; only ever a secure one.
        const QUrl page(info("page").value_or(QString()));
        if (page.isValid() && page.scheme() == QLatin1String("https")) QDesktopServices::openUrl(page);
    } else if (*kind == QLatin1String("done")) {
        if (eventId) routing.openMeeting(*eventId);
    } else if (*kind == QLatin1String("inbox")) {
        const auto notificationId = info("notification_id");
        if (!notificationId) return;
        if (action == QLatin1String("mark_read")) routing.markNotificationRead(*notificationId);
        else routing.openNotification(*notificationId, info("url").value_or(QString()));
    } else if (*kind == QLatin1String("huddle")) {
        const auto conversationId = info("conversation_id");
        if (!conversationId) return;
        if (action == QLatin1String("decline")) routing.declineHuddle(*conversationId);
        else routing.joinHuddle(*conversationId);
    } else if (*kind == QLatin1String("reminder")) {
        if (action == QLatin1String("listen")) {
            if (eventId) spawn(this, reminderListen(*eventId), "reminder listen");
        } else if (action == QLatin1String("dismiss")) {
            // nothing
        } else if (eventId) {
            routing.openMeeting(*eventId);
        } else {
            showPopover();
        }
    } else if (*kind == QLatin1String("call")) {
        routing.openPhone();
    } else if (*kind == QLatin1String("recap")) {
        routing.openPage(QStringLiteral("/dashboard"), {{QStringLiteral("recap"), QStringLiteral("1")}});
    } else if (*kind == QLatin1String("signed_out")) {
        showPopover();
    } else if (*kind == QLatin1String("no_status_area")) {
        // Without a status area a click is the way in: a window of ours, else the popover.
        app_.reopen();
    }
}

QCoro::Task<void> ApplicationEvents::reminderListen(QString eventId) {
    auto guard = guardOf(this);
    const std::optional<CalendarEvent> event = co_await app_.calendar().findEvent(eventId);
    // An event that cannot be fetched shows nothing.
    if (!guard || !event) co_return;
    app_.routing().joinAndListen(*event);
}

// ---- Sleep and wake

void ApplicationEvents::willSleep() {
    // A session that is starting or live stops, whichever way it records: the notetaker's too.
    using Kind = RecordingCoordinator::Phase::Kind;
    const Kind phase = app_.recording().phase().kind();
    const bool live = phase == Kind::live || phase == Kind::preparing || phase == Kind::connecting;
    // Only a capture on this computer has an engine to park before the sleep.
    const bool parking = app_.routing().capturingHere();
    if (live) {
        pemmoInfo(logApp) << "System sleeping during a live session — stopping";
        app_.recording().stop();
    }
    spawn(this, parkForSleep(parking), "park before sleep");
}

QCoro::Task<void> ApplicationEvents::parkForSleep(bool stopping) {
    auto guard = guardOf(this);
    const int generation = ++sleepGeneration_;
    if (stopping) {
        // Released once the engine has stopped, at the latest after the park limit.
        CaptureEngine& engine = app_.recording().capture();
        AsyncEvent parked;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &limit, [&parked] { parked.set(); });
        const auto check = [&engine, &parked] {
            if (!engine.isRunning()) parked.set();
        };
        const QMetaObject::Connection watch = QObject::connect(&engine, &CaptureEngine::changed, &limit, check);
        limit.start(kSleepParkLimit);
        check();
        co_await parked;
        QObject::disconnect(watch);
        if (!guard) co_return;
        if (!engine.isRunning()) pemmoInfo(logApp) << "capture parked before sleep";
        else pemmoWarning(logApp) << "capture still stopping at sleep; the save finishes after wake";
    }
    // A wake that came meanwhile has taken a new inhibitor, which must stay.
    if (sleep_ && generation == sleepGeneration_ && sleep_->isSleeping()) sleep_->release();
}

void ApplicationEvents::didWake() {
    ++sleepGeneration_;
    if (sleep_) sleep_->acquire();
    app_.permissions().refresh();
    app_.calendar().refresh();
}

} // namespace pemmo
