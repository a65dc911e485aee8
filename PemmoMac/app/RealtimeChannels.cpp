#include "app/RealtimeChannels.h"

#include <QPointer>

#include "app/AppState.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeEvents.h"
#include "foundation/AuthService.h"
#include "foundation/RealtimeSocket.h"
#include "notify/AlertPrefs.h"
#include "notify/AmbientNotifier.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatClient.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

namespace pemmo {

RealtimeChannels::RealtimeChannels(AppState& app, QObject* parent)
    : QObject(parent), app_(app), socket_(app.makeSocket(QStringLiteral("/ws/user-chat"))) {
    userChat_ = std::make_unique<UserChatClient>(*socket_, app_.auth().api(), app_.clock());
    // The shared preferences (which the settings edit) on the standard defaults; tests that give
    // the application defaults of their own get preferences of their own on them.
    if (&app_.defaults() == &UserDefaults::standard()) {
        prefs_ = &AlertPrefs::shared();
    } else {
        ownPrefs_ = std::make_unique<AlertPrefs>(app_.defaults());
        prefs_ = ownPrefs_.get();
    }
    Notifications& notifications = app_.meetingDetection().notifications();
    poster_ = std::make_unique<SystemNotificationPoster>(notifications);
    // After the detector's own categories, which this adds to.
    poster_->registerCategories();
    notifier_ = std::make_unique<AmbientNotifier>(*poster_, *prefs_);

    QPointer<RealtimeChannels> self(this);
    notifier_->isRecording = [self] { return self && self->isBusy && self->isBusy(); };
    notifier_->isQuiet = [self] {
        if (!self) return false;
        const ChatStatus& status = self->userChat_->status();
        return status.dndActive || status.presence == QLatin1String("dnd");
    };
    userChat_->onEvent = [self](const UserChatEvent& event) {
        if (self) self->handleUserChatEvent(event);
    };
}

RealtimeChannels::~RealtimeChannels() = default;

void RealtimeChannels::connect() {
    if (!userChat_->isActive()) userChat_->start();
}

void RealtimeChannels::disconnect() {
    userChat_->stop();
    notifier_->clearSeen();
}

void RealtimeChannels::postSignedOutNotification(const QString& reason) {
    const NotificationRequest content = LocalNotificationContent::signedOut(reason);
    poster_->post(content.identifier, content);
}

void RealtimeChannels::handleUserChatEvent(const UserChatEvent& event) {
    app_.realtimeEvents().handleUserChatEvent(event);
    Q_EMIT userChatEvent(event);
}

} // namespace pemmo
