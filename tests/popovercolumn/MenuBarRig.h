#pragma once
// Every service the popover's context holds, real and signed in against a development service on a
// manual clock (the meeting panel's rig supplies the recording coordinator, meeting companion and
// panel controller), with the application state's side played by the rig: its set-up flags are
// fields, and every operation the popover runs is recorded as one line in `calls`.
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

#include "../meetings/DetectorTestSupport.h"
#include "../notify/NotifyTestSupport.h"
#include "popover/MenuBarContext.h"
#include "panel/HUDControllerRig.h"
#include "shell/Permissions.h"

namespace pemmo {
class CompanionShortcut;
class DayService;
class GlanceService;
class GlobalHotKeys;
class OruCallMonitor;
class PulseService;
class TaskService;
class UserChatClient;
class WorkspaceCompanion;
} // namespace pemmo

namespace pemmo::test::popovercolumn {

// Stands in for the application state's change notification.
class StateSource final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class MenuBarRig {
public:
    MenuBarRig();
    ~MenuBarRig();

    // An event of today on the service: `startMinutes` from the clock's now, 30 minutes long.
    static QJsonObject event(const QString& id, const QString& title, int startMinutes, bool withLink = true);
    // Puts these events on the service and waits until the calendar has loaded them.
    bool showEvents(const QList<QJsonObject>& events);
    // Publishes the three permissions.
    void setPermissions(Permissions::Status microphone, Permissions::Status screen, Permissions::Status notifications);
    void setCaptureReady(bool ready);
    // A Zoom meeting running (matched to the calendar's events by the detector), or none.
    void detectZoom(bool running);
    void setSetupRequested(bool requested);
    // Puts a finished meeting in the recent history.
    void addRecent(const QString& id, const QString& eventId, bool saved);

    ManualClock& clock() { return hud.lives.clock; }
    UserDefaults& defaults() { return *hud.lives.defaults; }
    RecordingCoordinator& recorder() { return hud.lives.coordinator(); }
    QString userId() const { return hud.lives.harness->userId(); }

    HUDControllerRig hud;
    ScriptedMachine machine;
    ScriptedTransport transport;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<MeetingDetector> detector;
    std::unique_ptr<TaskService> tasks;
    std::unique_ptr<WorkspaceCompanion> workspace;
    std::unique_ptr<DayService> day;
    std::unique_ptr<PulseService> pulse;
    std::unique_ptr<UserChatClient> chat;
    std::unique_ptr<OruCallMonitor> oruCall;
    std::unique_ptr<GlanceService> glance;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    std::unique_ptr<CompanionShortcut> shortcut;

    // The application state's side.
    StateSource state;
    bool setupRequested = false;
    std::optional<QString> firstSuccess;
    QStringList calls;
    std::unique_ptr<MenuBarContext> context;

private:
    Permissions::Status microphone_ = Permissions::Status::Granted;
    Permissions::Status screen_ = Permissions::Status::Granted;
    Permissions::Status notifications_ = Permissions::Status::Granted;
};

} // namespace pemmo::test::popovercolumn
