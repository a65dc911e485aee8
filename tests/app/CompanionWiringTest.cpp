// The companion in the application state, against the development service: a meeting starting
// soon becomes the current activity while signed in (and nothing while signed out), the workspace
// companion is bound and learns its assistant, and the activity card's handlers reach the routing.
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <tuple>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/AppWiring.h"
#include "app/CompanionControl.h"
#include "companionviews/CompanionActivityDetail.h"
#include "shell/StatusItemLook.h"
#include "ui/AccentButton.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/CalendarService.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

QJsonObject companionEvent(const QString& id, qint64 secondsAhead, bool link) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(secondsAhead);
    QJsonObject event{{QStringLiteral("event_id"), id},
                      {QStringLiteral("title"), QStringLiteral("Northwind sync")},
                      {QStringLiteral("start_time"), start.toString(Qt::ISODate)},
                      {QStringLiteral("end_time"), start.addSecs(1800).toString(Qt::ISODate)}};
    if (link) event.insert(QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/1234567890"));
    return event;
}

class CompanionWiringTest : public ::testing::Test {
protected:
    CompanionWiringTest() {
        L10n::setLanguage(QStringLiteral("en"));
        HUDPrefs::shared().setShowUpcoming(true);
        // The seeded day stays (the recorder's history checks its events are still there), moved
        // out of the next five minutes so that only this test's meeting is about to start.
        dev::CalendarModule& calendar = *dev::CalendarModule::of(dev.service());
        QList<QJsonObject> events;
        const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(600);
        for (QJsonObject event : calendar.events()) {
            const QDateTime start = QDateTime::fromString(event.value(QStringLiteral("start_time")).toString(), Qt::ISODate);
            if (start.isValid() && start > QDateTime::currentDateTimeUtc().addSecs(-60) && start < soon)
                event.insert(QStringLiteral("start_time"), start.addSecs(3 * 3600).toString(Qt::ISODate));
            events.append(event);
        }
        events << companionEvent(QStringLiteral("soon"), 150, false) << companionEvent(QStringLiteral("later"), 320, false)
               << companionEvent(QStringLiteral("linked"), 3600, true);
        calendar.setEvents(events);
        app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
        AppRouting::Hooks& hooks = app->routing().hooks;
        hooks.showWorkspace = [this](const CockpitDestination& d) { shown.append(d); };
        hooks.openPulseWork = [this](const QString& id) { works.append(id); };
        hooks.showPhone = [this] { ++phones; };
        hooks.startNotetaker = [this](const CalendarEvent& e) { notetakerFor.append(e.eventId); };
        hooks.startRecording = [this](const std::optional<CalendarEvent>& e, const std::optional<RunningApplication>&) {
            recordedHere.append(e ? e->eventId : QString());
        };
        hooks.openInBrowser = [](const QUrl&) {};
    }
    ~CompanionWiringTest() override {
        app.reset();
        test::roundTripTo(dev);
    }

    void signIn() {
        ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto& today = app->calendar().today();
            return std::any_of(today.begin(), today.end(), [](const CalendarEvent& e) { return e.eventId == u"linked"; });
        }));
    }
    CompanionActivity activity(const QString& id, CompanionActivity::Kind kind) {
        return CompanionActivity(id, kind, CompanionActivity::Phase::Live);
    }

    // The meetings lie up to an hour ahead: all on today's calendar, also in the hour before midnight.
    test::ScopedTimeZone zone{test::ScopedTimeZone::middayNow()};
    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    test::TempDefaults defaults;
    std::unique_ptr<AppState> app;
    QList<CockpitDestination> shown;
    QStringList works;
    QStringList notetakerFor;
    QStringList recordedHere;
    int phones = 0;
};

TEST_F(CompanionWiringTest, AMeetingSoonIsTheActivityOnlyWhileSignedIn) {
    app->refreshActivity();
    EXPECT_FALSE(app->activity().current());
    signIn();
    app->refreshActivity();
    ASSERT_TRUE(app->activity().current());
    EXPECT_EQ(app->activity().current()->id, QStringLiteral("upcoming:soon"));
    EXPECT_EQ(app->activity().current()->status, QStringLiteral("Meeting in 3 min"));
    StatusItemState tray;
    tray.activity = app->activity().current();
    EXPECT_EQ(statusItemLook(tray).trayToolTip(), QStringLiteral("Pemmo · Meeting in 3 min"));

    // The panel's card for it: "Open meeting plan" opens the meeting's page.
    bool hidden = false;
    std::unique_ptr<CompanionActivityDetail> card(app->companionControl().makeActivityDetail([&] { hidden = true; }));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->primaryButton()->title(), QStringLiteral("Join & listen"));
    ASSERT_TRUE(card->secondaryButton());
    card->secondaryButton()->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].eventId, QStringLiteral("soon"));
    card->hideButton()->click();
    EXPECT_TRUE(hidden);

    // Bound to the user, the companion learns its assistant, its quick actions and the brief.
    WorkspaceCompanion& companion = app->workspaceCompanion();
    EXPECT_EQ(companion.userID(), QStringLiteral("dev-user-1"));
    EXPECT_TRUE(test::waitUntil([&] { return companion.starters().size() == 5 && companion.briefLoaded(); }));
    EXPECT_EQ(companion.chatbotID(), QStringLiteral("oru-dev"));

    // While shown, the activity moves with every second; at rest the tick waits for the next
    // meeting to enter its last five minutes ("later", 320 s ahead), and never beyond 30 s.
    EXPECT_EQ(app->wiring().activityTickInterval(), 1000);
    HUDPrefs::shared().setShowUpcoming(false);
    app->refreshActivity();
    EXPECT_FALSE(app->activity().current());
    EXPECT_GT(app->wiring().activityTickInterval(), 10'000);
    EXPECT_LE(app->wiring().activityTickInterval(), 20'050);
    // A saved recording's card shows no time: it is paced as at rest; a clock brings the second back.
    using Phase = CompanionActivity::Phase;
    for (const auto& [phase, seconds, everySecond] : {std::tuple{Phase::Ready, std::optional<qint64>(), false},
                                                      std::tuple{Phase::Saved, std::optional<qint64>(), false},
                                                      std::tuple{Phase::Working, std::optional<qint64>(), true},
                                                      std::tuple{Phase::Live, std::optional<qint64>(42), true}}) {
        app->activity().publish({CompanionActivity(QStringLiteral("meeting:done"), CompanionActivity::Kind::Meeting, phase,
                                                   QStringLiteral("Done"), QStringLiteral("Notes ready"), {}, seconds)});
        EXPECT_EQ(app->wiring().activityTickInterval() == 1000, everySecond) << int(phase);
    }
    HUDPrefs::shared().setShowUpcoming(true);

    app->auth().signOut(false);
    ASSERT_TRUE(test::waitUntil([&] { return !app->auth().state().isSignedIn(); }));
    app->refreshActivity();
    EXPECT_FALSE(app->activity().current());
    EXPECT_FALSE(companion.userID());
}

TEST_F(CompanionWiringTest, TheCardHandlersReachTheRouting) {
    using Kind = CompanionActivity::Kind;
    signIn();
    CompanionActivityStore& store = app->activity();
    ASSERT_TRUE(store.onOpen && store.onJoin && store.onEndFocus);

    store.onOpen(activity(QStringLiteral("work:w-7"), Kind::Work));
    EXPECT_EQ(works, QStringList{QStringLiteral("w-7")});
    EXPECT_EQ(app->companionWorkID(), QStringLiteral("w-7"));

    store.onOpen(activity(QStringLiteral("upcoming:soon"), Kind::Upcoming));
    store.onOpen(activity(QStringLiteral("upcoming:gone"), Kind::Upcoming)); // no longer today: nothing
    store.onOpen(activity(QStringLiteral("meet:current"), Kind::Meet));      // the Meet ended
    store.onOpen(activity(QStringLiteral("focus:1.0"), Kind::Focus));
    store.onOpen(activity(QStringLiteral("call:current"), Kind::Call));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, CockpitDestination::Kind::meeting);
    EXPECT_EQ(shown[0].eventId, QStringLiteral("soon"));
    EXPECT_EQ(shown[1].path, QStringLiteral("/chat"));
    EXPECT_EQ(shown[2].path, QStringLiteral("/tasks"));
    EXPECT_EQ(phones, 1);

    // The notetaker joins only a meeting with a link; without one the meeting is captured here
    // (or the capture set-up is asked for first).
    defaults->set(QStringLiteral("pemmo.capture.method"), QStringLiteral("notetaker"));
    const int setupTicks = app->routing().captureSetupTick();
    store.onJoin(activity(QStringLiteral("upcoming:soon"), Kind::Upcoming));
    EXPECT_TRUE(notetakerFor.isEmpty());
    EXPECT_TRUE(recordedHere == QStringList{QStringLiteral("soon")} || app->routing().captureSetupTick() > setupTicks);
    ASSERT_TRUE(test::waitUntil([&] { return app->calendar().readiness().has_value(); }));
    store.onJoin(activity(QStringLiteral("upcoming:linked"), Kind::Upcoming));
    EXPECT_EQ(notetakerFor, QStringList{QStringLiteral("linked")});
    store.onJoin(activity(QStringLiteral("focus:1.0"), Kind::Focus)); // only upcoming meetings join
    EXPECT_EQ(notetakerFor.size(), 1);
}

TEST_F(CompanionWiringTest, AnotherRecordedMeetingEndsTheDetachment) {
    signIn();
    WorkspaceCompanion& companion = app->workspaceCompanion();
    companion.setDetachedMeetingId(QStringLiteral("linked"));
    const auto& today = app->calendar().today();
    const auto soon = std::find_if(today.begin(), today.end(), [](const CalendarEvent& e) { return e.eventId == u"soon"; });
    ASSERT_NE(soon, today.end());
    const CalendarEvent event = *soon;
    app->recording().startNotetaker(event);
    ASSERT_TRUE(test::waitUntil([&] { return app->recording().event().has_value(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !companion.detachedMeetingId().has_value(); }));
}

} // namespace
} // namespace pemmo
