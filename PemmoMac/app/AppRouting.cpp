#include "app/AppRouting.h"

#include <QDesktopServices>
#include <algorithm>
#include <utility>

#include "app/AccountBinding.h"
#include "app/MeetingDetection.h"
#include "meetings/MeetingDetector.h"
#include "phone/PhoneController.h"
#include "app/AppState.h"
#include "app/DeepLinks.h"
#include "assistant/views/OruThreadActions.h"
#include "app/RecordRoutes.h"
#include "app/DockPolicy.h"
#include "app/MainMenu.h"
#include "shell/Permissions.h"
#include "app/QuitGate.h"
#include "app/RealtimeChannels.h"
#include "app/SettingsWindow.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "voice/OruTextSettings.h"
#include "companion/WorkspaceCompanion.h"
#include "settings/OruTextSettingsView.h"
#include "capture/CaptureEngine.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "insights/CoachingNotice.h"
#include "foundation/PathSegment.h"
#include "notify/UserChatClient.h"
#include "notify/UserChatMessages.h"
#include "platform/Async.h"
#include "pulse/PulseService.h"
#include "commandbar/QuickCompanion.h"
#include "platform/Log.h"

namespace pemmo {

AppRouting::AppRouting(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    installDefaultHooks();
}

AppRouting::~AppRouting() = default;

void AppRouting::installDefaultHooks() {
    // Titles, numbers and identifiers never reach the log in clear.
    QPointer<AppRouting> self(this);
    hooks.openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    hooks.showWorkspace = [self](const CockpitDestination& destination) {
        if (!self) return;
        pemmoInfo(logApp) << "workspace page in the browser:" << Public(destination.components().path());
        self->hooks.openInBrowser(destination.url(self->app_.environment().appBase));
    };
    hooks.workspaceHealthy = [] { return false; };
    hooks.presentWorkspace = [] {};
    hooks.restoredPath = [] { return std::optional<CockpitDestination>(); };
    // The bar is made on first use: dismissing it makes it too, as every other reader does.
    hooks.dismissBar = [self](bool animated) {
        if (self) self->app_.quickCompanion().dismiss(animated, false);
    };
    hooks.revealBusy = [] { pemmoInfo(logApp) << "busy: nothing to bring forward yet"; };
    hooks.hasActivity = [] { return false; };
    hooks.presentMeetingPanel = [] { pemmoInfo(logApp) << "meeting panel requested"; };
    hooks.showPhone = [] { pemmoInfo(logApp) << "phone window requested"; };
    hooks.dial = [](const QString& number, const std::optional<QString>&, const Context&) {
        pemmoInfo(logApp) << "dial requested:" << Private(number);
    };
    hooks.openDialer = [](const QString& number, const std::optional<QString>&, const Context&) {
        pemmoInfo(logApp) << "dial pad requested:" << Private(number);
    };
    hooks.pushActivity = [] {};
    hooks.showMeet = [] { pemmoInfo(logApp) << "Meet window requested"; };
    hooks.joinHuddle = [](const QString& conversationId, bool invited) {
        pemmoInfo(logApp) << "Meet requested:" << Private(conversationId) << "invited" << invited;
    };
    hooks.dismissMeetRing = [] {};
    // The companion's inbox knows the item, or the service is told directly; an item opens its
    // page through the deep links.
    hooks.markNotificationRead = [self](const QString& id) {
        if (self) self->app_.deepLinks().markNotificationRead(id);
    };
    hooks.openNotification = [self](const QString& id, const QString& url) {
        if (self) self->app_.deepLinks().openNotification(id, url);
    };
    hooks.openLink = [](const QUrl& url) { pemmoInfo(logApp) << "URL not handled:" << Private(url.toString()); };
    hooks.checkForUpdates = [] { return false; };
    hooks.callState = [] { return QStringLiteral("idle"); };
    // The item opens in the quick companion's Pulse view.
    hooks.openPulseWork = [self](const QString& workID) {
        if (self) self->app_.recordRoutes().showPulseWork(workID);
    };
    hooks.startRecording = [self](const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>& app) {
        if (self) self->app_.recording().startRecording(event, app);
    };
    hooks.startNotetaker = [self](const CalendarEvent& event) {
        if (self) self->app_.recording().startNotetaker(event);
    };
    hooks.runningApplication = [](const QString& bundleIdentifier) -> std::optional<RunningApplication> {
        const auto running = RunningApplications::withBundleIdentifier(bundleIdentifier);
        if (running.empty()) return std::nullopt;
        return running.front();
    };
}

// ---- Busy tests

bool AppRouting::isRecording(Phase::Kind phase) {
    switch (phase) {
    case Phase::Kind::live:
    case Phase::Kind::preparing:
    case Phase::Kind::waiting:
    case Phase::Kind::connecting:
    case Phase::Kind::stopping:
    case Phase::Kind::finalizing:
        return true;
    case Phase::Kind::idle:
    case Phase::Kind::done:
    case Phase::Kind::failed:
        return false;
    }
    return false;
}

bool AppRouting::isBusyCallState(const QString& state) {
    static const QStringList busy{QStringLiteral("incoming"), QStringLiteral("preparing"), QStringLiteral("connecting"),
                                  QStringLiteral("ringing"), QStringLiteral("in_call")};
    return busy.contains(state);
}

QStringList AppRouting::meetingAppIdentifiers(std::optional<MeetingLink::Platform> platform) {
    return CaptureEngine::meetingApplications(platform);
}

QString AppRouting::callState() const {
    return hooks.callState ? hooks.callState() : QStringLiteral("idle");
}

bool AppRouting::recording() const {
    return isRecording(app_.recording().phase().kind());
}

CaptureMethod AppRouting::captureMethod() const {
    return hooks.captureMethod ? hooks.captureMethod() : app_.recording().method();
}

bool AppRouting::capturingHere() const {
    const Phase::Kind phase = app_.recording().phase().kind();
    return captureMethod() != CaptureMethod::notetaker &&
           (phase == Phase::Kind::live || phase == Phase::Kind::preparing || phase == Phase::Kind::connecting);
}

bool AppRouting::captureGateOpen() const {
    return !inMeet() && !onCall() && !phonePending_;
}

std::optional<QUrl> AppRouting::pendingLink() const {
    return app_.binding().pendingLink();
}

void AppRouting::setNativeMeet(bool on) {
    if (nativeMeet_ == on) return;
    nativeMeet_ = on;
    Q_EMIT changed();
}

void AppRouting::setCockpitMeet(bool on) {
    if (cockpitMeet_ == on) return;
    cockpitMeet_ = on;
    Q_EMIT changed();
}

void AppRouting::setPhonePending(bool pending) {
    if (phonePending_ == pending) return;
    phonePending_ = pending;
    Q_EMIT changed();
}

// ---- Shared steps

void AppRouting::closePopover() {
    StatusItemController* item = app_.statusItem();
    if (!item || !item->isPopoverShown()) return;
    item->setAfterClose({});
    item->closePopover();
}

void AppRouting::dismissBar(bool animated) {
    if (hooks.dismissBar) hooks.dismissBar(animated);
}

void AppRouting::requestCaptureSetup() {
    app_.setCaptureSetupRequested(true);
    ++captureSetupTick_;
    Q_EMIT changed();
    if (StatusItemController* item = app_.statusItem()) item->showPopover();
}

void AppRouting::revealBusy() {
    if (hooks.revealBusy) hooks.revealBusy();
}

std::optional<RunningApplication> AppRouting::runningMeetingApp(std::optional<MeetingLink::Platform> platform) const {
    if (!hooks.runningApplication) return std::nullopt;
    for (const QString& identifier : meetingAppIdentifiers(platform)) {
        if (auto app = hooks.runningApplication(identifier)) return app;
    }
    return std::nullopt;
}

// ---- Windows and pages

void AppRouting::openSettings(const std::optional<QString>& section) {
    closePopover();
    if (section && settingsSection_ != *section) {
        settingsSection_ = *section;
        Q_EMIT changed();
    }
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindow>(app_.languages(), app_.theme(), app_.defaults(), settingsContext());
        app_.controls().mainMenu().install(settingsWindow_.get());
    }
    settingsWindow_->sectionChanged();
    // Into the taskbar before the window shows.
    app_.controls().dockPolicy().showDockIconForWindow();
    settingsWindow_->present();
}

void AppRouting::setSettingsSection(const QString& section) {
    if (settingsSection_ == section) return;
    settingsSection_ = section;
    Q_EMIT changed();
}

SettingsContext AppRouting::settingsContext() {
    QPointer<AppRouting> self(this);
    SettingsContext context;
    context.defaults = &app_.defaults();
    context.languages = &app_.languages();
    context.auth = &app_.auth();
    context.clock = &app_.clock();
    context.appearance = &app_.controls().appearance();
    context.permissions = &app_.permissions();
    context.shortcut = &app_.controls().companionShortcut();
    context.section = [self] { return self ? self->settingsSection_ : QStringLiteral("general"); };
    context.setSection = [self](const QString& section) {
        if (self) self->setSettingsSection(section);
    };
    context.openPage = [self](const QString& path, const QMap<QString, QString>& query) {
        if (self) self->openPage(path, query);
    };
    context.confirmSignOut = [self] {
        if (self) self->app_.confirmSignOut();
    };
    context.checkForUpdates = [self] {
        if (self) self->app_.checkForUpdates();
    };
    context.updateDockPolicy = [self] {
        if (self) self->app_.controls().dockPolicy().updateDockPolicy();
    };
    context.textOruView = [self]() -> QWidget* {
        if (!self) return nullptr;
        AppState& app = self->app_;
        OruTextSettingsView::Hooks hooks;
        QPointer<AuthService> auth(&app.auth());
        hooks.account = [auth]() -> std::pair<std::optional<QString>, std::optional<QString>> {
            if (!auth || !auth->session()) return {};
            return {auth->session()->user.userId, auth->session()->user.currentWorkspaceId};
        };
        QPointer<WorkspaceCompanion> companion(&app.workspaceCompanion());
        hooks.appURL = [companion](const QString& link) { return companion ? companion->appURL(link) : std::nullopt; };
        // A page of the web application opens where its deep link leads.
        hooks.openDeepLink = [self](const QUrl& url) {
            if (self) self->app_.deepLinks().openDeepLink(url);
        };
        auto* view = new OruTextSettingsView(app.oruText(), std::move(hooks));
        connect(&app.auth(), &AuthService::changed, view, &OruTextSettingsView::refreshAccount);
        return view;
    };
    // The Recording, Meeting panel, Notifications and Privacy pages.
    context.calendar = &app_.calendar();
    context.detector = &app_.meetingDetection().detector();
    context.recorder = &app_.recording();
    context.alerts = &app_.realtime().alertPrefs();
    context.captureHotKeys = &app_.controls().captureHotKeys();
    context.pushToTalk = &app_.pushToTalk();
    QPointer<PhoneController> dialer(&app_.dialer());
    context.phone = dialer.data();
    context.phoneAvailable = [dialer] { return dialer && dialer->available(); };
    context.phoneRingsForMe = [dialer] { return dialer && dialer->ringsForMe(); };
    context.openPhone = [self] {
        if (self) self->openPhone();
    };
    return context;
}

void AppRouting::openMainWindow() {
    closePopover();
    const RecordingCoordinator& recorder = app_.recording();
    const bool live = recorder.phase().kind() == Phase::Kind::live;
    if (recorder.event() || live) {
        std::optional<QString> eventId;
        if (recorder.event()) eventId = recorder.event()->eventId;
        hooks.showWorkspace(CockpitDestination::meeting(eventId, live, false));
        return;
    }
    if (hooks.workspaceHealthy && hooks.workspaceHealthy()) {
        hooks.presentWorkspace();
        return;
    }
    const auto restored = hooks.restoredPath ? hooks.restoredPath() : std::nullopt;
    hooks.showWorkspace(restored ? *restored : CockpitDestination::meeting(std::nullopt, false, false));
}

void AppRouting::openPanelLink(const QString& link) {
    const std::optional<WorkspaceCompanion::LinkTarget> target = app_.workspaceCompanion().linkTarget(link);
    if (!target) return;
    if (target->inApp) app_.deepLinks().openDeepLink(target->url);
    else openOruURL(target->url);
}

void AppRouting::openPhone(const std::optional<QString>& number, const std::optional<QString>& name,
                           const Context& context) {
    closePopover();
    dismissBar(true);
    if (number && !number->isEmpty() && !normalizeDialString(*number).isEmpty()) {
        if (recording() || inMeet() || onCall() || phonePending_) {
            revealBusy();
            return;
        }
        setPhonePending(true);
        hooks.pushActivity();
        hooks.showPhone();
        hooks.dial(*number, name, context);
        return;
    }
    hooks.showPhone();
}

void AppRouting::openDialer(const QString& number, const std::optional<QString>& name, const Context& context) {
    closePopover();
    dismissBar(true);
    hooks.openDialer(number, name, context);
}

void AppRouting::openMeet() {
    closePopover();
    dismissBar(true);
    hooks.showMeet();
}

void AppRouting::openPage(const QString& path, const QMap<QString, QString>& query) {
    closePopover();
    dismissBar(true);
    hooks.showWorkspace(CockpitDestination::page(path, query));
}

void AppRouting::openMeeting(const std::optional<QString>& eventId, const std::optional<QString>& section,
                             std::optional<qint64> at) {
    dismissBar(true);
    closePopover();
    hooks.showWorkspace(CockpitDestination::meeting(eventId, false, true, section, at));
}

void AppRouting::showMeetingPanel() {
    if (!hooks.hasActivity || !hooks.hasActivity()) return;
    dismissBar(false);
    StatusItemController* item = app_.statusItem();
    if (item && item->isPopoverShown()) {
        // The panel appears once the popover has finished closing.
        QPointer<AppRouting> self(this);
        item->setAfterClose([self] {
            if (self) self->hooks.presentMeetingPanel();
        });
        item->closePopover();
        return;
    }
    hooks.presentMeetingPanel();
}

// ---- Capture

void AppRouting::joinMeeting(const CalendarEvent& event, bool openLink) {
    if (!captureGateOpen()) {
        revealBusy();
        return;
    }
    if (recording()) {
        showMeetingPanel();
        return;
    }
    closePopover();
    if (openLink) {
        if (const auto link = MeetingLink::forEvent(event)) hooks.openInBrowser(link->url);
    }
    hooks.startNotetaker(event);
}

void AppRouting::recordDetectedMeeting(const MeetingDetector::Detected& detected) {
    captureHere(detected.event, detected.app, detected.platform);
}

void AppRouting::listenToEvent(const std::optional<CalendarEvent>& event) {
    // No event, or one without a meeting link, gives no platform: every meeting application is tried.
    std::optional<MeetingLink::Platform> platform;
    if (event) {
        if (const auto link = MeetingLink::forEvent(*event)) platform = link->platform;
    }
    captureHere(event, std::nullopt, platform);
}

void AppRouting::captureHere(const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>& app,
                             std::optional<MeetingLink::Platform> platform) {
    if (!captureGateOpen()) {
        revealBusy();
        return;
    }
    closePopover();
    if (!app_.permissions().captureReady()) {
        requestCaptureSetup();
        return;
    }
    // The coordinator itself refuses a start outside its idle or finished phases.
    hooks.startRecording(event, app ? app : runningMeetingApp(platform));
}

void AppRouting::joinAndListen(const CalendarEvent& event) {
    if (recording()) return;
    if (app_.permissions().captureReady()) {
        if (const auto link = MeetingLink::forEvent(event)) hooks.openInBrowser(link->url);
    }
    listenToEvent(event);
}

// ---- Inbox and Meet invitations

void AppRouting::markNotificationRead(const QString& id) {
    hooks.markNotificationRead(id);
}

void AppRouting::openNotification(const QString& id, const QString& url) {
    hooks.openNotification(id, url);
}

void AppRouting::declineHuddle(const QString& conversationId) {
    const bool invited = hasInvite(conversationId);
    app_.realtime().userChat().declineHuddle(conversationId);
    if (invited) hooks.dismissMeetRing();
}

void AppRouting::joinHuddle(const QString& conversationId) {
    // A Meet in the native window does not refuse it: the Meet decides.
    if (recording() || onCall() || phonePending_ || cockpitMeet_) {
        revealBusy();
        return;
    }
    closePopover();
    hooks.joinHuddle(conversationId, hasInvite(conversationId));
}

bool AppRouting::hasInvite(const QString& conversationId) const {
    const QList<HuddleInvite>& invites = app_.realtime().userChat().invites();
    return std::any_of(invites.begin(), invites.end(),
                       [&](const HuddleInvite& invite) { return invite.conversationId == conversationId; });
}

void AppRouting::checkForUpdates() {
    if (hooks.checkForUpdates && hooks.checkForUpdates()) return;
    hooks.openInBrowser(webAppAddress(app_.environment().appBase, QStringLiteral("/mac")));
}

// ---- URLs

void AppRouting::keepPendingLink(const QUrl& url) {
    // At most one: a newer link replaces the one kept.
    app_.binding().setPendingLink(url);
    if (StatusItemController* item = app_.statusItem()) item->showPopover();
}

void AppRouting::handleURL(const QUrl& url) {
    const QString scheme = url.scheme();
    const bool hasSession = app_.auth().session().has_value();
    if (scheme == QLatin1String("tel")) {
        if (!hasSession) {
            keepPendingLink(url);
            return;
        }
        openDialer(normalizeDialString(url.toString()), std::nullopt, {});
        return;
    }
    if (scheme != QLatin1String("pemmo")) {
        pemmoInfo(logApp) << "URL of another scheme ignored:" << Public(scheme);
        return;
    }
    if (url.host() == QLatin1String("auth")) {
        spawn(&app_.auth(), app_.auth().handleCallback(url), "sign-in callback");
        return;
    }
    if (!hasSession) {
        keepPendingLink(url);
        return;
    }
    // The dispatch runs after this call has returned, as a link handed over by another process does.
    QPointer<AppRouting> self(this);
    postTo(this, [self, url] {
        if (!self) return;
        // A link to a call's scorecard or comments opens the calendar page on it, ahead of the
        // other calendar links.
        if (const auto query = CoachingNotice::calendarLinkQuery(url)) {
            self->openPage(QStringLiteral("/calendar"), *query);
            return;
        }
        if (self->hooks.openLink) self->hooks.openLink(url);
    });
}

} // namespace pemmo
