#pragma once
// Every way the application opens one of its windows or a workspace page, starts or joins the
// capture of a meeting, answers a Meet invitation or an inbox notification, or handles a URL runs
// through one operation here. Each decides what the callers never repeat: which transient surfaces
// close first (the popover and the assistant bar), whether a recording, call or Meet in progress
// forbids the request (the request then brings that activity forward instead of failing with a
// message), and which window is created on first use.
//
// The workspace window, the phone, the Meet window, the meeting panel, the assistant bar and the
// inbox do not exist yet: their state reads neutral (call state "idle", no Meet) and their
// openings are the hooks below, which log. The workspace hook opens the destination's address in
// the browser. Main thread only.
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "workspace/CockpitDestination.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/CalendarEvent.h"
#include "records/MeetingLink.h"
#include "platform/audio/AppIdentity.h"
#include "phone/PhoneNumbers.h"
#include "settings/SettingsContext.h"

namespace pemmo {

class AppState;
class SettingsWindow;

class AppRouting final : public QObject {
    Q_OBJECT

public:
    using Phase = RecordingCoordinator::Phase;
    using Context = QMap<QString, QVariant>;

    explicit AppRouting(AppState& app, QObject* parent = nullptr);
    ~AppRouting() override;

    // ---- What counts as busy.
    // live, or preparing, waiting, connecting, stopping or finalizing.
    static bool isRecording(Phase::Kind phase);
    // "incoming", "preparing", "connecting", "ringing", "in_call".
    static bool isBusyCallState(const QString& state);
    // The bundle identifiers tried for a platform's running meeting application, in order; with no
    // platform Zoom, Teams and Webex are all tried.
    static QStringList meetingAppIdentifiers(std::optional<MeetingLink::Platform> platform);

    // ---- Published state (changed() after a change).
    // Grows by one at every capture set-up request, so a repeated request is seen.
    int captureSetupTick() const { return captureSetupTick_; }
    const QString& settingsSection() const { return settingsSection_; }
    bool inMeet() const { return nativeMeet_ || cockpitMeet_; }
    bool nativeMeet() const { return nativeMeet_; }
    bool cockpitMeet() const { return cockpitMeet_; }
    void setNativeMeet(bool on);
    void setCockpitMeet(bool on);
    // A dial was requested here and the phone has not reported a call state yet.
    bool phonePending() const { return phonePending_; }
    void setPhonePending(bool pending);
    // The phone's call state ("idle" until the phone exists).
    QString callState() const;
    bool onCall() const { return isBusyCallState(callState()); }
    // The recording coordinator's phase is live or busy.
    bool recording() const;
    // The capture method of the current recording.
    CaptureMethod captureMethod() const;
    // A capture on this computer (not the notetaker) is live, preparing or connecting.
    bool capturingHere() const;
    // Refused while in a Meet, on a call or with a dial pending.
    bool captureGateOpen() const;
    // A link that arrived while signed out; handled again after sign-in.
    std::optional<QUrl> pendingLink() const;

    // Selecting a tab in the settings window.
    void setSettingsSection(const QString& section);
    // What the settings window is handed of the application.
    SettingsContext settingsContext();
    // The settings window once opened.
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }

    // ---- The operations.
    void openSettings(const std::optional<QString>& section = std::nullopt);
    void openMainWindow();
    // A link of an answer's card in the meeting panel: a page of the web application opens as its
    // deep link, an http(s) address in the browser, anything else nowhere.
    void openPanelLink(const QString& link);
    void openPhone(const std::optional<QString>& number = std::nullopt, const std::optional<QString>& name = std::nullopt,
                   const Context& context = {});
    void openMeet();
    void openPage(const QString& path, const QMap<QString, QString>& query = {});
    void openMeeting(const std::optional<QString>& eventId, const std::optional<QString>& section = std::nullopt,
                     std::optional<qint64> at = std::nullopt);
    void showMeetingPanel();
    void joinMeeting(const CalendarEvent& event, bool openLink);
    void recordDetectedMeeting(const MeetingDetector::Detected& detected);
    void listenToEvent(const std::optional<CalendarEvent>& event);
    void joinAndListen(const CalendarEvent& event);
    void markNotificationRead(const QString& id);
    void openNotification(const QString& id, const QString& url);
    void declineHuddle(const QString& conversationId);
    void joinHuddle(const QString& conversationId);
    void checkForUpdates();
    void handleURL(const QUrl& url);
    // The phone window with `number` in the dial pad's draft (as it is when empty); no call is
    // placed and no busy gate applies.
    void openDialer(const QString& number, const std::optional<QString>& name = std::nullopt, const Context& context = {});

    // ---- Shared steps.
    // Drops the popover's pending after-close action, then closes it.
    void closePopover();
    // Dismisses the assistant bar (creating it when it did not exist yet).
    void dismissBar(bool animated);
    // Asks the popover to show the capture set-up, and shows it.
    void requestCaptureSetup();
    // Brings forward whatever keeps the user busy.
    void revealBusy();

    // ---- Where the routing reaches windows and engines that come later; each defaults to a log
    // line, the workspace window to the browser. Tests replace them.
    struct Hooks {
        // Shows the workspace window at a destination (loads it unless already loaded).
        std::function<void(const CockpitDestination&)> showWorkspace;
        // Whether the workspace window exists, its page finished loading and shows no load error.
        std::function<bool()> workspaceHealthy;
        // Brings the workspace window forward as it is.
        std::function<void()> presentWorkspace;
        // The destination of the user's last workspace path, when one is stored.
        std::function<std::optional<CockpitDestination>()> restoredPath;
        std::function<void(bool animated)> dismissBar;
        std::function<void()> revealBusy;
        // Whether the companion has a current activity, and the panel's presentation for it.
        std::function<bool()> hasActivity;
        std::function<void()> presentMeetingPanel;
        // Loads the phone engine, creates its window on first use and shows it.
        std::function<void()> showPhone;
        std::function<void(const QString& number, const std::optional<QString>& name, const Context& context)> dial;
        std::function<void(const QString& number, const std::optional<QString>& name, const Context& context)> openDialer;
        std::function<void()> pushActivity;
        std::function<void()> showMeet;
        std::function<void(const QString& conversationId, bool invited)> joinHuddle;
        std::function<void()> dismissMeetRing;
        std::function<void(const QString& id)> markNotificationRead;
        std::function<void(const QString& id, const QString& url)> openNotification;
        // The companion-link dispatch for a "pemmo:" link with a session.
        std::function<void(const QUrl& url)> openLink;
        // A user-initiated update check; false when no update controller is there.
        std::function<bool()> checkForUpdates;
        std::function<void(const QUrl& url)> openInBrowser;
        // The phone's call state.
        std::function<QString()> callState;
        // The coordinator's capture method; unset in the application, where the coordinator's own
        // method() is read (tests stand in for a recording this way).
        std::function<CaptureMethod()> captureMethod;
        // The coordinator's starts (tests watch what the routing asks for).
        std::function<void(const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>& app)> startRecording;
        std::function<void(const CalendarEvent& event)> startNotetaker;
        // The first running application with this bundle identifier.
        std::function<std::optional<RunningApplication>(const QString& bundleIdentifier)> runningApplication;
        // Shows the assistant bar on its Pulse view and loads this work item.
        std::function<void(const QString& workID)> openPulseWork;
    };
    Hooks hooks;

Q_SIGNALS:
    void changed();

private:
    // Whether the chat holds an invitation to this huddle.
    bool hasInvite(const QString& conversationId) const;
    // Capture on this computer behind the gate and the permissions, with the application given
    // or the running one of the platform.
    void captureHere(const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>& app,
                     std::optional<MeetingLink::Platform> platform);
    std::optional<RunningApplication> runningMeetingApp(std::optional<MeetingLink::Platform> platform) const;
    void keepPendingLink(const QUrl& url);
    void installDefaultHooks();

    AppState& app_;
    int captureSetupTick_ = 0;
    QString settingsSection_ = QStringLiteral("general");
    bool nativeMeet_ = false;
    bool cockpitMeet_ = false;
    bool phonePending_ = false;
    std::unique_ptr<SettingsWindow> settingsWindow_;
};

} // namespace pemmo
