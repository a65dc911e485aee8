#pragma once
// The application's one long-lived owner. It creates the long-lived services in a fixed order,
// hands each the collaborators it needs, and leaves the rest to the classes that own each concern:
//   wiring()      which hook is installed on which service (AppWiring),
//   binding()     keeping every service bound to the signed-in user and workspace (AccountBinding),
//   permissions() the microphone, screen-recording and notification permissions,
//   activity()    the one current companion activity.
// The status item is created by the launch (AppDelegate) and stored here with setStatusItem().
//
// Launch: the stored session is read from the keyring asynchronously, and until it has been read
// the sign-in service reads as signed out. So nothing decides on the signed-in state before the
// launch has finished: isLaunched() is false until the restore has completed, whenLaunched()
// completes then, and launched() is emitted once. URLs that arrive before it are held and
// handled, in order, right after it.
//
// Ending: the launch and whoever awaits whenLaunched() wait under a token this state owns.
// cancelPendingWaits() cancels it; the waits then fail as Cancelled, resumed by posted calls, so
// the owner delivers those while this state is whole (main, once its event loop has ended) and
// then destroys it. The destructor cancels first as well, for owners that destroy the state while
// an event loop still runs; a wait resumed after the destruction touches nothing of it. Resuming
// them inline during the destruction would run the launch inside a half-destroyed state.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/Environment.h"
#include "platform/Async.h"

namespace pemmo {

class AccountBinding;
class AppRouting;
class AppWiring;
class ApplicationEvents;
class CommandBarActions;
class DeepLinks;
class RecordRoutes;
class RefreshPasses;
class AuthService;
class CalendarBinding;
class CalendarService;
class CaptureEngine;
class CommandPalette;
class Clock;
class Heartbeat;
class PageCommands;
class PhoneController;
class MeetController;
class MeetWiring;
class PhoneWiring;
class PresenceController;
class PulseService;
class RealtimeEvents;
class StatusIndicators;
class CockpitWindowController;
class CompanionActivity;
class CompanionLinks;
class CompanionActivityStore;
class CompanionControl;
class DayService;
class GlanceService;
class LanguageService;
class MeetingCompanion;
class HUDController;
class HUDViewModel;
class MeetingDetection;
class OruCallMonitor;
class OruTextSettings;
class OruWhisperSession;
class PushToTalkMonitor;
class QuickCompanion;
class Permissions;
class QuitGate;
class RealtimeChannels;
class RealtimeSocket;
class RecordingCoordinator;
class SecureStore;
class ShellControls;
class StatusItemController;
class TaskService;
class ThemeStore;
class UserDefaults;
class WebSessionHost;
class WorkspaceCompanion;
class WorkspaceWiring;

class AppState final : public QObject {
    Q_OBJECT

public:
    AppState(UserDefaults& defaults, SecureStore& store, QObject* parent = nullptr);
    // On a given environment (tests point it at a development service) and defaults.
    AppState(Environment environment, SecureStore& store, UserDefaults& defaults, Clock& clock,
             QObject* parent = nullptr);
    AppState(Environment environment, SecureStore& store, QObject* parent = nullptr);
    ~AppState() override;

    // Whether the stored session has been restored (see above).
    bool isLaunched() const { return launched_; }
    // Completes when the launch has finished (at once afterwards); fails with Cancelled once
    // cancelPendingWaits() has run or the state is being destroyed.
    QCoro::Task<void> whenLaunched();
    // Cancels the launch's waits and those on whenLaunched() (see above); the caller then
    // delivers posted calls before destroying the state.
    void cancelPendingWaits();

    const Environment& environment() const { return environment_; }
    UserDefaults& defaults() { return defaults_; }
    Clock& clock() { return clock_; }
    AuthService& auth() { return *auth_; }
    LanguageService& languages() { return *languages_; }
    Permissions& permissions() { return *permissions_; }
    // Today's meetings and the recording policy, with the calendar and session push channels.
    CalendarBinding& calendarBinding() { return *calendar_; }
    CalendarService& calendar();
    // The meeting detector with its notifications, polling while signed in.
    MeetingDetection& meetingDetection() { return *detection_; }
    // The user-chat channel, the alert preferences and the local notifications it leads to.
    RealtimeChannels& realtime() { return *realtime_; }
    CompanionActivityStore& activity() { return *activity_; }
    // The user's tasks: bound by the account binding, polled once the status popover has opened.
    TaskService& tasks() { return *tasks_; }
    ThemeStore& theme() { return theme_; }
    AppWiring& wiring() { return *wiring_; }
    AccountBinding& binding() { return *binding_; }
    // The global shortcuts, the menus, the taskbar presence, the appearance and the update check.
    ShellControls& controls() { return *controls_; }
    // The one web session every hosted page shares (its engine starts with the first page).
    WebSessionHost& webSession() { return *webSession_; }
    // The primary workspace window (built at its first show) and what ties it to the application.
    CockpitWindowController& workspaceWindow() { return *workspace_; }
    CockpitWindowController* workspaceWindowIfBuilt() const { return workspace_.get(); }
    WorkspaceWiring& workspaceWiring() { return *workspaceWiring_; }
    // The phone: its controller with the hosted engine (loaded on first use), on the web session.
    PhoneController& dialer() { return *dialer_; }
    // Null while the state is still being built (the menus ask early).
    PhoneController* dialerIfBuilt() const { return dialer_.get(); }
    // Meet: the controller with the stage engine (loaded on first use), window and ring panel.
    MeetController& meet() { return *meet_; }
    // The heartbeat and the presence loop; the status indicators and activity message; the
    // receiver of realtime events; automatic do-not-disturb.
    Heartbeat& heartbeat() { return *heartbeat_; }
    StatusIndicators& indicators() { return *indicators_; }
    RealtimeEvents& realtimeEvents() { return *realtimeEvents_; }
    // The user's day (actions, outreach count, recap, focus) and the glance (quota, deals, work
    // queue), bound to the signed-in account by the binding.
    DayService& day() { return *day_; }
    GlanceService& glance() { return *glance_; }
    PresenceController* presence() const { return presence_.get(); }
    // The assistant's feed and work queue, on the sign-in client.
    PulseService& pulse() { return *pulse_; }

    // The status item, once the launch has created it.
    StatusItemController* statusItem() const;
    void setStatusItem(StatusItemController* item);

    // The signed-in user's current workspace (also the REST client's); absent when signed out.
    const std::optional<QString>& currentWorkspace() const;

    // A capture was asked for while permissions were missing; the popover shows the set-up.
    bool captureSetupRequested() const { return captureSetupRequested_; }
    void setCaptureSetupRequested(bool requested);

    // ---- The companion: the model behind its surfaces between meetings (bound to the signed-in
    // account by the binding), and the current activity with what its card's controls run.
    WorkspaceCompanion& workspaceCompanion() { return *workspaceCompanion_; }
    CompanionControl& companionControl() { return *companionControl_; }
    // Derives the current companion activity and hands it to the store.
    void refreshActivity();
    void openActivity(const CompanionActivity& activity);
    void joinActivity(const CompanionActivity& activity);
    // Records the work item as the companion's, then opens it.
    void openPulseWork(const QString& workID);
    const std::optional<QString>& companionWorkID() const;

    // A realtime channel ("/ws/user-chat", "/ws/calendar", "/ws/session") on the current
    // environment, reading the token of the sign-in service's session and refreshing through it.
    // Both callbacks hold the sign-in service weakly.
    std::unique_ptr<RealtimeSocket> makeSocket(const QString& path);

    // ---- Routing, outside events, quitting (each in a class of its own).
    // Every window, page, capture request and link.
    AppRouting& routing() { return *routing_; }
    // URLs, notification answers, sleep and wake.
    ApplicationEvents& events() { return *events_; }
    // The quit gate and the sign-out confirmation.
    QuitGate& quitGate() { return *quitGate_; }
    // What hosted pages ask of the application, and the call state they are told.
    PageCommands& pageCommands() { return *pageCommands_; }
    // "pemmo:" links: the account check, call hand-offs, and the question before a link starts
    // a capture or a call.
    CompanionLinks& companionLinks() { return *companionLinks_; }
    // Links into the web application, event actions and inbox read marks.
    DeepLinks& deepLinks() { return *deepLinks_; }
    // What Return and a chosen row of the command bar do.
    CommandBarActions& commandBarActions() { return *commandBarActions_; }
    // The assistant, the task list and the service's records, wherever each lives.
    RecordRoutes& recordRoutes() { return *recordRoutes_; }
    // The data refreshes when the popover opens and when a page changed data.
    RefreshPasses& refreshPasses() { return *refreshPasses_; }

    // A URL event, handed to the routing. Before the launch has finished the URL is held and
    // handled right after it.
    void handleURL(const QUrl& url);
    // Opens a page of the web application (`path` under its base) in the browser.
    void openWebApp(const QString& path = QStringLiteral("/"));
    // "Check for Updates…" (the menus and the status item).
    void checkForUpdates();
    // A second launch without arguments.
    void reopen();
    // A desktop-entry action handed over by a second launch ("open-window", "ask-oru", "settings").
    void runMenuCommand(const QString& name);
    // Every quit command: asks first while something runs, and ends the event loop once the
    // recording is saved; the caller of exec() finishes the session writes.
    void quit();

    // The one meeting recording; its spools are kept for the next launch at quit.
    RecordingCoordinator& recording() { return *recording_; }
    // The meeting's brief, debrief, next steps, call analysis and assistant conversation.
    MeetingCompanion& meetingCompanion() { return *companion_; }
    // The meeting panel's model: the live meeting's cues, dismissals, status line and caption.
    HUDViewModel& meetingPanel();
    // The meeting panel's window and its controller: shows it for the current activity.
    HUDController& meetingPanelController() { return *hud_; }
    // The push-to-talk key and the private spoken question it drives during a live recording.
    PushToTalkMonitor& pushToTalk() { return *pushToTalk_; }
    OruWhisperSession& whisperSession() { return *whisperSession_; }
    // The command bar's one palette: typed lines into rows, records, channels and companies; its
    // transcript search is the live recording's.
    CommandPalette& palette() { return *palette_; }
    // A telephone call with Oru as the user-chat channel reports it (the capsule's hosts read
    // it), and the user's settings for texting with Oru; both bound to the signed-in account.
    OruCallMonitor& oruCall() { return *oruCall_; }
    OruTextSettings& oruText() { return *oruText_; }
    // The command bar's controller: made on first use (wired to the sign-in, the status item and
    // the meeting panel's dock, and wrapping the assistant shortcut) and kept for the run.
    QuickCompanion& quickCompanion();
    void prepareForTermination();

    // Sign-out triggers. The user's sign-out asks first while a recording, call or Meet runs.
    void confirmSignOut();

Q_SIGNALS:
    void changed();
    // Once, when the launch has finished.
    void launched();

private:
    QCoro::Task<void> launch();

    Environment environment_;
    UserDefaults& defaults_;
    Clock& clock_;
    ThemeStore& theme_;
    std::unique_ptr<Permissions> permissions_;
    std::unique_ptr<CompanionActivityStore> activity_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<LanguageService> languages_;
    std::unique_ptr<CalendarBinding> calendar_;
    std::unique_ptr<MeetingDetection> detection_;
    std::unique_ptr<RealtimeChannels> realtime_;
    std::unique_ptr<AccountBinding> binding_;
    std::unique_ptr<TaskService> tasks_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::unique_ptr<StatusIndicators> indicators_;
    std::unique_ptr<RealtimeEvents> realtimeEvents_;
    std::unique_ptr<DayService> day_;
    std::unique_ptr<GlanceService> glance_;
    std::unique_ptr<PresenceController> presence_;
    std::unique_ptr<PulseService> pulse_;
    std::unique_ptr<WorkspaceCompanion> workspaceCompanion_;
    std::unique_ptr<CompanionControl> companionControl_;
    std::unique_ptr<AppWiring> wiring_;
    std::unique_ptr<AppRouting> routing_;
    std::unique_ptr<ApplicationEvents> events_;
    std::unique_ptr<QuitGate> quitGate_;
    std::unique_ptr<DeepLinks> deepLinks_;
    std::unique_ptr<CommandBarActions> commandBarActions_;
    std::unique_ptr<RecordRoutes> recordRoutes_;
    std::unique_ptr<RefreshPasses> refreshPasses_;
    std::unique_ptr<ShellControls> controls_;
    std::unique_ptr<WebSessionHost> webSession_; // follows the controls' appearance preferences
    std::unique_ptr<CockpitWindowController> workspace_; // its views are the session's
    std::unique_ptr<WorkspaceWiring> workspaceWiring_;
    std::unique_ptr<PhoneController> dialer_;    // its hidden page is one of the session's views
    std::unique_ptr<PhoneWiring> phoneWiring_;
    std::unique_ptr<MeetController> meet_; // after the user-chat client and the web session
    std::unique_ptr<MeetWiring> meetWiring_;
    std::unique_ptr<PageCommands> pageCommands_;
    std::unique_ptr<CompanionLinks> companionLinks_;
    QPointer<StatusItemController> statusItem_;
    bool captureSetupRequested_ = false;
    std::unique_ptr<CaptureEngine> captureEngine_; // outlives the coordinator that drives it
    std::unique_ptr<RecordingCoordinator> recording_;
    std::unique_ptr<MeetingCompanion> companion_;
    std::unique_ptr<OruWhisperSession> whisperSession_; // goes before the coordinator and the companion
    std::unique_ptr<PushToTalkMonitor> pushToTalk_;     // calls the session: goes first
    std::unique_ptr<CommandPalette> palette_;    // searches the coordinator's transcript
    std::unique_ptr<OruCallMonitor> oruCall_;    // read by the meeting panel: outlives it
    std::unique_ptr<OruTextSettings> oruText_;
    // Made last; reads the coordinator, the companions, the languages and the activity store.
    std::unique_ptr<HUDController> hud_;
    std::unique_ptr<QuickCompanion> quickCompanion_; // reads the companion and the palette: goes first
    bool launched_ = false;
    std::shared_ptr<AsyncEvent> launchedEvent_;
    CancellationToken lifetime_; // the launch's waits; cancelled before anything is destroyed
    QList<QUrl> heldURLs_;
};

} // namespace pemmo
