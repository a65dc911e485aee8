#pragma once
// The three permissions capture asks for, as this desktop can tell them: the microphone (the sound
// server lists a real input and lets us in), screen recording (the display server lets us read
// other windows: X11 does; on Wayland the portal does once the person shared a screen or window) and notifications (a notification
// service runs on the session bus). Read on refresh() only — at launch, wake and when the popover
// opens — never watched.
//
// A capture needs the microphone only: the other side of the call comes from the sound server
// (one application's stream, or every output), which asks for no access to the screen. Screen
// recording gates only what reads the meeting window: screen context and meeting video.
//
// The settings pages are the desktop's own (platform/SettingsPages: GNOME and KDE have them); where
// the desktop has none, opening one only logs. There are no saved decisions to clear: a reset only
// relaunches. A relaunch restarts the program itself (no shell) and leaves
// "pemmo.permissions.resumeSetup" behind so that the next run reopens the set-up.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace pemmo {

class AsyncEvent;
class PulseContext;
class UserDefaults;
enum class SettingsPage;

class Permissions final : public QObject {
    Q_OBJECT

public:
    enum class Status { Unknown, Granted, Denied, NotDetermined };

    struct Step {
        QString id;
        QString title;
        QString why;
        QString symbol;
        Status status = Status::Unknown;
        bool operator==(const Step&) const = default;
    };

    static constexpr auto kResumeSetupKey = "pemmo.permissions.resumeSetup";

    explicit Permissions(UserDefaults& defaults, QObject* parent = nullptr);
    ~Permissions() override;

    Status microphone() const { return microphone_; }
    Status screenRecording() const { return screenRecording_; }
    Status notifications() const { return notifications_; }
    // A screen-recording request did not grant access; stays set for the rest of the run.
    bool screenRecordingStuck() const { return screenRecordingStuck_; }
    // What became of the last pick in the desktop's sharing dialog when it granted nothing (the
    // person cancelled it, or the desktop did not share); cleared by the next request.
    const std::optional<QString>& screenPickProblem() const { return screenPickProblem_; }

    // Reads the three statuses. Screen recording is published before it returns; the microphone
    // and notifications as soon as the sound server and the session bus answer.
    void refresh();
    // Completes when the readings started by the last refresh() have been published.
    QCoro::Task<void> whenRefreshed();
    // The microphone is granted: all a capture's audio needs here (screen recording is asked of
    // screen context and meeting video alone).
    bool captureReady() const;
    // "mic", "screen", "notify", with their localized titles and reasons.
    QList<Step> steps() const;

    QCoro::Task<void> requestMicrophone();
    void requestScreenRecording();
    QCoro::Task<void> requestNotifications();

    void openPrivacyPane(const QString& anchor);
    void openNotificationSettings();
    // Both end the running program after arranging its restart.
    void resetScreenRecording();
    void relaunch();

    // ---- Readings and effects, replaceable at wiring time and in tests.
    std::function<QCoro::Task<Status>()> readMicrophone;
    std::function<Status()> readScreenRecording;
    // How a pick in the desktop's sharing dialog went.
    enum class ScreenPick { allowed, cancelled, refused };
    // Where the person grants screen recording by picking what to share (the portal's dialog on
    // Wayland): asks. Absent where the display server grants it.
    std::function<QCoro::Task<ScreenPick>()> pickScreen;
    std::function<QCoro::Task<Status>()> readNotifications;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // The program's own orderly quit.
    std::function<void()> terminate;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> readAsync(quint64 generation);
    QCoro::Task<void> pickScreenFor();
    void setStatus(Status& field, Status value);
    void openPage(SettingsPage page);

    UserDefaults& defaults_;
    Status microphone_ = Status::Unknown;
    Status screenRecording_ = Status::Unknown;
    Status notifications_ = Status::Unknown;
    bool screenRecordingStuck_ = false;
    std::optional<QString> screenPickProblem_;
    quint64 generation_ = 0;
    // Set when the readings of the latest refresh have been published.
    std::shared_ptr<AsyncEvent> refreshed_;
};

// Screen recording as the display session allows it: granted when the X11 window list can be read
// or, on Wayland (no other program's windows can be listed), once a screen or window was shared
// through the portal; not determined otherwise.
Permissions::Status sessionScreenRecordingStatus();
// The microphone as the sound server answers: granted when it lists an input that is not the
// monitor of an output, denied when its socket refuses us, not determined otherwise (no server,
// no input).
QCoro::Task<Permissions::Status> pulseMicrophoneStatus(PulseContext& context);
// Notifications: granted while org.freedesktop.Notifications has an owner on the session bus.
QCoro::Task<Permissions::Status> notificationServiceStatus();

} // namespace pemmo
