// The meeting detector reading this machine (the real process table and the Xvfb window list),
// and its notifications shown by a real dunst on the private session bus and answered through
// dunst's context menu and click.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>

#include <xcb/xcb.h>

#include "X11TestSupport.h"
#include "app/MeetingDetection.h"
#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/DetectorTestSupport.h"
#include "meetings/MeetingDetector.h"
#include "platform/Notifications.h"
#include "platform/x11/WindowListWatcher.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Detected = MeetingDetector::Detected;

RunningApplication desktopApp(qint64 pid, const QString& bundle) {
    return test::runningApplication(pid, bundle, bundle);
}

// What the tests' machine reads see and count. Shared with the read in flight: a read the detector
// started may end after the detector and the test's locals are gone.
struct DesktopReads {
    std::optional<qint64> browserPid;
    std::optional<qint64> bystanderPid;
    int reads = 0;
    bool bystanderRead = false;
};

// The real process table and window list, narrowed to the browser a test starts (tests running
// beside it start meeting applications of their own). A free coroutine taking its state by
// value: a coroutine lambda would read its captures from a closure the detector owns.
QCoro::Task<MeetingDetector::Snapshot> readOwnWindows(std::function<QCoro::Task<MeetingDetector::Snapshot>(bool)> read,
                                                      std::shared_ptr<DesktopReads> state, bool withWindows) {
    ++state->reads;
    MeetingDetector::Snapshot snapshot = co_await read(withWindows);
    for (const RunningApplication& app : snapshot.applications) state->bystanderRead |= app.pid == state->bystanderPid;
    const auto ours = [&](const std::optional<RunningApplication>& app) { return app && app->pid == state->browserPid; };
    std::erase_if(snapshot.applications, [&](const RunningApplication& app) { return !ours(app); });
    if (snapshot.windows)
        std::erase_if(snapshot.windows->windows, [&](const ShareableWindow& w) { return !ours(w.owningApplication); });
    co_return snapshot;
}

std::function<QCoro::Task<MeetingDetector::Snapshot>(bool)> ownWindowsReader(std::shared_ptr<DesktopReads> state) {
    return [read = MeetingDetector::machineReader(), state](bool withWindows) {
        return readOwnWindows(read, state, withWindows);
    };
}

TEST(DetectorDesktopTest, ABrowserMeetingWindowIsAMeetDetectionWithinOnePollAndClosingItClearsIt) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    test::ManualClock clock;
    test::TempDefaults defaults;
    MeetingDetector::Inputs inputs;
    inputs.todayEvents = [] { return QList<CalendarEvent>(); };
    inputs.readiness = [] { return std::optional<RecordingReadiness>(); };
    inputs.screenRecordingGranted = &ShareableContent::screenRecordingGranted;
    auto state = std::make_shared<DesktopReads>();
    inputs.readMachine = ownWindowsReader(state);
    MeetingDetector detector(std::move(inputs), *defaults, clock);
    int polls = 0;
    QObject::connect(&detector, &MeetingDetector::changed, [&] { ++polls; });
    detector.start();

    auto browser = std::make_unique<test::TestWindows>(
        QStringLiteral("chromium"), QList<test::TestWindow>{{QStringLiteral("Meet \u2013 abc-defg-hij - Chromium"), 1000, 700}});
    ASSERT_TRUE(browser->isReady());
    state->browserPid = browser->pid();
    clock.advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return detector.detected().has_value(); }));
    EXPECT_EQ(detector.detected()->platform, MeetingLink::Platform::meet);
    EXPECT_EQ(detector.detected()->windowTitle, QStringLiteral("Meet \u2013 abc-defg-hij - Chromium"));
    EXPECT_EQ(detector.detected()->app, std::nullopt);

    browser.reset();
    clock.advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return !detector.detected().has_value(); }));
}

TEST(DetectorDesktopTest, WindowEventsDriveTheLooksAndARestingDesktopIsNeitherPolledNorWalked) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    test::ManualClock clock;
    test::TempDefaults defaults;
    MeetingDetector::Inputs inputs;
    inputs.todayEvents = [] { return QList<CalendarEvent>(); };
    inputs.readiness = [] { return std::optional<RecordingReadiness>(); };
    inputs.screenRecordingGranted = &ShareableContent::screenRecordingGranted;
    inputs.watchWindows = [](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return WindowListWatcher::start(std::move(onChange));
    };
    // A process without windows: a look never reads it.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(bystander.waitForStarted());
    auto state = std::make_shared<DesktopReads>();
    state->bystanderPid = bystander.processId();
    inputs.readMachine = ownWindowsReader(state);
    MeetingDetector detector(std::move(inputs), *defaults, clock);
    detector.start();
    ASSERT_TRUE(detector.isWatchingWindows());
    // Each look waits for the burst of changes to settle; the test's clock moves it on.
    const auto lookUntil = [&](const std::function<bool()>& done) {
        return test::waitUntil([&] {
            if (clock.pendingSleeps() > 0) clock.advance(MeetingDetector::lookDelay);
            return done();
        });
    };
    ASSERT_TRUE(lookUntil([&] { return state->reads >= 1; }));
    // At rest nothing ticks: a minute passes without the 5 s poll (other tests' windows on this
    // display may cause a look, never a tick).
    for (int i = 0; i < 12; ++i) clock.advance(MeetingDetector::pollInterval);
    const auto& asked = clock.requestedSleeps();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::chrono::milliseconds(MeetingDetector::pollInterval)), 0);

    auto browser = std::make_unique<test::TestWindows>(
        QStringLiteral("chromium"), QList<test::TestWindow>{{QStringLiteral("Inbox - Chromium"), 1000, 700}});
    ASSERT_TRUE(browser->isReady());
    state->browserPid = browser->pid();
    ASSERT_TRUE(browser->retitle(0, QStringLiteral("Meet \u2013 abc-defg-hij - Chromium")));
    ASSERT_TRUE(lookUntil([&] { return detector.detected().has_value(); }));
    EXPECT_EQ(detector.detected()->platform, MeetingLink::Platform::meet);
    EXPECT_EQ(detector.detected()->windowTitle, QStringLiteral("Meet \u2013 abc-defg-hij - Chromium"));
    EXPECT_FALSE(state->bystanderRead);

    ASSERT_TRUE(browser->retitle(0, QStringLiteral("Inbox - Chromium")));
    ASSERT_TRUE(lookUntil([&] { return !detector.detected().has_value(); }));
    ASSERT_TRUE(browser->retitle(0, QStringLiteral("Meet \u2013 xyz-abcd-efg - Chromium")));
    ASSERT_TRUE(lookUntil([&] { return detector.detected().has_value(); }));
    EXPECT_EQ(detector.detected()->windowTitle, QStringLiteral("Meet \u2013 xyz-abcd-efg - Chromium"));

    browser.reset();
    ASSERT_TRUE(lookUntil([&] { return !detector.detected().has_value(); }));
    EXPECT_FALSE(state->bystanderRead);
    bystander.kill();
    bystander.waitForFinished();
}

// A window manager that goes away may leave its client list on the root, naming none of the
// windows made since; their retitles must still wake the watcher.
TEST(WindowListWatcherTest, AClientListLeftOnTheRootHidesNoNewWindowsRetitle) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    if (test::ewmhWindowManagerRuns()) GTEST_SKIP() << "a running window manager keeps its list true";
    struct Display {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        ~Display() { xcb_disconnect(c); }
    } display;
    ASSERT_FALSE(xcb_connection_has_error(display.c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display.c)).data->root;
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(display.c, xcb_intern_atom(display.c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t clientList = atom->atom;
    std::free(atom);
    // The list names a window that is gone, as a dead manager's would.
    const xcb_window_t gone = xcb_generate_id(display.c);
    xcb_create_window(display.c, XCB_COPY_FROM_PARENT, gone, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_destroy_window(display.c, gone);
    xcb_change_property(display.c, XCB_PROP_MODE_REPLACE, root, clientList, XCB_ATOM_WINDOW, 32, 1, &gone);
    std::free(xcb_get_input_focus_reply(display.c, xcb_get_input_focus(display.c), nullptr));
    const auto removeList = qScopeGuard([&] {
        xcb_delete_property(display.c, root, clientList);
        std::free(xcb_get_input_focus_reply(display.c, xcb_get_input_focus(display.c), nullptr));
    });

    int changes = 0;
    const auto watcher = WindowListWatcher::start([&] { ++changes; });
    ASSERT_TRUE(watcher);
    test::TestWindows windows(QStringLiteral("chromium"), {{QStringLiteral("Inbox - Chromium"), 640, 480}});
    ASSERT_TRUE(windows.isReady());
    // The new window is watched before the change that tells of it is reported.
    ASSERT_TRUE(test::waitUntil([&] { return changes > 0; }));
    const int seen = changes;
    ASSERT_TRUE(windows.retitle(0, QStringLiteral("Meet \u2013 abc-defg-hij - Chromium")));
    EXPECT_TRUE(test::waitUntil([&] { return changes > seen; }));
}

class DetectorNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs an X display and a private session bus (scripts/test)";
        L10n::setLanguage(QStringLiteral("en"));
        server = std::make_unique<test::NotificationServer>();
        ASSERT_TRUE(server->isRunning());

        Environment nowhere{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
        api = std::make_unique<APIClient>(
            nowhere, HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            []() -> QCoro::Task<bool> { co_return false; });
        calendar = std::make_unique<CalendarService>(*api, clock);

        machine.granted = false;
        detection = std::make_unique<MeetingDetection>(
            *calendar, std::make_unique<MeetingDetector>(machine.inputs(), *defaults, clock),
            std::make_unique<Notifications>());
        detection->recordDetectedMeeting = [this](const Detected& d) { recorded.push_back(d); };
        detection->listenToEvent = [this](const std::optional<CalendarEvent>& e) { listened.push_back(e); };
        detection->joinMeeting = [this](const CalendarEvent& e, bool openLink) {
            joined.push_back(e);
            openedLink = openLink;
        };
        // Count the answers as they arrive, then hand them on.
        auto handler = detection->notifications().onResponse;
        detection->notifications().onResponse = [this, handler](const NotificationResponse& r) {
            responses.push_back(r);
            handler(r);
        };
    }

    void TearDown() override {
        detection.reset();
        calendar.reset();
        server.reset();
    }

    // Polls with `running` and returns what the server showed under `summary`.
    test::NotificationServer::Shown detect(std::vector<RunningApplication> running, const QString& summary) {
        apps = std::move(running);
        clock.advance(5s);
        test::runTask(detection->detector().poll());
        const auto shown = server->waitForSummary(summary);
        EXPECT_TRUE(shown) << summary.toStdString();
        return shown.value_or(test::NotificationServer::Shown{});
    }

    bool answered(std::size_t count) {
        return test::waitUntil([&] { return responses.size() >= count; });
    }

    test::ManualClock clock{test::detectorDay(10, 1)};
    test::TempDefaults defaults;
    std::unique_ptr<test::NotificationServer> server;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<CalendarService> calendar;
    test::ScriptedMachine machine;
    std::unique_ptr<MeetingDetection> detection;
    QList<CalendarEvent>& today = machine.today;
    std::optional<RecordingReadiness>& readiness = machine.readiness;
    std::vector<RunningApplication>& apps = machine.apps;
    std::vector<NotificationResponse> responses;
    std::vector<Detected> recorded;
    std::vector<std::optional<CalendarEvent>> listened;
    std::vector<CalendarEvent> joined;
    bool openedLink = true;
};

TEST_F(DetectorNotificationsTest, TheServerShowsTheTitleBodyActionsAndUrgencyAndAClickListens) {
    const auto shown = detect({desktopApp(100, "us.zoom.xos")}, QStringLiteral("Zoom call started"));
    EXPECT_EQ(shown.body, "Not on your calendar. Listen as a quick recording?");
    EXPECT_EQ(shown.urgency, "CRITICAL");
    QStringList actions = shown.actions;
    actions.sort();
    EXPECT_EQ(actions, QStringList({"default", "listen", "not_this"}));

    ASSERT_TRUE(server->click());
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(responses[0].actionIdentifier, Notifications::defaultActionIdentifier);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], *detection->detector().detected());
}

TEST_F(DetectorNotificationsTest, NotThisOneDeclinesTheNotifiedMeetingEvenAfterAnotherWasDetected) {
    const auto zoom = detect({desktopApp(100, "us.zoom.xos")}, QStringLiteral("Zoom call started"));
    const auto teams = detect({desktopApp(101, "com.microsoft.teams")}, QStringLiteral("Microsoft Teams call started"));
    ASSERT_EQ(detection->detector().detected()->platform, MeetingLink::Platform::teams);
    const Detected published = *detection->detector().detected();

    ASSERT_TRUE(server->pick(zoom.id, QStringLiteral("not_this")));
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(responses[0].actionIdentifier, "not_this");
    // Teams stays published, and Zoom, declined, is not offered while it runs.
    EXPECT_EQ(detection->detector().detected(), published);
    apps = {desktopApp(100, "us.zoom.xos"), desktopApp(101, "com.microsoft.teams")};
    test::runTask(detection->detector().poll());
    EXPECT_EQ(detection->detector().detected(), published);

    ASSERT_TRUE(server->pick(teams.id, QStringLiteral("listen")));
    ASSERT_TRUE(answered(2));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], published);
}

TEST_F(DetectorNotificationsTest, SendNotetakerHandsTheEventOverWithoutOpeningItsLink) {
    CalendarEvent event;
    event.eventId = QStringLiteral("ev-1");
    event.title = QStringLiteral("Acme renewal");
    event.startTime = test::detectorDay(10, 0);
    event.endTime = test::detectorDay(11, 0);
    event.meetingUrl = QStringLiteral("https://zoom.us/j/1");
    today = {event};
    readiness = RecordingReadiness{};
    readiness->notetakerAvailable = true;
    const auto shown = detect({desktopApp(100, "us.zoom.xos")}, QStringLiteral("Acme renewal started"));
    EXPECT_TRUE(shown.actions.contains("send_notetaker"));

    ASSERT_TRUE(server->pick(shown.id, QStringLiteral("send_notetaker")));
    ASSERT_TRUE(answered(1));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0], event);
    EXPECT_FALSE(openedLink);
}

TEST_F(DetectorNotificationsTest, BodiesAreEscapedForAMarkupServerAndOnlyTheServerAnswers) {
    NotificationRequest request;
    request.identifier = QStringLiteral("test-1");
    request.title = QStringLiteral("Escaping");
    request.body = QStringLiteral("<img src=\"x\"/> <b>Acme</b> & co");
    request.categoryIdentifier = MeetingDetector::meetingCategory;
    request.userInfo = {{QStringLiteral("kind"), QStringLiteral("detected")}};
    test::runTask(detection->notifications().add(request));
    const auto shown = server->waitForSummary(QStringLiteral("Escaping"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, "&lt;img src=&quot;x&quot;/&gt; &lt;b&gt;Acme&lt;/b&gt; &amp; co");

    // Another program on the bus claims an answer for our notification: ignored.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-other"));
    ASSERT_TRUE(other.isConnected());
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    forged << shown->id << QStringLiteral("not_this");
    ASSERT_TRUE(other.send(forged));
    // Then the real server answers: only that one arrives.
    ASSERT_TRUE(server->pick(shown->id, QStringLiteral("listen")));
    // Sent earlier, the forged answer would have arrived first.
    ASSERT_TRUE(answered(1));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].actionIdentifier, "listen");
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-other"));
}

} // namespace
} // namespace pemmo
