#include "ShellTestSupport.h"

#include <QCoreApplication>

#include "shell/Permissions.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo::test {

namespace {

QCoro::Task<Permissions::Status> shellReading(Permissions::Status status) {
    co_return status;
}

QString shellEventName(const std::optional<CalendarEvent>& event) {
    return event ? event->eventId : QStringLiteral("none");
}

} // namespace

CalendarEvent shellZoomEvent(const QString& id) {
    CalendarEvent event;
    event.eventId = id;
    event.title = QStringLiteral("Acme renewal");
    event.meetingUrl = QStringLiteral("https://acme.zoom.us/j/123");
    return event;
}

ShellHarness::ShellHarness(std::optional<Environment> environment, Clock* clock) {
    Environment env = environment.value_or(Environment::development());
    if (!environment) env.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9")); // nothing answers
    state = std::make_unique<AppState>(env, store, *defaults, clock ? *clock : manualClock);
    item = std::make_unique<StatusItemController>(*state);
    state->setStatusItem(item.get());

    AppRouting::Hooks& h = state->routing().hooks;
    h.showWorkspace = [this](const CockpitDestination& d) { log << "workspace " + d.components().toString(); };
    h.presentWorkspace = [this] { log << "present workspace"; };
    h.dismissBar = [this](bool animated) { log << (animated ? "dismiss bar" : "dismiss bar at once"); };
    h.revealBusy = [this] { log << "reveal"; };
    h.hasActivity = [this] { return hasActivity; };
    h.presentMeetingPanel = [this] { log << "panel"; };
    h.showPhone = [this] { log << "phone"; };
    h.dial = [this](const QString& number, const std::optional<QString>&, const AppRouting::Context&) { log << "dial " + number; };
    h.openDialer = [this](const QString& number, const std::optional<QString>&, const AppRouting::Context&) {
        log << "dial pad " + number;
    };
    h.showMeet = [this] { log << "meet"; };
    h.joinHuddle = [this](const QString& id, bool invited) { log << QStringLiteral("huddle %1%2").arg(id, invited ? " invited" : ""); };
    h.markNotificationRead = [this](const QString& id) { log << "read " + id; };
    h.openNotification = [this](const QString& id, const QString& url) { log << "open " + id + " " + url; };
    h.openLink = [this](const QUrl& url) { log << "link " + url.toString(); };
    h.openInBrowser = [this](const QUrl& url) { log << "browser " + url.toString(); };
    h.callState = [this] { return callState; };
    h.captureMethod = [this] { return method.value_or(state->recording().method()); };
    h.startRecording = [this](const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>& app) {
        log << "start " + shellEventName(event) + " " + (app ? app->bundleIdentifier.value_or(QString()) : QStringLiteral("no-app"));
    };
    h.startNotetaker = [this](const CalendarEvent& event) { log << "notetaker " + event.eventId; };
    h.runningApplication = [](const QString& bundle) -> std::optional<RunningApplication> {
        // Teams (the older client) runs, nothing else.
        if (bundle != QLatin1String("com.microsoft.teams")) return std::nullopt;
        RunningApplication app;
        app.pid = 42;
        app.executable = QStringLiteral("teams");
        app.bundleIdentifier = bundle;
        return app;
    };
    QObject::connect(&state->routing(), &AppRouting::changed, state.get(), [this, tick = 0]() mutable {
        if (state->routing().captureSetupTick() != tick) {
            tick = state->routing().captureSetupTick();
            log << QStringLiteral("setup %1").arg(tick);
        }
    });
    RecordingCoordinator& recorder = state->recording();
    QObject::connect(&recorder, &RecordingCoordinator::changed, state.get(), [this, &recorder] {
        const QString name = recorder.phase().name();
        if (phases.isEmpty() || phases.last() != name) phases << name;
    });
    setCaptureReady(true);
}

ShellHarness::~ShellHarness() {
    item.reset();
    state.reset();
    QCoreApplication::processEvents();
}

void ShellHarness::setCaptureReady(bool ready) {
    Permissions& permissions = state->permissions();
    const auto status = ready ? Permissions::Status::Granted : Permissions::Status::Denied;
    permissions.readMicrophone = [status] { return shellReading(status); };
    permissions.readScreenRecording = [status] { return status; };
    permissions.readNotifications = [] { return shellReading(Permissions::Status::Granted); };
    permissions.refresh();
    runTask(permissions.whenRefreshed());
}

QStringList ShellHarness::take() {
    return std::exchange(log, {});
}

} // namespace pemmo::test
