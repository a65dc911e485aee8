// The popover's live, detected and notifications cards built offscreen and driven with clicks:
// two presses to stop, Done closing only a finished recording, the disabled retry, the live second
// rebuilding nothing, the over-time colour, the long wait showing on time, the prompt's close and
// its narrow layout.
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "capture/CaptureEngine.h"
#include "popover/DetectedCard.h"
#include "popover/LiveCard.h"
#include "popover/MenuBarState.h"
#include "popover/NotificationsPromptCard.h"
#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "meetings/CalendarService.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/IconButton.h"
#include "ui/Tokens.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;
using PKind = Phase::Kind;

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A coordinator that reaches no service: its state is set directly, as the views see it.
struct OfflineRecorder {
    OfflineRecorder()
        : environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                      QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))},
          auth(environment, store), calendar(auth.api()), capture(*defaults), languages(nullptr, *defaults) {
        RecordingCoordinator::Options options;
        options.defaults = defaults.get();
        options.clock = &clock;
        options.spoolRoot = spool.path();
        options.screenRecordingGranted = [] { return false; };
        recorder = std::make_unique<RecordingCoordinator>(auth, calendar, capture, languages, options);
    }
    TempDefaults defaults;
    QTemporaryDir spool;
    ManualClock clock;
    Environment environment;
    MemorySecureStore store;
    AuthService auth;
    CalendarService calendar;
    CaptureEngine capture;
    LanguageService languages;
    std::unique_ptr<RecordingCoordinator> recorder;
};

CalendarEvent acmeReview(const QDateTime& start) {
    CalendarEvent e;
    e.eventId = QStringLiteral("e1");
    e.title = QStringLiteral("Acme pilot review");
    e.startTime = start;
    e.endTime = start.addSecs(1800);
    e.meetingUrl = QStringLiteral("https://zoom.us/j/123456");
    return e;
}

RecordingCoordinator::Summary unsavedSummary() {
    RecordingCoordinator::Summary s;
    s.id = QStringLiteral("s1");
    s.eventId = QStringLiteral("e1");
    s.saveError = QStringLiteral("Pemmo has not confirmed the recording. Retry saving.");
    return s;
}

class PopoverCards : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }

    LiveCard::Value liveValue(qint64 elapsed, std::optional<qint64> scheduled = 1800) {
        LiveCard::Value v;
        v.phase = Phase::of(PKind::live);
        v.title = QStringLiteral("Acme pilot review");
        v.statusLine = QStringLiteral("Live · Zoom");
        v.sourceLabel = QStringLiteral("Meeting app + microphone");
        v.elapsed = elapsed;
        v.scheduled = scheduled;
        return v;
    }
    LiveCard::Actions recordingActions() {
        LiveCard::Actions a;
        a.stop = [this] { ++stops; };
        a.close = [this] { ++closes; };
        a.retrySave = [this](const RecordingCoordinator::Summary& s) { retried.append(s.id); };
        a.openReview = [this](const QString& id) { reviewed.append(id); };
        return a;
    }

    ManualClock clock;
    int stops = 0;
    int closes = 0;
    QStringList retried;
    QStringList reviewed;
};

// ---- The live card.

TEST_F(PopoverCards, StoppingTakesTwoPressesWithinThreeSeconds) {
    LiveCard card(liveValue(60), recordingActions(), &clock);
    card.resize(372, 220);
    card.show();
    ASSERT_EQ(card.buttonTitles(), (QStringList{"Open Pemmo window", "Stop & save"}));

    click(card.buttonAt(1));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(card.buttonTitles()[1], "Stop now?");
    // Too late: the button disarmed itself, so the next press arms it again.
    clock.advance(3100ms);
    ASSERT_TRUE(waitUntil([&] { return card.buttonTitles()[1] == "Stop & save"; }));
    click(card.buttonAt(1));
    EXPECT_EQ(stops, 0);
    clock.advance(2900ms);
    click(card.buttonAt(1));
    EXPECT_EQ(stops, 1);
}

TEST_F(PopoverCards, TheLiveSecondUpdatesInPlaceAndOverTimeTurnsTheTimeRed) {
    LiveCard card(liveValue(1799), recordingActions(), &clock);
    card.resize(372, 220);
    card.show();
    const int rebuilds = card.rebuilds();
    const auto children = card.findChildren<QWidget*>().size();
    const QColor primary = Color::textPrimary().resolve(&card);
    const QColor danger = Color::danger().resolve(&card);

    struct Step {
        qint64 elapsed;
        QString time;
        bool overtime;
    };
    const Step steps[] = {{1799, "29:59", false}, {1800, "30:00", false}, {1801, "30:01", true}, {3600, "1:00:00", true}};
    for (const Step& s : steps) {
        card.setValue(liveValue(s.elapsed));
        EXPECT_EQ(card.timeText(), s.time);
        EXPECT_EQ(card.timeColor(), s.overtime ? danger : primary) << s.time.toStdString();
        EXPECT_EQ(card.showsOvertimeMark(), s.overtime) << s.time.toStdString();
    }
    EXPECT_EQ(card.rebuilds(), rebuilds);
    EXPECT_EQ(card.findChildren<QWidget*>().size(), children);
    EXPECT_EQ(card.middleText(), "Meeting app + microphone");
}

TEST_F(PopoverCards, RetrySaveIsDisabledWhileItRuns) {
    LiveCard::Value v;
    v.phase = Phase::done(unsavedSummary());
    v.savePending = true;
    v.retryingSave = true;
    LiveCard card(v, recordingActions(), &clock);
    card.resize(372, 200);
    card.show();
    ASSERT_EQ(card.buttonTitles(), (QStringList{"Done", "Retrying…"}));
    EXPECT_FALSE(card.buttonAt(1)->isEnabled());
    click(card.buttonAt(1));
    EXPECT_TRUE(retried.isEmpty());

    v.retryingSave = false;
    card.setValue(v);
    ASSERT_EQ(card.buttonTitles(), (QStringList{"Done", "Retry save"}));
    EXPECT_TRUE(card.buttonAt(1)->isEnabled());
    click(card.buttonAt(1));
    EXPECT_EQ(retried, QStringList{"s1"});
}

TEST_F(PopoverCards, DoneClosesOnlyAFinishedRecordingOfTheCoordinator) {
    OfflineRecorder offline;
    RecordingCoordinator& recorder = *offline.recorder;
    recorder.setStateForTesting(CaptureMethod::mac, acmeReview(offline.clock.now()), std::nullopt, std::nullopt);
    recorder.setPhase(Phase::of(PKind::live));
    QStringList reviews;
    LiveCard card(recorder, offline.clock, {}, [&](const QString& id) { reviews.append(id); });
    card.resize(372, 220);
    card.show();
    EXPECT_EQ(card.titleText(), "Acme pilot review");
    EXPECT_FALSE(card.buttonTitles().contains("Done"));

    // The coordinator publishes; the card follows.
    RecordingCoordinator::Summary saved = unsavedSummary();
    saved.saveError.reset();
    saved.recordingId = QStringLiteral("rec-1");
    recorder.setPhase(Phase::done(saved));
    ASSERT_EQ(card.buttonTitles(), (QStringList{"Done", "Review"}));
    EXPECT_EQ(card.statusText(), "Wrapped up · notes on their way");
    click(card.buttonAt(1));
    EXPECT_EQ(reviews, QStringList{"e1"});
    click(card.buttonAt(0));
    EXPECT_EQ(recorder.phase().kind(), PKind::idle);
    EXPECT_FALSE(recorder.event().has_value());

    // A card still showing Done while the coordinator has moved on closes nothing.
    recorder.setPhase(Phase::failed(QStringLiteral("The microphone is busy.")));
    LiveCard::Actions closeOnly;
    closeOnly.close = [&] { recorder.dismissFinished(); };
    LiveCard stale(LiveCard::derive(recorder, offline.clock.now()), closeOnly, &offline.clock);
    recorder.setPhase(Phase::of(PKind::preparing));
    stale.show();
    click(stale.buttonAt(0));
    EXPECT_EQ(recorder.phase().kind(), PKind::preparing);
}

TEST_F(PopoverCards, ANotetakerWaitingLongShowsOnTimeWithoutTheCoordinatorPublishing) {
    OfflineRecorder offline;
    RecordingCoordinator& recorder = *offline.recorder;
    NotetakerBot bot;
    bot.id = QStringLiteral("bot-1");
    bot.status = QStringLiteral("in_waiting_room");
    recorder.setStateForTesting(CaptureMethod::notetaker, acmeReview(offline.clock.now()), bot,
                                offline.clock.now().addSecs(-85));
    recorder.setPhase(Phase::of(PKind::waiting));
    LiveCard card(recorder, offline.clock, {}, {});
    card.resize(372, 260);
    card.show();
    EXPECT_FALSE(card.value().waitingLong);
    EXPECT_EQ(card.buttonTitles(), (QStringList{"Open meeting", "Cancel notetaker"}));
    EXPECT_EQ(card.timeText(), QString()); // the mark stands in for the ring and the time
    EXPECT_EQ(card.middleText(), "In the waiting room. The host needs to let “Pemmo Notetaker” in.");

    offline.clock.advance(6s); // 91 s in the waiting room
    ASSERT_TRUE(waitUntil([&] { return card.value().waitingLong; }));
    EXPECT_EQ(card.middleText(), "Still in the waiting room — ask the host to admit “Pemmo Notetaker”.");
    // At exactly 90 s it has not waited long yet.
    EXPECT_FALSE(LiveCard::derive(recorder, offline.clock.now().addSecs(-1)).waitingLong);
}

// ---- The detected meeting.

TEST_F(PopoverCards, TheDetectedCardOffersTheNotetakerOnlyForACalendarMeeting) {
    MeetingDetector::Detected calendarMeeting;
    calendarMeeting.platform = MeetingLink::Platform::zoom;
    calendarMeeting.event = acmeReview(QDateTime::currentDateTimeUtc());
    int listens = 0, sends = 0, dismissals = 0;
    DetectedCard card(calendarMeeting, true, [&] { ++listens; }, [&] { ++sends; }, [&] { ++dismissals; });
    card.resize(372, 160);
    card.show();
    ASSERT_NE(card.notetakerButton(), nullptr);
    EXPECT_EQ(card.notetakerButton()->accessibleName(), "Send Pemmo Notetaker");
    click(card.notetakerButton());
    click(card.listenButton());
    click(card.dismissButton());
    EXPECT_EQ(std::tuple(listens, sends, dismissals), std::tuple(1, 1, 1));

    MeetingDetector::Detected zoom;
    zoom.platform = MeetingLink::Platform::zoom;
    DetectedCard quick(zoom, true, [] {}, [] {}, [] {});
    EXPECT_EQ(quick.notetakerButton(), nullptr);
    EXPECT_EQ(quick.subtitleText(), "Not on your calendar — listen as a quick recording");
}

TEST_F(PopoverCards, ALongDetectedTitleWrapsToTwoLinesAtMost) {
    MeetingDetector::Detected detected;
    detected.platform = MeetingLink::Platform::meet;
    detected.event = acmeReview(QDateTime::currentDateTimeUtc());
    detected.event->title = QStringLiteral("Quarterly business review with the whole Acme procurement, security, legal "
                                           "and finance teams about the renewal of the enterprise agreement");
    DetectedCard card(detected, false, [] {}, [] {}, [] {});
    card.resize(372, 200);
    card.show();
    QCoreApplication::processEvents();
    const QString shown = card.titleText();
    EXPECT_EQ(shown.count(u'\n'), 1);
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
}

// ---- The notifications prompt.

TEST_F(PopoverCards, ThePromptsCloseStoresItsFlagAndItsWordingFollowsTheStatus) {
    TempDefaults defaults;
    int requests = 0, settings = 0;
    NotificationsPromptCard card(Permissions::Status::NotDetermined, [&] { ++requests; }, [&] { ++settings; },
                                 [&] { MenuBarState(*defaults).setNotificationsPromptDismissed(true); });
    card.resize(372, 140);
    card.show();
    EXPECT_EQ(card.messageText(), "So Pemmo can tell you when a meeting starts and remind you before the next one.");
    EXPECT_EQ(card.requestButton()->text(), "Allow");
    click(card.requestButton());
    click(card.settingsButton());
    EXPECT_EQ(std::pair(requests, settings), std::pair(1, 1));

    card.setStatus(Permissions::Status::Denied);
    EXPECT_EQ(card.messageText(), "No notification service answered, so Pemmo cannot tell you when a meeting starts.");
    EXPECT_EQ(card.requestButton()->text(), "Try again");

    MenuBarState state(*defaults);
    EXPECT_FALSE(state.notificationsPromptDismissed());
    ASSERT_NE(card.dismissButton(), nullptr);
    click(card.dismissButton());
    EXPECT_TRUE(state.notificationsPromptDismissed());
    EXPECT_TRUE(defaults->boolean(QStringLiteral("pemmo.notificationsPrompt.dismissed")).value_or(false));

    NotificationsPromptCard noClose(Permissions::Status::Denied, [] {}, [] {}, {});
    EXPECT_EQ(noClose.dismissButton(), nullptr);
}

TEST_F(PopoverCards, ANarrowPromptStacksItsControls) {
    NotificationsPromptCard card(Permissions::Status::Denied, [] {}, [] {}, [] {});
    card.resize(372, 160);
    card.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.controlsStacked());
    EXPECT_EQ(card.requestButton()->geometry().center().y(), card.settingsButton()->geometry().center().y());

    card.resize(220, 220);
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.controlsStacked());
    EXPECT_GT(card.settingsButton()->y(), card.requestButton()->y());
    EXPECT_EQ(card.settingsButton()->x(), card.requestButton()->x());

    card.resize(372, 160);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.controlsStacked());
}

} // namespace
} // namespace pemmo::test
