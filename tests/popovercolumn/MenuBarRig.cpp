#include "MenuBarRig.h"

#include "voice/OruCallMonitor.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/modules/Calendar.h"
#include "foundation/Formatting.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "meetings/CalendarService.h"
#include "meetings/RecentMeetingHistory.h"
#include "notify/UserChatClient.h"
#include "platform/x11/GlobalHotKeys.h"
#include "pulse/PulseService.h"
#include "shell/HotKeys.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo::test::popovercolumn {

namespace {

QString rigLine(const QString& name, const QStringList& arguments = {}) {
    return arguments.isEmpty() ? name : name + u':' + arguments.join(u':');
}

} // namespace

MenuBarRig::MenuBarRig() {
    NotetakerLives& lives = hud.lives;
    APIClient& api = lives.harness->auth->api();
    ManualClock& clk = lives.clock;
    UserDefaults& store = *lives.defaults;

    permissions = std::make_unique<Permissions>(store);
    permissions->readMicrophone = [this]() -> QCoro::Task<Permissions::Status> { co_return microphone_; };
    permissions->readScreenRecording = [this] { return screen_; };
    permissions->readNotifications = [this]() -> QCoro::Task<Permissions::Status> { co_return notifications_; };
    setPermissions(microphone_, screen_, notifications_);

    // No window list: a running meeting application counts by itself.
    machine.granted = false;
    machine.windows = std::nullopt;
    CalendarService& calendar = *lives.harness->calendar;
    MeetingDetector::Inputs inputs = machine.inputs();
    inputs.todayEvents = [&calendar] { return calendar.today(); };
    inputs.readiness = [&calendar] { return calendar.readiness(); };
    detector = std::make_unique<MeetingDetector>(inputs, store, clk);
    detector->postNotification = [](NotificationRequest) -> QCoro::Task<void> { co_return; };

    tasks = std::make_unique<TaskService>(api, clk);
    tasks->bind(userId(), QStringLiteral("dev-workspace-1"));
    workspace = std::make_unique<WorkspaceCompanion>(api, store, clk);
    day = std::make_unique<DayService>(api, store, clk);
    pulse = std::make_unique<PulseService>(api, clk);
    transport.open = true;
    chat = std::make_unique<UserChatClient>(transport, api, clk);
    oruCall = std::make_unique<OruCallMonitor>(clk);
    glance = std::make_unique<GlanceService>(api, clk);
    hotKeys = std::make_unique<GlobalHotKeys>();
    shortcut = std::make_unique<CompanionShortcut>(*hotKeys, store, clk);

    MenuBarActions actions;
    actions.stateSource = &state;
    actions.captureSetupRequested = [this] { return setupRequested; };
    actions.setCaptureSetupRequested = [this](bool on) {
        calls << rigLine(QStringLiteral("setCaptureSetupRequested"), {on ? QStringLiteral("true") : QStringLiteral("false")});
        setSetupRequested(on);
    };
    actions.firstSuccess = [this] { return firstSuccess; };
    actions.openMainWindow = [this] { calls << rigLine(QStringLiteral("openMainWindow")); };
    actions.openWorkspacePath = [this](const QString& path) { calls << rigLine(QStringLiteral("openWorkspacePath"), {path}); };
    actions.openPage = [this](const QString& path, const MenuBarActions::Context& query) {
        calls << rigLine(QStringLiteral("openPage"), {path, QString::number(query.size())});
    };
    actions.openMeeting = [this](const QString& id, bool review) {
        calls << rigLine(QStringLiteral("openMeeting"), {id, review ? QStringLiteral("review") : QStringLiteral("page")});
    };
    actions.openEventInWorkspace = [this](const CalendarEvent& event) {
        calls << rigLine(QStringLiteral("openEventInWorkspace"), {event.eventId});
    };
    actions.openSettings = [this](const std::optional<QString>& section) {
        calls << rigLine(QStringLiteral("openSettings"), {section.value_or(QString())});
    };
    actions.openDeepLink = [this](const QUrl& url) { calls << rigLine(QStringLiteral("openDeepLink"), {url.toString()}); };
    actions.joinMeeting = [this](const CalendarEvent& event, bool openLink) {
        calls << rigLine(QStringLiteral("joinMeeting"), {event.eventId, openLink ? QStringLiteral("open") : QStringLiteral("stay")});
    };
    actions.recordDetectedMeeting = [this](const MeetingDetector::Detected& detected) {
        calls << rigLine(QStringLiteral("recordDetectedMeeting"), {detected.event ? detected.event->eventId : QStringLiteral("-")});
    };
    actions.listenToEvent = [this](const std::optional<CalendarEvent>& event) {
        calls << rigLine(QStringLiteral("listenToEvent"), {event ? event->eventId : QStringLiteral("-")});
    };
    actions.setCaptureMethod = [this](const CalendarEvent& event, bool notetaker) {
        calls << rigLine(QStringLiteral("setCaptureMethod"), {event.eventId, notetaker ? QStringLiteral("notetaker") : QStringLiteral("mac")});
    };
    actions.showCommandBar = [this](bool search, bool pulseMode) {
        calls << rigLine(QStringLiteral("showCommandBar"), {QString::number(search), QString::number(pulseMode)});
    };
    actions.askAboutMeeting = [this](const CalendarEvent& event) { calls << rigLine(QStringLiteral("askAboutMeeting"), {event.eventId}); };
    actions.openTasks = [this](const std::optional<QString>& id) { calls << rigLine(QStringLiteral("openTasks"), {id.value_or(QString())}); };

    context = std::make_unique<MenuBarContext>(MenuBarContext{
        MenuBarServices{*lives.harness->auth, calendar, lives.coordinator(), *permissions, *detector, *tasks, *workspace, *day,
                        *pulse, *chat, *hud.controller, hud.store, *oruCall, *glance, *shortcut, *hud.companion, store, clk,
                        hud.theme},
        std::move(actions)});
}

MenuBarRig::~MenuBarRig() = default;

QJsonObject MenuBarRig::event(const QString& id, const QString& title, int startMinutes, bool withLink) {
    const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(qint64(startMinutes) * 60);
    QJsonObject object{{QStringLiteral("event_id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("start_time"), formatISODatePlain(start)},
                       {QStringLiteral("end_time"), formatISODatePlain(start.addSecs(1800))},
                       {QStringLiteral("status"), QStringLiteral("confirmed")}};
    if (withLink) object.insert(QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/4242"));
    return object;
}

bool MenuBarRig::showEvents(const QList<QJsonObject>& events) {
    dev::CalendarModule::of(hud.lives.dev.service())->setEvents(events);
    QStringList wanted;
    for (const QJsonObject& event : events) wanted << event.value(QStringLiteral("event_id")).toString();
    CalendarService& calendar = *hud.lives.harness->calendar;
    calendar.refresh();
    return waitUntil([&] {
        QStringList loaded;
        for (const CalendarEvent& event : calendar.today()) loaded << event.eventId;
        return !calendar.isLoading() && loaded == wanted;
    });
}

void MenuBarRig::setPermissions(Permissions::Status microphone, Permissions::Status screen, Permissions::Status notifications) {
    microphone_ = microphone;
    screen_ = screen;
    notifications_ = notifications;
    permissions->refresh();
    runTask(permissions->whenRefreshed());
}

void MenuBarRig::setCaptureReady(bool ready) {
    const auto status = ready ? Permissions::Status::Granted : Permissions::Status::NotDetermined;
    setPermissions(status, status, notifications_);
}

void MenuBarRig::detectZoom(bool running) {
    machine.apps.clear();
    if (running) machine.apps.push_back(runningApplication(100, QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")));
    runTask(detector->poll());
}

void MenuBarRig::setSetupRequested(bool requested) {
    setupRequested = requested;
    Q_EMIT state.changed();
}

void MenuBarRig::addRecent(const QString& id, const QString& eventId, bool saved) {
    RecordingSummary summary;
    summary.id = id;
    summary.eventId = eventId;
    summary.title = QStringLiteral("Meeting ") + id;
    summary.durationSeconds = 1200;
    if (saved) summary.recordingId = QStringLiteral("rec-") + id;
    else summary.saveError = QStringLiteral("The upload stopped.");
    recorder().reviewHistory().add(summary);
}

} // namespace pemmo::test::popovercolumn
