#pragma once
// What the application shows of the user's state outside its windows: the "activity" message that
// tells hosted pages whether the user records, is in a Meet or on the phone (and the presence
// controller's Meet and phone reasons with it), the status item's attention tint, news dot and
// unread count, and the launcher tile's badge. It also answers the ambient notifier's question
// whether the user is busy, and reacts to every recording phase (heartbeat, first success).
//
// The Meet, the call and a pending dial are the routing's. The workspace windows, the phone page,
// the meeting panel and the inbox count are reached through the functions below, set where those
// exist; until then the count reads 0 and a message for them is only logged.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/StatusItemController.h"
#include "foundation/JSONValue.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "foundation/PulseState.h"

namespace pemmo {

class AppState;

class StatusIndicators final : public QObject {
    Q_OBJECT

public:
    explicit StatusIndicators(AppState& app, QObject* parent = nullptr);
    ~StatusIndicators() override;

    // Unread inbox items of the workspace companion.
    std::function<qint64()> companionUnread;

    // ---- Where the activity goes.
    std::function<void(const JSONValue& message)> postToWorkspaceWindows;
    std::function<void(const JSONValue& message)> postToPhoneEngine;
    // A capture is preparing: the meeting panel gets ready for a new meeting.
    std::function<void()> prepareMeetingPanel;

    // {"type": "activity", "recording", "meet", "phone"}.
    static JSONValue activityMessage(bool recording, bool meet, bool phone);
    // An active call the user has taken part in: ringing in does not count.
    bool onCall() const;

    // Every published recording phase, in order.
    void recorderPhaseChanged(const RecordingCoordinator::Phase& phase);
    void pushActivity();
    // The tint: a battle card or host prompt showing, or the Pulse feed needing attention.
    void updateAttention();
    void pulseStateChanged(PulseState state);
    // Companion unread plus `chatUnread` on the status item and the launcher tile.
    void updateUnreadBadge(qint64 chatUnread);

    // The ambient notifier's busy test: a live capture, a Meet, or a call other than ringing in.
    bool ambientBusy() const;

private:
    AppState& app_;
    PulseState pulseState_ = PulseState::quiet;
};

} // namespace pemmo
