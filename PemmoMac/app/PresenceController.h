#pragma once
// Automatic do-not-disturb: while the user is busy (a capture is live, a Meet, a phone call, a
// focus session) the team-chat status becomes do-not-disturb until the latest end of those
// reasons, and when the last reason ends the status the user had before is put back.
//
// It leaves a user already in do-not-disturb alone (and restores nothing afterwards), and steps
// back for the rest of the busy period when the status stops showing the do-not-disturb it set
// (changed by hand, from another device, or expired at the service). Switched by the alert
// preferences' automatic do-not-disturb. Main thread only; a burst of reason changes ends in one
// pass, and so in one status change.
#include <QDateTime>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

#include "notify/UserChatMessages.h"

namespace pemmo {

class AlertPrefs;
class Clock;
class RecordingCoordinator;
class UserChatClient;

class PresenceController final : public QObject {
    Q_OBJECT

public:
    // A reason reported without an end counts for this long from when it was added.
    static constexpr std::chrono::seconds defaultDuration{7200};
    static inline const QString recordingReason = QStringLiteral("recording");
    static inline const QString meetReason = QStringLiteral("meet");
    static inline const QString phoneReason = QStringLiteral("phone");
    static inline const QString focusReason = QStringLiteral("focus");

    // With a recording coordinator, its phase drives the "recording" reason (live or not).
    PresenceController(UserChatClient& chat, RecordingCoordinator* recorder, AlertPrefs& prefs, Clock& clock,
                       QObject* parent = nullptr);
    ~PresenceController() override;

    // Adds (active) or removes a busy reason; `until` absent means two hours from now. Schedules
    // one pass when something changed.
    void setReason(const QString& reason, bool active, std::optional<QDateTime> until = std::nullopt);
    // Forgets the reasons and the saved status without touching the chat status (account change,
    // sign-out).
    void reset();

    // ---- What it holds now (for the status views and tests).
    const QMap<QString, QDateTime>& reasons() const { return reasons_; }
    const std::optional<ChatStatus>& restoreTo() const { return restoreTo_; }
    const std::optional<QDateTime>& managedUntil() const { return managedUntil_; }
    bool manualOverride() const { return manualOverride_; }

private:
    void apply(quint64 expected);
    void changeStatus(const QString& presence, std::optional<QDateTime> dndUntil);

    UserChatClient& chat_;
    AlertPrefs& prefs_;
    Clock& clock_;
    QMetaObject::Connection phaseSubscription_;
    std::optional<ChatStatus> restoreTo_;
    QMap<QString, QDateTime> reasons_;
    std::optional<QDateTime> managedUntil_;
    // Only the pass scheduled last does anything.
    quint64 revision_ = 0;
    bool manualOverride_ = false;
};

} // namespace pemmo
