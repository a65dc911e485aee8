#include "app/MenuBarWiring.h"

#include <QUrlQuery>

#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DeepLinks.h"
#include "app/RecordRoutes.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "app/ShellControls.h"
#include "commandbar/QuickCompanion.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarContext.h"
#include "platform/Log.h"
#include "phone/PhoneController.h"
#include "platform/Async.h"

namespace pemmo {

namespace {

QMap<QString, QString> wiringQuery(const MenuBarActions::Context& context) {
    QMap<QString, QString> query;
    for (auto it = context.begin(); it != context.end(); ++it) query.insert(it.key(), it.value().toString());
    return query;
}

// A path that may carry a query after "?" opened as a page ("/dashboard" when empty).
void openWorkspacePath(AppRouting& routing, const QString& path) {
    if (path.trimmed().isEmpty()) return routing.openPage(QStringLiteral("/dashboard"));
    const QUrl url(path);
    QMap<QString, QString> query;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(key, value);
    routing.openPage(url.path().isEmpty() ? QStringLiteral("/dashboard") : url.path(), query);
}

} // namespace

std::unique_ptr<MenuBarContext> makeMenuBarContext(AppState& app) {
    MenuBarServices services{app.auth(),
                             app.calendar(),
                             app.recording(),
                             app.permissions(),
                             app.meetingDetection().detector(),
                             app.tasks(),
                             app.workspaceCompanion(),
                             app.day(),
                             app.pulse(),
                             app.realtime().userChat(),
                             app.meetingPanelController(),
                             app.activity(),
                             app.oruCall(),
                             app.glance(),
                             app.controls().companionShortcut(),
                             app.meetingCompanion(),
                             app.defaults(),
                             app.clock(),
                             app.theme()};
    MenuBarActions a;
    AppRouting& routing = app.routing();
    AppState* state = &app;
    AppRouting* r = &routing;

    a.stateSource = &app;
    a.routingSource = &routing;
    a.captureSetupRequested = [state] { return state->captureSetupRequested(); };
    a.setCaptureSetupRequested = [state](bool requested) { state->setCaptureSetupRequested(requested); };
    a.captureSetupTick = [r] { return r->captureSetupTick(); };
    // The account's first success ends the welcome card (the binding keeps it per account).
    a.firstSuccess = [state] { return state->binding().firstSuccess(); };
    a.inMeet = [r] { return r->inMeet(); };

    a.closePopover = [r] { r->closePopover(); };
    a.openMainWindow = [r] { r->openMainWindow(); };
    a.openOruConversation = [r](const std::optional<QString>& conversationId) {
        r->closePopover();
        r->hooks.showWorkspace(CockpitDestination::oru(conversationId));
    };
    a.openWorkspacePath = [r](const QString& path) { openWorkspacePath(*r, path); };
    a.openPage = [r](const QString& path, const MenuBarActions::Context& query) { r->openPage(path, wiringQuery(query)); };
    // The routing's meeting page is the review; a meeting opened otherwise goes to its page.
    a.openMeeting = [r](const QString& eventId, bool review) {
        if (review) return r->openMeeting(eventId);
        r->closePopover();
        r->hooks.showWorkspace(CockpitDestination::meeting(eventId, false, false));
    };
    a.openSettings = [r](const std::optional<QString>& section) { r->openSettings(section); };
    a.openDeepLink = [state](const QUrl& url) { state->deepLinks().openDeepLink(url); };

    a.joinMeeting = [r](const CalendarEvent& event, bool openLink) { r->joinMeeting(event, openLink); };
    a.recordDetectedMeeting = [r](const MeetingDetector::Detected& detected) { r->recordDetectedMeeting(detected); };
    a.listenToEvent = [r](const std::optional<CalendarEvent>& event) { r->listenToEvent(event); };
    a.setCaptureMethod = [state](const CalendarEvent& event, bool notetaker) { state->deepLinks().setCaptureMethod(event, notetaker); };
    a.openEventInWorkspace = [state](const CalendarEvent& event) { state->deepLinks().openEventInWorkspace(event); };

    a.showCommandBar = [state](bool search, bool pulse) { state->quickCompanion().show(search, pulse); };
    a.askAboutMeeting = [state](const CalendarEvent& event) { state->recordRoutes().askAboutMeeting(event); };
    a.askOru = [state](const QString& text) { state->recordRoutes().askOru(text); };
    // A task opens the Tasks tab on it; without one, the tab as it is.
    a.openTasks = [state](const std::optional<QString>& taskId) {
        if (taskId) return state->recordRoutes().openTasks(*taskId);
        state->workspaceCompanion().setTab(QStringLiteral("Tasks"));
        state->workspaceCompanion().setPane(std::nullopt);
    };
    a.openPulseWork = [state](const QString& workId) { state->recordRoutes().openPulseWork(workId); };
    a.createFollowUpTask = [state](const CompanionRow& row) { state->recordRoutes().createFollowUpTask(row); };
    // A record opens where its type lives.
    a.openRecord = [state](const CompanionRow& row) { state->recordRoutes().openRecord(row); };
    a.openPhone = [r](const QString& number, const std::optional<QString>& name, const MenuBarActions::Context& context) {
        r->openPhone(number.isEmpty() ? std::nullopt : std::optional<QString>(number), name, context);
    };

    a.checkForUpdates = [state] { state->checkForUpdates(); };
    a.signOut = [state] { state->confirmSignOut(); };
    a.quit = [state] { state->quit(); };
    a.dialerAvailable = [state] { return state->dialerIfBuilt() && state->dialerIfBuilt()->available(); };
    a.callActive = [r] { return r->onCall(); };
    a.meetActive = [r] { return r->inMeet(); };
    a.openMeet = [r] { r->openMeet(); };
    a.showMeetingPanel = [r] { r->showMeetingPanel(); };
    a.appBase = [state] { return state->environment().appBase; };
    a.openInBrowser = [r](const QUrl& url) { r->hooks.openInBrowser(url); };
    if (PhoneController* dialer = app.dialerIfBuilt()) a.otherSources << dialer << &dialer->engine();
    return std::make_unique<MenuBarContext>(MenuBarContext{services, std::move(a)});
}

} // namespace pemmo
