#include "app/MeetingDetection.h"

#include <QPointer>
#include <QString>
#include <utility>

#include "foundation/AuthService.h"
#include "meetings/CalendarService.h"
#include "meetings/records/MeetingLink.h"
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

MeetingDetection::MeetingDetection(CalendarService&, std::unique_ptr<MeetingDetector> detector,
                                   std::unique_ptr<Notifications> notifications, QObject* parent)
    : QObject(parent), detector_(std::move(detector)),
      notifications_(notifications ? std::move(notifications) : std::make_unique<Notifications>()) {
    wire();
}

MeetingDetection::~MeetingDetection() = default;

void MeetingDetection::wire() {
    // Titles and names never reach the log in clear; the platform and whether an event matched do.
    recordDetectedMeeting = [](const MeetingDetector::Detected& detected) {
        pemmoInfo(logApp) << "capture requested for a detected meeting:"
                          << Public(MeetingLink::rawValue(detected.platform)) << "event" << detected.event.has_value();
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

} // namespace pemmo
