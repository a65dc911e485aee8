#pragma once
// Decides which news becomes a local notification: inbox items, Meet invitations and reminders
// from the chat channel, and incoming calls. It applies the alert preferences, stays silent under
// do-not-disturb and (for all but inbox items with quiet-while-recording off) while the user is
// busy, posts each item at most once per signed-in period, and withdraws what the service reports
// gone. Nothing is deferred: what cannot be posted when it arrives is dropped, and not remembered.
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

class AlertPrefs;
class NotificationPoster;
class UserChatEvent;
struct HuddleInvite;

class AmbientNotifier {
public:
    AmbientNotifier(NotificationPoster& poster, AlertPrefs& prefs);

    // Busy: a capture is live, the user is in a Meet or on a call. Quiet: do-not-disturb.
    std::function<bool()> isRecording = [] { return false; };
    std::function<bool()> isQuiet = [] { return false; };

    // Every chat event but the loss of authorization.
    void handle(const UserChatEvent& event);
    void postIncomingCall(const QString& callId, const std::optional<QString>& name,
                          const std::optional<QString>& number);

    void postInbox(const JSONValue& payload);
    void postHuddle(const HuddleInvite& invite);
    void postReminder(const JSONValue& payload);

    bool shouldPost(const JSONValue& payload) const;
    static bool isImportant(const JSONValue& payload);

    // Forgets what was posted (at sign-out and account change).
    void clearSeen() { seen_.clear(); }
    const QSet<QString>& seen() const { return seen_; }

private:
    // Level off, do-not-disturb or busy.
    bool heldBack() const;
    // Records `key`; false when it was already recorded.
    bool markSeen(const QString& key);

    NotificationPoster& poster_;
    AlertPrefs& prefs_;
    QSet<QString> seen_;
};

} // namespace pemmo
