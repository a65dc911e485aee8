#include "app/MeetingDetection.h"

#include <QPointer>
#include <QString>
#include <utility>

#include "foundation/AuthService.h"
#include "meetings/CalendarService.h"
#include "records/MeetingLink.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

// A coroutine of its own rather than a coroutine lambda: the poll may outlive the lambda object.
QCoro::Task<void> meetingDetectionPost(QPointer<Notifications> notifications, NotificationRequest request) {
    if (!notifications) co_return;
    co_await notifications->add(std::move(request));
}

} // namespace

MeetingDetection::MeetingDetection(CalendarService& calendar, UserDefaults& defaults,
                                   std::function<bool()> screenRecordingGranted,
                                   std::unique_ptr<Notifications> notifications, QObject* parent)
    : MeetingDetection(calendar,
                       std::make_unique<MeetingDetector>(
                           MeetingDetector::systemInputs(calendar, screenRecordingGranted
                                                                       ? std::move(screenRecordingGranted)
                                                                       : &ShareableContent::screenRecordingGranted),
                           defaults),
                       std::move(notifications), parent) {}

MeetingDetection::MeetingDetection(CalendarService& calendar, std::unique_ptr<MeetingDetector> detector,
                                   std::unique_ptr<Notifications> notifications, QObject* parent)
    : QObject(parent), calendar_(calendar), detector_(std::move(detector)),
      notifications_(notifications ? std::move(notifications) : std::make_unique<Notifications>()) {
    wire();
}

MeetingDetection::~MeetingDetection() = default;

void MeetingDetection::wire() {
    // Titles and names never reach the log in clear; the platform and whether an event matched do.
    recordDetectedMeeting = [](const MeetingDetector::Detected& detected) {
        pemmoInfo(logApp) << "capture requested for a detected meeting:"
                          << Public(MeetingLink::rawValue(detected.platform)) << "event" << detected.event.has_value()
                          << "app pid" << (detected.app ? detected.app->pid : qint64(0));
    };
    listenToEvent = [](const std::optional<CalendarEvent>& event) {
        pemmoInfo(logApp) << "capture requested for" << (event ? "an event" : "no event (quick recording)");
    };
    joinMeeting = [](const CalendarEvent&, bool openLink) {
        pemmoInfo(logApp) << "notetaker requested for an event; open link" << openLink;
    };

    QPointer<MeetingDetection> self(this);
    detector_->onAutoStart = [self](const MeetingDetector::Detected& detected) {
        if (self && self->recordDetectedMeeting) self->recordDetectedMeeting(detected);
    };
    QPointer<Notifications> notifications(notifications_.get());
    detector_->postNotification = [notifications](NotificationRequest request) {
        return meetingDetectionPost(notifications, std::move(request));
    };
    // At launch, before the shell adds its own categories to the set it reads back.
    MeetingDetector::registerNotificationCategories(*notifications_);
    notifications_->onResponse = [self](const NotificationResponse& response) {
        if (self) self->handleResponse(response);
    };
}

void MeetingDetection::post(NotificationRequest request) {
    spawn(this, meetingDetectionPost(notifications_.get(), std::move(request)), "post notification");
}

void MeetingDetection::applySignInState(const AuthState& state) {
    if (state.isSignedIn()) {
        // A republished signed-in state must not push the next poll further away.
        if (!detector_->isRunning()) detector_->start();
    } else {
        detector_->stop();
    }
}

void MeetingDetection::handleResponse(const NotificationResponse& response) {
    if (response.userInfo.value(QStringLiteral("kind")) != QLatin1String("detected")) return;
    const QString eventId = response.userInfo.value(QStringLiteral("event_id"));
    // The answer is about the meeting its notification announced: a newer detection of another
    // meeting is never declined or started by it.
    const auto detection = detector_->detectionForAnswer(response.requestIdentifier);
    const auto todayEvent = [&]() -> std::optional<CalendarEvent> {
        if (eventId.isEmpty()) return std::nullopt;
        return calendar_.event(eventId);
    };
    const DetectedAnswer answer = DetectedAnswer::decide(response.actionIdentifier, detection, todayEvent());
    switch (answer.kind) {
    case DetectedAnswer::Kind::nothing: break;
    case DetectedAnswer::Kind::decline: detector_->decline(*answer.detection); break;
    case DetectedAnswer::Kind::joinMeeting:
        if (joinMeeting) joinMeeting(*answer.event, false);
        break;
    case DetectedAnswer::Kind::recordDetected:
        if (recordDetectedMeeting) recordDetectedMeeting(*answer.detection);
        break;
    case DetectedAnswer::Kind::listen:
        if (listenToEvent) listenToEvent(answer.event);
        break;
    }
}

DetectedAnswer DetectedAnswer::decide(const QString& action, const std::optional<MeetingDetector::Detected>& detection,
                                     const std::optional<CalendarEvent>& todayEvent) {
    DetectedAnswer answer;
    if (action == QLatin1String("not_this")) {
        if (!detection) return answer;
        answer.kind = Kind::decline;
        answer.detection = detection;
    } else if (action == QLatin1String("send_notetaker")) {
        answer.event = detection && detection->event ? detection->event : todayEvent;
        if (answer.event) answer.kind = Kind::joinMeeting;
    } else if (detection) {
        // Any other action, "listen" and a click on the notification included.
        answer.kind = Kind::recordDetected;
        answer.detection = detection;
    } else {
        answer.kind = Kind::listen;
        answer.event = todayEvent;
    }
    return answer;
}

} // namespace pemmo
