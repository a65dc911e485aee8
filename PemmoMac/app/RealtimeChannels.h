#pragma once
// The user-chat channel of the application and the local notifications that follow from it. The
// calendar push and session channels live with the calendar (CalendarBinding) and follow the
// sign-in state there; this class holds the user-chat socket and client, the alert preferences,
// the poster on the detector's notification connection and the ambient notifier.
//
// Signed in, the chat client is started once (a republished signed-in state does not restart
// it); signed out, it is stopped and the notifier forgets what it posted. A chat channel that
// loses its authorization signs the user out (the application's realtime events handle every
// chat event, the notifier's share included).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace pemmo {

class AlertPrefs;
class AmbientNotifier;
class AppState;
class RealtimeSocket;
class SystemNotificationPoster;
class UserChatClient;
class UserChatEvent;

class RealtimeChannels final : public QObject {
    Q_OBJECT

public:
    explicit RealtimeChannels(AppState& app, QObject* parent = nullptr);
    ~RealtimeChannels() override;

    UserChatClient& userChat() { return *userChat_; }
    RealtimeSocket& userChatSocket() { return *socket_; }
    AlertPrefs& alertPrefs() { return *prefs_; }
    AmbientNotifier& notifier() { return *notifier_; }
    SystemNotificationPoster& poster() { return *poster_; }

    // Busy (a live capture, a Meet, a call): installed by whoever owns those; false until then.
    std::function<bool()> isBusy;

    void connect();
    void disconnect();

    // "Pemmo signed out" with the reason, whatever the alert preferences say.
    void postSignedOutNotification(const QString& reason);

Q_SIGNALS:
    // Every chat event, the loss of authorization included, after it has been handled.
    void userChatEvent(const UserChatEvent& event);

private:
    void handleUserChatEvent(const UserChatEvent& event);

    AppState& app_;
    std::unique_ptr<RealtimeSocket> socket_;
    std::unique_ptr<UserChatClient> userChat_;
    std::unique_ptr<AlertPrefs> ownPrefs_;
    AlertPrefs* prefs_ = nullptr;
    std::unique_ptr<SystemNotificationPoster> poster_;
    std::unique_ptr<AmbientNotifier> notifier_;
};

} // namespace pemmo
