#pragma once
// The hooks between the application's services, installed once when the application state is
// built: the sign-in state drives the account binding, the REST client's workspace-change answer
// reloads the profile, a session the service revoked signs out, and a one-second tick plus every
// change of the merged services re-derives the current companion activity.
#include <QObject>
#include <QTimer>
#include <optional>

#include "foundation/AuthService.h"
#include "foundation/PulseState.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"

namespace pemmo {

class AppState;

class AppWiring final : public QObject {
    Q_OBJECT

public:
    explicit AppWiring(AppState& app, QObject* parent = nullptr);

    void wireServices();
    void wireChannels();
    // The activity callbacks, the recorder's start test, the one-second tick and the change merge.
    void wireActivity();
    // The workspace-change hooks: each signal starts one profile reload of its own.
    void wireWorkspaceChange();
    // The realtime events' receivers, the recorder's phases and changes, the unread counts and the
    // meeting detector's wrapped test.
    void wireIndicators();
    // The day service's hooks: the chime (not while a recording is live), its sound, the focus
    // and recap events, the notice poster and the change merge.
    void wireDay();
    // Realtime feed updates to the Pulse service; each change of its state to the status item.
    void wirePulse();
    // The meeting panel's ways out: the workspace pages it opens.
    HUDController::Actions meetingPanelActions();
    // Presenting the panel from the shell, and its preparation for a new recording.
    void wireMeetingPanel();

    // When the activity tick fires next, from its last start (tests read it).
    int activityTickInterval() const { return tick_.interval(); }

    // Hands the sign-in state to the binding when it differs from the last one handed over.
    // Called on every change of the sign-in service once the launch has finished.
    void deliverAuthState();

private:
    AppState& app_;
    QTimer tick_;
    std::optional<AuthState> delivered_;
    std::optional<RecordingCoordinator::Phase> phaseSeen_;
    std::optional<qint64> chatUnreadSeen_;
    std::optional<PulseState> pulseStateSeen_;
};

} // namespace pemmo
