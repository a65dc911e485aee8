#include "app/AppState.h"

#include "popover/SignInView.h"

#include "commandbar/QuickCompanionUI.h"
#include "companionviews/CompanionPane.h"
#include "companionviews/CompanionStatus.h"
#include "companionviews/OruDockSurface.h"

#include <QDesktopServices>
#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "app/AccountBinding.h"
#include "app/ApplicationEvents.h"
#include "app/AppRouting.h"
#include "app/AppWiring.h"
#include "app/CommandBarActions.h"
#include "app/DeepLinks.h"
#include "app/RecordRoutes.h"
#include "app/RefreshPasses.h"
#include "app/CompanionControl.h"
#include "workspace/CockpitDestination.h"
#include "voice/OruDictation.h"
#include "app/DockPolicy.h"
#include "app/Heartbeat.h"
#include "app/MainMenu.h"
#include "app/MeetingDetection.h"
#include "shell/HotKeys.h"
#include "shell/Permissions.h"
#include "app/PresenceController.h"
#include "app/QuitGate.h"
#include "app/RealtimeChannels.h"
#include "app/RealtimeEvents.h"
#include "app/ShellControls.h"
#include "app/StatusIndicators.h"
#include "app/StatusItemController.h"
#include "capture/CaptureEngine.h"
#include "palette/CommandPalette.h"
#include "commandbar/QuickCompanion.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionStatus.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "foundation/RealtimeSocket.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDController.h"
#include "panel/HUDViewModel.h"
#include "meetings/CalendarBinding.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "platform/x11/GlobalHotKeys.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WebSessionHost.h"
#include "workspace/CockpitWindowController.h"
#include "app/WorkspaceWiring.h"
#include "app/PhoneWiring.h"
#include "app/PageCommands.h"
#include "app/CompanionLinks.h"
#include "app/PulseWiring.h"
#include "app/MeetWiring.h"
#include "meet/MeetController.h"
#include "voice/OruCallMonitor.h"
#include "voice/OruTextSettings.h"
#include "voice/OruWhisperSession.h"
#include "voice/PushToTalkMonitor.h"
#include "phone/PhoneController.h"

namespace pemmo {

AppState::AppState(UserDefaults& defaults, SecureStore& store, QObject* parent)
    : AppState(Environment::current(defaults), store, defaults, Clock::system(), parent) {}

AppState::AppState(Environment environment, SecureStore& store, QObject* parent)
    : AppState(std::move(environment), store, UserDefaults::standard(), Clock::system(), parent) {}

// The services in the order they depend on each other; each is idle and signed out until the
// binding hears the restored sign-in state.
AppState::AppState(Environment environment, SecureStore& store, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), defaults_(defaults), clock_(clock),
      theme_(ThemeStore::shared()) {
    // Before any service writes a key of its own: whether this is the first run.
    CompanionShortcut::settleFirstRun(defaults_);
    permissions_ = std::make_unique<Permissions>(defaults_);
    activity_ = std::make_unique<CompanionActivityStore>();
    auth_ = std::make_unique<AuthService>(environment_, store, clock_);
    languages_ = std::make_unique<LanguageService>(&auth_->api(), defaults_, clock_);
    calendar_ = std::make_unique<CalendarBinding>(auth_->api(), makeSocket(QStringLiteral("/ws/calendar")),
                                                  makeSocket(QStringLiteral("/ws/session")), clock_);
    // The detector asks at every poll, so a permission given or taken meanwhile counts at once.
    detection_ = std::make_unique<MeetingDetection>(calendar_->calendar(), defaults_, [this] {
        return permissions_->readScreenRecording() == Permissions::Status::Granted;
    });
    // The coordinator's notices go out on the application's one notification connection, so that
    // their answers reach the application's events like every other notification's.
    captureEngine_ = std::make_unique<CaptureEngine>();
    RecordingCoordinator::Options recordingOptions;
    recordingOptions.postNotification = [this](const NotificationRequest& request) { detection_->post(request); };
    recording_ = std::make_unique<RecordingCoordinator>(*auth_, calendar_->calendar(), *captureEngine_, *languages_,
                                                        std::move(recordingOptions));
    companion_ = std::make_unique<MeetingCompanion>(auth_->api(), defaults_, clock_);
    connect(companion_.get(), &MeetingCompanion::changed, this, &AppState::changed);
    // Holding right Alt during a live recording asks Oru privately, about the meeting being
    // recorded: the companion answers for the ear in its own conversation.
    whisperSession_ = std::make_unique<OruWhisperSession>(*recording_, *companion_, auth_->api(), defaults_, clock_);
    whisperSession_->askSpoken = [companion = QPointer<MeetingCompanion>(companion_.get()),
                                  recording = QPointer<RecordingCoordinator>(recording_.get())](
                                     QString question) -> QCoro::Task<std::optional<OruMessage>> {
        if (!companion || !recording) co_return std::nullopt;
        std::optional<OruMessage> reply = co_await companion->askSpoken(std::move(question), *recording);
        co_return reply;
    };
    whisperSession_->spokenLocale = [this] { return QLocale(languages_->preferences().spokenLanguage); };
    pushToTalk_ = std::make_unique<PushToTalkMonitor>(defaults_);
    pushToTalk_->onBegin = [this] { whisperSession_->begin(); };
    pushToTalk_->onEnd = [this] { whisperSession_->end(); };
    whisperSession_->holdKeyHeardEverywhere = [this] { return pushToTalk_->trusted(); };
    whisperSession_->holdKeyTrigger = [this] { return pushToTalk_->assignedTrigger(); };
    connect(pushToTalk_.get(), &PushToTalkMonitor::holdCancelled, whisperSession_.get(), &OruWhisperSession::holdCancelled);
    palette_ = std::make_unique<CommandPalette>(auth_->api(), clock_);
    palette_->transcriptSearch = [recording = QPointer<RecordingCoordinator>(recording_.get())](const QString& query) {
        return recording ? recording->searchTranscript(query, 6) : QList<RecordingCoordinator::TranscriptHit>{};
    };
    // Every way out (menu, session end, signal) passes here: the recording's spools stay for the
    // next launch.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppState::prepareForTermination);
    realtime_ = std::make_unique<RealtimeChannels>(*this);
    binding_ = std::make_unique<AccountBinding>(*this);
    // The account's first created task counts as its first success.
    tasks_ = std::make_unique<TaskService>(auth_->api(), clock_);
    tasks_->onCreated = [this] { binding_->recordFirstSuccess(QStringLiteral("task_created")); };
    heartbeat_ = std::make_unique<Heartbeat>(*this);
    indicators_ = std::make_unique<StatusIndicators>(*this);
    realtimeEvents_ = std::make_unique<RealtimeEvents>(*this);
    // Calls with Oru arrive as user-chat frames; an ended call lingers 4 s.
    oruCall_ = std::make_unique<OruCallMonitor>(clock_);
    oruText_ = std::make_unique<OruTextSettings>(auth_->api());
    realtimeEvents_->handleAssistantCall = [monitor = QPointer<OruCallMonitor>(oruCall_.get())](const JSONValue& frame) {
        if (monitor) monitor->handleFrame(frame);
    };
    day_ = std::make_unique<DayService>(auth_->api(), defaults_, clock_);
    glance_ = std::make_unique<GlanceService>(auth_->api(), clock_);
    // Calendar pushes about the shown prep brief or debrief reload it, forced.
    realtimeEvents_->debriefEventId = [this] { return companion_->debriefEventId(); };
    realtimeEvents_->prepEventId = [this] { return companion_->prepEventId(); };
    realtimeEvents_->reloadDebrief = [this](const QString& eventId) { companion_->loadDebrief(eventId, true); };
    realtimeEvents_->reloadPrep = [this](const QString& eventId) { companion_->loadPrep(eventId, false, true); };
    presence_ = std::make_unique<PresenceController>(realtime_->userChat(), recording_.get(), realtime_->alertPrefs(), clock_);
    pulse_ = std::make_unique<PulseService>(auth_->api(), clock_);
    // The companion on the sign-in client, following the meeting companion and the recorder; the
    // service reporting another workspace reloads the profile, which names the current one.
    workspaceCompanion_ = std::make_unique<WorkspaceCompanion>(auth_->api(), defaults_, clock_);
    workspaceCompanion_->attachMeetingCompanion(companion_.get(), recording_.get());
    workspaceCompanion_->onWorkspaceChanged = [this] { spawn(this, auth_->refreshProfile(), "workspace change"); };
    companionControl_ = std::make_unique<CompanionControl>(*this);
    wiring_ = std::make_unique<AppWiring>(*this);
    // Routing, outside events and quitting: every request to open, capture or quit passes here.
    routing_ = std::make_unique<AppRouting>(*this);
    events_ = std::make_unique<ApplicationEvents>(*this);
    quitGate_ = std::make_unique<QuitGate>(*this);
    deepLinks_ = std::make_unique<DeepLinks>(*this);
    commandBarActions_ = std::make_unique<CommandBarActions>(*this);
    recordRoutes_ = std::make_unique<RecordRoutes>(*this);
    refreshPasses_ = std::make_unique<RefreshPasses>(*this);
    connect(routing_.get(), &AppRouting::changed, this, &AppState::changed);
    connect(quitGate_.get(), &QuitGate::changed, this, &AppState::changed);
    detection_->recordDetectedMeeting = [this](const MeetingDetector::Detected& d) { routing_->recordDetectedMeeting(d); };
    detection_->listenToEvent = [this](const std::optional<CalendarEvent>& e) { routing_->listenToEvent(e); };
    detection_->joinMeeting = [this](const CalendarEvent& e, bool openLink) { routing_->joinMeeting(e, openLink); };
    // Every answer to a notification of this application, whoever posted it.
    detection_->notifications().onResponse = [this](const NotificationResponse& r) { events_->didReceive(r); };
    controls_ = std::make_unique<ShellControls>(*this, GlobalHotKeys::shared());
    // After the sign-in service and the appearance preferences; no engine starts here.
    webSession_ = std::make_unique<WebSessionHost>(*auth_, environment_, controls_->appearance(),
                                                   ReadingPreferences::shared(), ViewEnvironment::application());
    workspace_ = std::make_unique<CockpitWindowController>(*webSession_, defaults_, clock_, &theme_);
    workspaceWiring_ = std::make_unique<WorkspaceWiring>(*this, *workspace_);
    dialer_ = std::make_unique<PhoneController>(*webSession_, *auth_, *languages_, clock_);
    phoneWiring_ = std::make_unique<PhoneWiring>(*this, *dialer_);
    meet_ = std::make_unique<MeetController>(*webSession_, *auth_, *languages_, realtime_->userChat(), defaults_, clock_);
    meetWiring_ = std::make_unique<MeetWiring>(*this, *meet_);
    pageCommands_ = std::make_unique<PageCommands>(*this);
    companionLinks_ = std::make_unique<CompanionLinks>(*this);
    // After the page commands, whose seams it fills.
    workspaceWiring_->wire();
    routing_->hooks.revealBusy = [this] {
        if (pageCommands_) pageCommands_->revealBusy();
    };
    routing_->hooks.openLink = [this](const QUrl& url) {
        if (companionLinks_) companionLinks_->openURL(url);
    };
    companionLinks_->openTasks = [this](const QString& taskId) {
        if (recordRoutes_) recordRoutes_->openTasks(taskId);
    };
    pageCommands_->refreshAfterPageChange = [this]() -> QCoro::Task<void> {
        // Not a coroutine itself: the closure may be replaced while a pass runs.
        if (refreshPasses_) return refreshPasses_->refreshAfterPageChange();
        return []() -> QCoro::Task<void> { co_return; }();
    };

    wiring_->wireServices();
    wiring_->wireChannels();
    wiring_->wireActivity();
    wiring_->wireWorkspaceChange();
    wiring_->wireIndicators();
    wiring_->wireDay();
    wiring_->wirePulse();
    phoneWiring_->wire();
    meetWiring_->wire();
    HUDController::Services panel{*recording_, *companion_, *languages_, *activity_, wiring_->meetingPanelActions()};
    panel.tasks = tasks_.get();
    HUDController::Environment panelEnvironment;
    panelEnvironment.defaults = &defaults_;
    panelEnvironment.clock = &clock_;
    panel.whisper = whisperSession_.get();
    panel.dictation = &workspaceCompanion_->dictation();
    panel.oruCall = oruCall_.get();
    hud_ = std::make_unique<HUDController>(std::move(panel), panelEnvironment);
    wiring_->wireMeetingPanel();

    connect(auth_.get(), &AuthService::changed, this, &AppState::changed);
    connect(calendar_.get(), &CalendarBinding::changed, this, &AppState::changed);
    connect(binding_.get(), &AccountBinding::changed, this, &AppState::changed);
    connect(pulse_.get(), &PulseService::changed, this, &AppState::changed);
    launchedEvent_ = std::make_shared<AsyncEvent>();
    spawn(this, launch(), "launch");
}

AppState::~AppState() {
    // Before any member goes: the waits resume later, from the event loop, and find nothing of
    // this state to run into.
    lifetime_.cancel();
}

void AppState::cancelPendingWaits() {
    lifetime_.cancel();
}

void AppState::prepareForTermination() {
    if (recording_) recording_->prepareForTermination();
}

CalendarService& AppState::calendar() {
    return calendar_->calendar();
}

const std::optional<QString>& AppState::currentWorkspace() const {
    return binding_->currentWorkspaceId();
}

HUDViewModel& AppState::meetingPanel() {
    return hud_->viewModel();
}

QuickCompanion& AppState::quickCompanion() {
    if (quickCompanion_) return *quickCompanion_;
    QuickCompanion::Environment environment;
    environment.defaults = &defaults_;
    environment.clock = &clock_;
    quickCompanion_ = std::make_unique<QuickCompanion>(*workspaceCompanion_, *palette_, environment);
    QuickCompanion& bar = *quickCompanion_;
    QPointer<AppState> self(this);
    bar.isSignedIn = [self] { return self && self->auth().state().isSignedIn(); };
    bar.showPopover = [self] {
        if (self && self->statusItem()) self->statusItem()->showPopover();
    };
    bar.isPopoverShown = [self] { return self && self->statusItem() && self->statusItem()->isPopoverShown(); };
    bar.closePopover = [self] {
        if (self && self->statusItem()) self->statusItem()->closePopover();
    };
    bar.setPopoverAfterClose = [self](std::function<void()> action) {
        if (self && self->statusItem()) self->statusItem()->setAfterClose(std::move(action));
    };
    bar.popoverScreen = [self]() -> QScreen* {
        return self && self->statusItem() ? self->statusItem()->popoverScreen() : nullptr;
    };
    bar.updateCommandDock = [self](const std::optional<QRectF>& frame) {
        if (self && self->hud_) self->hud_->updateCommandDock(frame);
    };
    // The bar's Pulse header and answers' task cards read these; Return, its rows and its ways
    // into the assistant, tasks and records are the command-bar actions'.
    bar.barPulse = pulse_.get();
    bar.barTasks = tasks_.get();
    commandBarActions_->wireBar(bar);
    // A workspace page often follows the bar: its engine's module loads meanwhile. Only the
    // module, and only into this process: building the window would hold the main thread while
    // the person types, and a page process (or a web host) would run beside an idle bar.
    connect(&bar, &QuickCompanion::presented, this, [self] {
        if (self && self->auth().state().isSignedIn()) self->webSession().prepareModule();
    });
    bar.barHooks.openPhone = [self](const QString& number, const std::optional<QString>& name) {
        if (self) self->routing().openPhone(number, name);
    };
    // Signed out, the bar's top section is the sign-in card; its dictation listens in the
    // user's spoken language.
    bar.barHooks.signInView = [self]() -> QWidget* { return self ? new SignInView(self->auth()) : nullptr; };
    bar.barHooks.spokenLanguage = [self] { return self ? self->languages().preferences().spokenLanguage : QString(); };
    // Questions, the conversation in use and the history go through the workspace companion.
    QPointer<WorkspaceCompanion> companion(workspaceCompanion_.get());
    bar.activeThread = [companion]() -> OruThread* { return companion ? &companion->activeThread() : nullptr; };
    bar.openConversation = [companion](const std::optional<CompanionRow>& row) {
        if (companion) companion->openConversation(row);
    };
    bar.barHooks.companionStatus = [companion](const QStringList& keys) -> QWidget* {
        return companion ? new CompanionStatus(*companion, keys) : nullptr;
    };
    // The companion pane the bar shows for search, inbox and promises, and the dock surface it
    // grows out of under the top-centre band.
    bar.barHooks.companionPane = [self](bool showsBack) -> QWidget* {
        if (!self) return nullptr;
        CompanionPane::Callbacks callbacks;
        callbacks.openRecord = [self](const CompanionRow& row) {
            if (self) spawn(self, self->workspaceCompanion().openCustomer(row), "pane.openCustomer");
        };
        callbacks.openURL = [self](const QUrl& url) {
            // Links in the pane come from the service: only web and mail addresses leave for the
            // desktop (a "file:" or a scheme some program handles is dropped).
            if (self) self->deepLinks().openWithSystem(url);
        };
        callbacks.onCall = [self](const QString& number, const std::optional<QString>& name, const QVariantMap& context) {
            if (self) self->routing().openPhone(number, name, context);
        };
        callbacks.onNewTask = [self](const CompanionRow& row) {
            if (self && self->quickCompanion_ && self->quickCompanion_->barHooks.createFollowUpTask)
                self->quickCompanion_->barHooks.createFollowUpTask(row);
        };
        callbacks.statusLine = [self](const QStringList& keys) -> QWidget* {
            return self ? new CompanionStatus(self->workspaceCompanion(), keys) : nullptr;
        };
        return new CompanionPane(self->workspaceCompanion(), std::move(callbacks), showsBack, self->clock_);
    };
    bar.dockSurface = [](QWidget* content, QuickCompanionUI& ui, std::function<void()> onBegin,
                         std::function<void()> onEnd) -> QWidget* {
        auto* surface = new OruDockSurface(content);
        surface->onDragBegin = std::move(onBegin);
        surface->onDragEnd = std::move(onEnd);
        QPointer<OruDockSurface> guard(surface);
        const auto follow = [guard, &ui] {
            if (!guard) return;
            guard->setCameraWidth(ui.cameraWidth());
            guard->setRevealed(ui.revealed());
        };
        QObject::connect(&ui, &QuickCompanionUI::changed, surface, follow);
        follow();
        return surface;
    };
    wirePulseViews(*this, bar);
    // The shortcut toggles the bar from the next turn on; its handler until then shows it.
    QPointer<QuickCompanion> barRef(&bar);
    QTimer::singleShot(0, &bar, [self, barRef] {
        if (self && barRef) barRef->installShortcutToggle(self->controls().companionShortcut().onOpen);
    });
    return bar;
}

StatusItemController* AppState::statusItem() const {
    return statusItem_.data();
}

void AppState::setStatusItem(StatusItemController* item) {
    statusItem_ = item;
}

void AppState::setCaptureSetupRequested(bool requested) {
    if (captureSetupRequested_ == requested) return;
    captureSetupRequested_ = requested;
    Q_EMIT changed();
}

void AppState::refreshActivity() {
    companionControl_->refreshActivity();
}

void AppState::openActivity(const CompanionActivity& activity) {
    companionControl_->openActivity(activity);
}

void AppState::joinActivity(const CompanionActivity& activity) {
    companionControl_->joinActivity(activity);
}

void AppState::openPulseWork(const QString& workID) {
    companionControl_->openPulseWork(workID);
}

const std::optional<QString>& AppState::companionWorkID() const {
    return companionControl_->companionWorkID();
}

QCoro::Task<void> AppState::launch() {
    auto guard = guardOf(this);
    co_await auth_->whenRestored(lifetime_);
    if (!guard) co_return;
    launched_ = true;
    wiring_->deliverAuthState();
    launchedEvent_->set();
    Q_EMIT launched();
    Q_EMIT changed();
    const QList<QUrl> held = std::exchange(heldURLs_, {});
    for (const QUrl& url : held) {
        if (!guard) co_return;
        routing_->handleURL(url);
    }
}

QCoro::Task<void> AppState::whenLaunched() {
    if (launched_) co_return;
    // Both held by the waiting frame, which may resume after this state has gone.
    auto event = launchedEvent_;
    CancellationToken token = lifetime_;
    co_await waitFor(*event, std::move(token));
}

std::unique_ptr<RealtimeSocket> AppState::makeSocket(const QString& path) {
    QPointer<AuthService> auth(auth_.get());
    auto token = [auth]() -> std::optional<QString> {
        if (!auth || !auth->session()) return std::nullopt;
        return auth->session()->accessToken;
    };
    // The sign-in service answers a refresh with true or false; a refresh the service refused
    // has signed the user out, so a false with the session still in place was a passing failure
    // (offline, 5xx, time-out) that must not end the channel for good.
    auto refresh = [auth]() -> QCoro::Task<SessionRefreshResult> {
        if (!auth) co_return SessionRefreshResult::Rejected;
        const bool refreshed = co_await auth->refreshSession();
        if (!auth || !auth->session()) co_return SessionRefreshResult::Rejected;
        co_return refreshed ? SessionRefreshResult::Valid : SessionRefreshResult::Unavailable;
    };
    return std::make_unique<RealtimeSocket>(path, environment_, std::move(token), std::move(refresh));
}

void AppState::handleURL(const QUrl& url) {
    if (!launched_) {
        heldURLs_.append(url);
        return;
    }
    routing_->handleURL(url);
}

void AppState::openWebApp(const QString& path) {
    QDesktopServices::openUrl(webAppAddress(environment_.appBase, path));
}

void AppState::checkForUpdates() {
    routing_->checkForUpdates();
}

void AppState::reopen() {
    if (!launched_) {
        connect(this, &AppState::launched, this, &AppState::reopen, Qt::SingleShotConnection);
        return;
    }
    controls_->dockPolicy().handleReopen();
}

void AppState::runMenuCommand(const QString& name) {
    // The rule reads the sign-in state, which is known once the launch has finished.
    if (!launched_) {
        connect(this, &AppState::launched, this, [this, name] { runMenuCommand(name); }, Qt::SingleShotConnection);
        return;
    }
    if (!controls_->mainMenu().runMenuCommand(name)) pemmoInfo(logApp) << "menu command not run:" << Public(name);
}

void AppState::quit() {
    quitGate_->confirmQuit();
}

void AppState::confirmSignOut() {
    quitGate_->confirmSignOut();
}

} // namespace pemmo
