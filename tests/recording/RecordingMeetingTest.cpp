// A live recording of a calendar event against the development service and the test sound server:
// pausing and resuming (also with the microphone gone), the meeting's account context and CRM
// writes, and the room roster with its voices and the recording notice.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/APIClient.h"
#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/LiveSession.h"
#include "devservice/modules/Opportunities.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/Announcer.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "live/CrmUpdate.h"
#include "recording/RecordingHarness.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;
using CrmState = RecordingCoordinator::CrmUpdateState;

const bool meetingPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

class RecordingMeetingTest : public ::testing::Test {
public:
    void SetUp() override {
        L10n::setLanguage(QStringLiteral("en"));
        announcer::setScreenReaderActiveForTesting(false);
    }
    void make(PulseContext* pulse = nullptr) {
        const Environment environment = recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase());
        harness = std::make_unique<RecordingHarness>(environment, Clock::system(), spool.path(), *defaults, true, true,
                                                     pulse);
        ASSERT_TRUE(harness->signedIn());
    }
    RecordingCoordinator& coordinator() { return *harness->coordinator; }
    dev::CalendarModule& calendar() { return *dev::CalendarModule::of(dev.service()); }
    dev::LiveSessionModule& live() { return *dev::LiveSessionModule::of(dev.service()); }
    dev::OpportunitiesModule& opportunities() { return *dev::OpportunitiesModule::of(dev.service()); }

    // The first development event, with these attendees, recorded until the roster was seeded.
    QString recordEvent(const QJsonArray& attendees = {}) {
        const QString id = calendar().events().first().value(QStringLiteral("event_id")).toString();
        calendar().updateEvent(id, QJsonObject{{QStringLiteral("attendees"), attendees}});
        const auto event = CalendarEvent::fromJson(JSONValue::fromAny(*calendar().event(id)));
        EXPECT_TRUE(event.has_value());
        const qsizetype seeded = live().commands(QStringLiteral("attendees")).size();
        coordinator().startRecording(*event, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return coordinator().phase().kind() == Phase::Kind::live; }))
            << coordinator().phase().message().toStdString();
        EXPECT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("attendees")).size() > seeded; }));
        return id;
    }
    void stopRecording() {
        coordinator().stop();
        waitUntil([&] { return coordinator().isFinished(); }, 60s);
    }
    // The names of the last roster the live session got, as "name <email> source".
    QStringList sentRoster() {
        QStringList names;
        for (const QJsonValue& entry : live().commands(QStringLiteral("attendees")).last().value(QStringLiteral("attendees")).toArray()) {
            const QJsonObject o = entry.toObject();
            names.append(o.value(QStringLiteral("name")).toString() + u" <" + o.value(QStringLiteral("email")).toString() +
                         u"> " + o.value(QStringLiteral("source")).toString());
        }
        return names;
    }
    QStringList roster() {
        QStringList names;
        for (const RoomAttendee& a : coordinator().roster()) names.append(a.name + u" <" + a.email + u"> " + a.source);
        return names;
    }
    // Pushes a message and waits until the client has read it.
    void push(const QJsonObject& message) {
        bool seen = false;
        auto connection = QObject::connect(&coordinator().live(), &LiveSessionClient::changed, [&] { seen = true; });
        live().push(message);
        waitUntil([&] { return seen; });
        QObject::disconnect(connection);
    }

    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    std::unique_ptr<RecordingHarness> harness;
};

// ---- Pause and resume.

TEST_F(RecordingMeetingTest, PauseStopsScreenContextAndResumeRestartsTheCapture) {
    make();
    coordinator().setPaused(true); // not live yet: nothing happens
    EXPECT_FALSE(coordinator().changingCapture());
    recordEvent();
    push(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_transcript")}, {QStringLiteral("result_id"), QStringLiteral("p1")},
                     {QStringLiteral("speaker"), QStringLiteral("spk_1")}, {QStringLiteral("text"), QStringLiteral("so the")},
                     {QStringLiteral("source"), QStringLiteral("meeting")}, {QStringLiteral("is_partial"), true}});
    ASSERT_EQ(coordinator().voices().size(), 1);
    EXPECT_TRUE(coordinator().voices().first().speakingNow);

    coordinator().setPaused(true);
    runUntilFinished(coordinator().whenPauseChanged(), scaled(kSafetyNet));
    EXPECT_TRUE(coordinator().isPaused());
    EXPECT_FALSE(coordinator().changingCapture());
    coordinator().setPaused(true); // already paused
    EXPECT_FALSE(coordinator().changingCapture());
    ASSERT_TRUE(waitUntil([&] { return !live().commands(QStringLiteral("screen_context_state")).isEmpty(); }));
    EXPECT_EQ(live().commands(QStringLiteral("screen_context_state")).first().value(QStringLiteral("watching")), QJsonValue(false));
    // A line still being spoken does not count while paused.
    EXPECT_TRUE(coordinator().voices().isEmpty());

    coordinator().setPaused(false);
    // The restart can finish before setPaused returns (the sound server answers at once); only while it still
    // runs is a second request there to be ignored.
    if (coordinator().changingCapture()) coordinator().setPaused(true); // ignored while the resume runs
    runUntilFinished(coordinator().whenPauseChanged(), 20s);
    EXPECT_FALSE(coordinator().isPaused());
    EXPECT_FALSE(coordinator().changingCapture());
    EXPECT_TRUE(coordinator().capture().isRunning());
    EXPECT_FALSE(coordinator().pauseFailureStatus());
    stopRecording();
    EXPECT_TRUE(coordinator().phase().summary()->isSaved());
}

TEST_F(RecordingMeetingTest, AResumeWithoutAMicrophoneKeepsTheRecordingPausedUntilItIsBack) {
    // A server of this test's own, whose only input the test unplugs.
    PrivateServer server({QStringLiteral("module-null-sink sink_name=pemmo_gone_sink")});
    ASSERT_TRUE(server.isReady());
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("pemmo_gone_sink")});
    const QString micName = QStringLiteral("pemmo_gone_mic");
    auto mic = std::make_unique<ToneSource>(micName, 440, QString(), server.address());
    ASSERT_TRUE(mic->ok());
    server.pactl({QStringLiteral("set-default-source"), micName});
    PulseContext pulse(server.address());
    make(&pulse);
    QStringList spoken;
    announcer::setScreenReaderActiveForTesting(true);
    announcer::setPosterForTesting([&](QObject*, const QString& text, int) { spoken.append(text); });
    recordEvent();
    coordinator().setPaused(true);
    runUntilFinished(coordinator().whenPauseChanged(), scaled(kSafetyNet));
    ASSERT_TRUE(coordinator().isPaused());

    mic.reset();

    const QString failure = QStringLiteral("Could not resume audio. Check your microphone and try again.");
    coordinator().setPaused(false);
    runUntilFinished(coordinator().whenPauseChanged(), scaled(kSafetyNet));
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator().isPaused());
    EXPECT_EQ(coordinator().pauseFailureStatus(), failure);
    EXPECT_EQ(coordinator().transcriptStatus(), failure);
    EXPECT_EQ(coordinator().statusLine(), failure);
    EXPECT_TRUE(spoken.contains(failure));

    mic = std::make_unique<ToneSource>(micName, 440, QString(), server.address());
    ASSERT_TRUE(mic->ok());
    server.pactl({QStringLiteral("set-default-source"), micName});
    ASSERT_TRUE(waitUntil([&] { return server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                           ->contains(QStringLiteral("pemmo_gone_mic")); }));
    coordinator().setPaused(false);
    EXPECT_FALSE(coordinator().pauseFailureStatus()); // the next request clears the old text at once
    runUntilFinished(coordinator().whenPauseChanged(), scaled(kSafetyNet));
    EXPECT_FALSE(coordinator().isPaused());
    EXPECT_FALSE(coordinator().transcriptStatus());
    announcer::setPosterForTesting({});
    announcer::setScreenReaderActiveForTesting(false);
    stopRecording();
    harness.reset(); // its capture engine records from `pulse`
}

TEST_F(RecordingMeetingTest, AfterASoundServerRestartTheMeetingAudioStatusClearsAndTheRecordingKeepsItsLength) {
    PrivateServer server({QStringLiteral("module-null-sink sink_name=out"), QStringLiteral("module-null-sink sink_name=mic_sink"),
                          QStringLiteral("module-remap-source master=mic_sink.monitor source_name=mic")});
    ASSERT_TRUE(server.isReady());
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("out")});
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
    // The application's own connections: the capture connection and the watching one beside it.
    PulseContext pulse(server.address(), PulseContext::kCaptureBatching);
    TonePlayer voice(440, QStringLiteral("Pemmo Test Voice"), {}, QStringLiteral("mic_sink"), server.address());
    TonePlayer meeting(1000, QStringLiteral("Pemmo Test Meeting"), {}, QStringLiteral("out"), server.address());
    ASSERT_TRUE(voice.waitUntilPlaying(&pulse) && meeting.waitUntilPlaying(&pulse));
    // Its capture engine records from `pulse`: gone first, also when an assertion ends the test.
    const auto releaseHarness = qScopeGuard([&] { harness.reset(); });
    make(&pulse);
    recordEvent();
    QElapsedTimer recording;
    recording.start();
    using Kind = CaptureEngine::Source::Kind;
    ASSERT_EQ(coordinator().capture().source().kind, Kind::screenCaptureKit);
    EXPECT_FALSE(coordinator().statusLine());

    // The stopped status may show only briefly where the server is back at once: every status the
    // coordinator shows is looked at as it changes.
    std::optional<QString> stoppedSeen;
    const auto watch = QObject::connect(&coordinator(), &RecordingCoordinator::changed, [&] {
        const auto line = coordinator().statusLine();
        if (line && line->startsWith(QStringLiteral("Meeting audio stopped"))) stoppedSeen = *line;
    });
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return stoppedSeen.has_value(); }));
    QObject::disconnect(watch);
    const QString stopped = *stoppedSeen;
    EXPECT_EQ(stopped, QStringLiteral("Meeting audio stopped: The connection to the sound server was lost."));
    ASSERT_TRUE(waitUntil([&] { return coordinator().capture().source().kind == Kind::screenCaptureKit; }, 60s));
    // Once the lane is back the status reads as for any running recording.
    EXPECT_TRUE(waitUntil([&] { return !coordinator().statusLine(); })) << coordinator().statusLine()->toStdString();
    EXPECT_NE(coordinator().transcriptStatus(), stopped);
    EXPECT_EQ(coordinator().statusSymbol(), QStringLiteral("exclamationmark.triangle.fill"));
    stopRecording();
    const double wall = double(recording.elapsed()) / 1000.0;
    const auto summary = coordinator().phase().summary();
    ASSERT_TRUE(summary && summary->isSaved());

    // The outage is silence in the file, which keeps the recording's length.
    QTemporaryDir out;
    const QString webm = out.filePath(QStringLiteral("recording.webm"));
    ASSERT_TRUE(dev::RecordingStreams::of(dev.service())->writeRecording(summary->id, webm));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), webm,
                                            QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                                            QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const double decoded = double(ffmpeg.readAllStandardOutput().size()) / 32000.0;
    EXPECT_GT(decoded, wall - 1.5) << "decoded " << decoded << " s of " << wall << " s";
    harness.reset(); // its capture engine records from `pulse`
}

TEST_F(RecordingMeetingTest, LabelledBookmarks) {
    make();
    recordEvent();
    coordinator().bookmarkWithLabel(QStringLiteral("   \n"), 0);
    coordinator().bookmarkWithLabel(QString(100, u'x'), -4);
    coordinator().bookmarkWithLabel(QStringLiteral(" pricing "), 42);
    // Characters as a person counts them: an emoji with its skin tone or a flag is never split.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    coordinator().bookmarkWithLabel(QString(79, u'x') + thumbs + QStringLiteral("tail"), 5);
    coordinator().bookmarkWithLabel(flag.repeated(100), 6);
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("bookmark")).size() == 5; }));
    const auto sent = live().commands(QStringLiteral("bookmark"));
    EXPECT_FALSE(sent[0].contains(QStringLiteral("label")));
    EXPECT_EQ(sent[1].value(QStringLiteral("label")).toString(), QString(80, u'x'));
    EXPECT_EQ(sent[1].value(QStringLiteral("at_seconds")).toInt(), 0);
    EXPECT_EQ(sent[2].value(QStringLiteral("label")).toString(), QStringLiteral("pricing"));
    EXPECT_EQ(sent[2].value(QStringLiteral("at_seconds")).toInt(), 42);
    EXPECT_EQ(sent[3].value(QStringLiteral("label")).toString(), QString(79, u'x') + thumbs);
    EXPECT_EQ(sent[4].value(QStringLiteral("label")).toString(), flag.repeated(80));
    EXPECT_EQ(coordinator().bookmarks(), 5);
    stopRecording();
}

// ---- Account context and CRM updates.

TEST(RecordingCrmRules, ProposedValuesAndTheirBodies) {
    struct Case {
        const char* field;
        QString value;
        std::optional<QByteArray> body; // absent: refused (error); "-": not written at all
    };
    const std::vector<Case> cases{
        {"probability", QStringLiteral("70%"), QByteArray(R"({"probability":70})")},
        {"probability", QStringLiteral("+0"), QByteArray(R"({"probability":0})")},
        {"probability", QStringLiteral("70 %"), std::nullopt},
        {"probability", QStringLiteral("101"), std::nullopt},
        {"probability", QStringLiteral("7.5"), std::nullopt},
        {"value", QStringLiteral("250.5"), QByteArray(R"({"value":250.5})")},
        {"value", QStringLiteral("1e3"), QByteArray(R"({"value":1000})")},
        {"value", QStringLiteral("0"), std::nullopt},
        {"value", QStringLiteral("-5"), std::nullopt},
        {"value", QStringLiteral("$250"), std::nullopt},
        {"value", QStringLiteral("1,000"), std::nullopt},
        {"value", QStringLiteral(" 250"), std::nullopt},
        {"value", QStringLiteral("inf"), std::nullopt},
        {"value", QStringLiteral("nan"), std::nullopt},
        {"expected_close_date", QStringLiteral("2026-12-31T10:00:00Z"), QByteArray(R"({"expected_close_date":"2026-12-31"})")},
        {"stage", QStringLiteral("Closed Won"), QByteArray(R"({"stage":"closed won"})")},
        {"next_steps", QString(600, u'n'), QByteArray(R"({"next_steps":")") + QByteArray(500, 'n') + "\"}"},
        {"owner", QStringLiteral("Ann"), QByteArray("-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.left(20).toStdString());
        const auto body = RecordingCoordinator::crmPatchBody(QString::fromLatin1(c.field), c.value);
        if (c.body == "-") {
            EXPECT_FALSE(body);
            continue;
        }
        ASSERT_TRUE(body);
        if (!c.body) {
            EXPECT_FALSE(body->has_value());
            continue;
        }
        ASSERT_TRUE(body->has_value());
        EXPECT_EQ(writeJSON(**body), *c.body);
    }
}

TEST_F(RecordingMeetingTest, TheAccountContextFollowsWhatTheServiceAnswers) {
    make();
    const QString id = calendar().events().first().value(QStringLiteral("event_id")).toString();
    const QJsonObject crm{{QStringLiteral("deal"), QJsonObject{{QStringLiteral("opportunity_id"), QStringLiteral("opp/7")}}}};
    calendar().eventContexts.insert(id, QJsonObject{{QStringLiteral("crm"), crm}});
    recordEvent();
    ASSERT_TRUE(waitUntil([&] { return coordinator().crmOpportunityId().has_value(); }));
    EXPECT_EQ(coordinator().crmOpportunityId(), QStringLiteral("opp/7"));
    EXPECT_TRUE(coordinator().canApplyCrmUpdates());
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("crm_context")).size() == 1; }));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool opportunity;
        bool error;
        int contextsSent; // "crm_context" messages added
    };
    const std::vector<Case> cases{
        {"crm without a deal",
         [&] { calendar().eventContexts.insert(id, QJsonObject{{QStringLiteral("crm"), QJsonObject{{QStringLiteral("account"), 1}}}}); },
         false, false, 1},
        {"crm that is no object", [&] { calendar().eventContexts.insert(id, QJsonObject{{QStringLiteral("crm"), QStringLiteral("x")}}); },
         false, false, 0},
        {"back with a deal", [&] { calendar().eventContexts.insert(id, QJsonObject{{QStringLiteral("crm"), crm}}); }, true, false, 1},
        {"failed load keeps the context",
         [&] { dev.service().injectFault(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/context"), dev::Fault::status(500)); },
         true, true, 0},
        {"no crm", [&] { calendar().eventContexts.insert(id, QJsonObject{}); }, false, false, 0},
        {"null body", [&] { calendar().eventContexts.insert(id, QJsonValue()); }, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int before = calendar().contextRequests();
        const qsizetype sent = live().commands(QStringLiteral("crm_context")).size();
        bool changed = false;
        auto connection = QObject::connect(&coordinator(), &RecordingCoordinator::changed, [&] { changed = true; });
        coordinator().loadContext();
        // A struck fault answers before the route counts the request.
        ASSERT_TRUE(waitUntil([&] { return changed && (c.error || calendar().contextRequests() > before); }));
        QObject::disconnect(connection);
        roundTrip(harness->auth->api());
        // A crm_context goes out on the live session when the answer is applied; a bookmark sent
        // after it on the same session arrives after it.
        const qsizetype marks = live().commands(QStringLiteral("bookmark")).size();
        coordinator().bookmark();
        ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("bookmark")).size() > marks; }));
        EXPECT_EQ(coordinator().crmOpportunityId().has_value(), c.opportunity);
        EXPECT_EQ(coordinator().contextError().has_value(), c.error);
        EXPECT_EQ(live().commands(QStringLiteral("crm_context")).size() - sent, c.contextsSent);
    }
    EXPECT_EQ(coordinator().contextError(), std::nullopt);
    EXPECT_TRUE(coordinator().crmContext().isNull());

    // A switch of account drops the context and its error; a load still under way lands nowhere.
    calendar().eventContexts.insert(id, QJsonObject{{QStringLiteral("crm"), crm}});
    coordinator().loadContext();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().crmContext().isNull(); }));
    dev.service().injectFault(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/context"), dev::Fault::status(500));
    coordinator().loadContext();
    ASSERT_TRUE(waitUntil([&] { return coordinator().contextError().has_value(); }));
    ASSERT_FALSE(coordinator().crmContext().isNull());
    const int held = dev.service().injectFault(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/context"), dev::Fault::hold());
    coordinator().loadContext();
    ASSERT_TRUE(waitUntil([&] { return dev.service().heldReplies(held) == 1; }));
    coordinator().switchAccount(QStringLiteral("someone-else"));
    EXPECT_TRUE(coordinator().crmContext().isNull());
    EXPECT_EQ(coordinator().contextError(), std::nullopt);
    dev.service().release(held); // the held answer arrives after the switch
    roundTrip(harness->auth->api());
    EXPECT_TRUE(coordinator().crmContext().isNull());
    EXPECT_FALSE(coordinator().crmOpportunityId().has_value());
}

TEST_F(RecordingMeetingTest, CrmUpdatesAreClaimedWrittenReleasedAndRetried) {
    make();
    recordEvent();
    ASSERT_TRUE(waitUntil([&] { return coordinator().crmOpportunityId().has_value(); }));
    const QString opportunity = *coordinator().crmOpportunityId();
    int serial = 0;
    auto apply = [&](const char* field, const QString& value, QString id = {}) {
        CrmUpdate update;
        update.id = id.isEmpty() ? QStringLiteral("u%1").arg(++serial) : id;
        update.field = QString::fromLatin1(field);
        update.value = value;
        coordinator().applyCrmUpdate(update);
        waitUntil([&] { return coordinator().crmUpdateStates().value(update.id) != CrmState::applying; });
        return update.id;
    };
    auto claims = [&](const QString& id) {
        int n = 0;
        for (const QJsonObject& c : live().commands(QStringLiteral("crm_update_claim"))) n += c.value(QStringLiteral("id")).toString() == id;
        return n;
    };

    // What each proposed value writes, in one run of the table.
    struct Case {
        const char* field;
        QString value;
        std::optional<QJsonObject> patch;
        std::optional<CrmState> state;
    };
    const std::vector<Case> cases{
        {"probability", QStringLiteral("70%"), QJsonObject{{QStringLiteral("probability"), 70}}, CrmState::applied},
        {"probability", QStringLiteral("70 %"), std::nullopt, CrmState::error},
        {"value", QStringLiteral("$250"), std::nullopt, CrmState::error},
        {"value", QStringLiteral("250.5"), QJsonObject{{QStringLiteral("value"), 250.5}}, CrmState::applied},
        {"stage", QStringLiteral("Closed Won"), QJsonObject{{QStringLiteral("stage"), QStringLiteral("closed won")}}, CrmState::applied},
        {"owner", QStringLiteral("Ann"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toStdString());
        const qsizetype before = opportunities().patches().size();
        const QString id = apply(c.field, c.value);
        waitUntil([&] { return !c.patch || opportunities().patches().size() > before; });
        if (c.state) EXPECT_EQ(coordinator().crmUpdateStates().value(id), *c.state);
        else EXPECT_FALSE(coordinator().crmUpdateStates().contains(id));
        ASSERT_EQ(opportunities().patches().size(), before + (c.patch ? 1 : 0));
        if (c.patch) {
            EXPECT_EQ(opportunities().patches().last().opportunityId, opportunity);
            EXPECT_EQ(opportunities().patches().last().body, *c.patch);
        }
        EXPECT_EQ(claims(id), c.patch ? 1 : 0);
    }
    EXPECT_EQ(live().commands(QStringLiteral("crm_update_applied")).size(), 3);

    // Refused: another participant writes it.
    qsizetype patches = opportunities().patches().size();
    live().claimAnswer = dev::LiveSessionModule::ClaimAnswer::refused;
    const QString refused = apply("stage", QStringLiteral("won"));
    EXPECT_EQ(coordinator().crmUpdateStates().value(refused), CrmState::applied);
    EXPECT_EQ(opportunities().patches().size(), patches);
    live().claimAnswer = dev::LiveSessionModule::ClaimAnswer::granted;

    // A failed write releases its claim; a retry claims and writes it.
    dev.service().injectFault(QStringLiteral("PATCH"), QStringLiteral("/opportunities/{id}"), dev::Fault::status(500));
    const QString failing = apply("next_steps", QStringLiteral("Send the proposal"));
    EXPECT_EQ(coordinator().crmUpdateStates().value(failing), CrmState::error);
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("crm_update_release")).size() == 1; }));
    EXPECT_EQ(live().commands(QStringLiteral("crm_update_release")).first().value(QStringLiteral("id")).toString(), failing);
    apply("next_steps", QStringLiteral("Send the proposal"), failing);
    EXPECT_EQ(coordinator().crmUpdateStates().value(failing), CrmState::applied);
    EXPECT_EQ(claims(failing), 2);

    // Two taps while the first write runs start one write.
    patches = opportunities().patches().size();
    const int write = dev.service().injectFault(QStringLiteral("PATCH"), QStringLiteral("/opportunities/{id}"), dev::Fault::hold());
    CrmUpdate twice;
    twice.id = QStringLiteral("twice");
    twice.field = QStringLiteral("stage");
    twice.value = QStringLiteral("Negotiation");
    coordinator().applyCrmUpdate(twice);
    ASSERT_TRUE(waitUntil([&] { return dev.service().heldReplies(write) == 1; }));
    coordinator().applyCrmUpdate(twice);
    dev.service().release(write);
    ASSERT_TRUE(waitUntil([&] { return coordinator().crmUpdateStates().value(twice.id) == CrmState::applied; }));
    EXPECT_EQ(opportunities().patches().size(), patches + 1);
    EXPECT_EQ(claims(twice.id), 1);

    // While the live session is away nobody else can be writing it: written, not skipped.
    live().answerStarts = false;
    live().dropConnections();
    ASSERT_TRUE(waitUntil([&] { return coordinator().live().status().kind() != LiveSessionStatus::Kind::live; }));
    patches = opportunities().patches().size();
    const QString offline = apply("probability", QStringLiteral("90"));
    EXPECT_EQ(coordinator().crmUpdateStates().value(offline), CrmState::applied);
    EXPECT_EQ(opportunities().patches().size(), patches + 1);

    // One write per granted claim, one release per failed write, none for the refused claim.
    EXPECT_EQ(live().commands(QStringLiteral("crm_update_release")).size(), 1);
    EXPECT_EQ(claims(refused), 1);
    live().answerStarts = true;
    stopRecording();
}

// ---- Roster, voices and the notice.

TEST_F(RecordingMeetingTest, TheRosterIsSeededWithTheUserFirstAndOnePersonPerKey) {
    make();
    const PemmoUser me = harness->auth->session()->user;
    struct Case {
        const char* name;
        QJsonArray attendees;
        QStringList expected;
    };
    const QJsonObject ann{{QStringLiteral("name"), QStringLiteral(" Ann Lee\n")}, {QStringLiteral("email"), QStringLiteral(" Ann@Acme.com ")}};
    const QJsonObject annAgain{{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("email"), QStringLiteral("ANN@acme.com")}};
    const QJsonObject nobody{{QStringLiteral("name"), QStringLiteral(" ")}, {QStringLiteral("email"), QStringLiteral("")}};
    const QJsonObject meById{{QStringLiteral("name"), QStringLiteral("Me at work")}, {QStringLiteral("user_id"), me.userId}};
    const QJsonObject meByMail{{QStringLiteral("name"), QStringLiteral("Me")}, {QStringLiteral("email"), me.email.toUpper()}};
    const QString self = me.name + u" <" + me.email.toLower() + u"> calendar";
    const std::vector<Case> cases{
        {"user not invited", {ann, annAgain, nobody}, {self, QStringLiteral("Ann Lee <ann@acme.com> calendar")}},
        {"user invited by identifier", {ann, meById},
         {QStringLiteral("Ann Lee <ann@acme.com> calendar"), QStringLiteral("Me at work <> calendar")}},
        {"user invited by e-mail", {meByMail, ann},
         {QStringLiteral("Me <") + me.email.toLower() + QStringLiteral("> calendar"), QStringLiteral("Ann Lee <ann@acme.com> calendar")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordEvent(c.attendees);
        EXPECT_EQ(roster(), c.expected);
        EXPECT_EQ(sentRoster(), c.expected);
        stopRecording();
    }
}

TEST_F(RecordingMeetingTest, TheUsersRosterChangesStickAndReachTheLiveSession) {
    make();
    const QJsonObject ann{{QStringLiteral("name"), QStringLiteral("Ann Lee")}, {QStringLiteral("email"), QStringLiteral("ann@acme.com")}};
    recordEvent({ann});
    const qsizetype first = roster().size();
    auto rosterMessage = [](QJsonArray attendees, QJsonObject names = {}) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("live_roster")}, {QStringLiteral("attendees"), attendees},
                           {QStringLiteral("speaker_names"), names}};
    };
    const QJsonObject carol{{QStringLiteral("name"), QStringLiteral("Carol")}, {QStringLiteral("email"), QStringLiteral("carol@x.com")},
                            {QStringLiteral("source"), QStringLiteral("meeting")}};
    const QJsonObject bob{{QStringLiteral("name"), QStringLiteral("Bob")}, {QStringLiteral("email"), QStringLiteral("")},
                          {QStringLiteral("source"), QStringLiteral("meeting")}};

    // Merged from the live session without sending anything back.
    const qsizetype sends = live().commands(QStringLiteral("attendees")).size();
    push(rosterMessage({carol, bob, ann}, {{QStringLiteral("spk_1"), QStringLiteral("Bob")}, {QStringLiteral("spk_2"), QStringLiteral("Carol")}}));
    EXPECT_EQ(roster().size(), first + 2);
    EXPECT_EQ(live().commands(QStringLiteral("attendees")).size(), sends);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    auto entry = [&](const QString& name) {
        for (const RoomAttendee& a : coordinator().roster())
            if (a.name == name) return a;
        return RoomAttendee{};
    };
    const std::vector<Step> steps{
        {"removed person is not merged back",
         [&] {
             coordinator().removeRosterEntry(entry(QStringLiteral("Carol")));
             push(rosterMessage({carol, bob, ann}, {{QStringLiteral("spk_1"), QStringLiteral("Bob")}}));
         },
         [&] {
             EXPECT_FALSE(roster().join(u'|').contains(QStringLiteral("Carol")));
             EXPECT_TRUE(coordinator().removedRosterIds().contains(QStringLiteral("email:carol@x.com")));
         }},
        {"re-added by hand",
         [&] { coordinator().updateRoster(QStringLiteral(" Carol "), QStringLiteral("CAROL@x.com"), QStringLiteral("custom")); },
         [&] {
             EXPECT_TRUE(roster().contains(QStringLiteral("Carol <carol@x.com> custom")));
             EXPECT_FALSE(coordinator().removedRosterIds().contains(QStringLiteral("email:carol@x.com")));
             EXPECT_EQ(coordinator().updateRoster(QStringLiteral("C."), QStringLiteral("carol@x.com"), QStringLiteral("custom"))->name,
                       QStringLiteral("Carol"));
             EXPECT_FALSE(coordinator().updateRoster(QStringLiteral(" "), QString(), QStringLiteral("custom")));
         }},
        {"renaming renames the voices and changes a name-only key",
         [&] {
             coordinator().renameRosterEntry(entry(QStringLiteral("Bob")), QStringLiteral("Robert Smith"));
             push(rosterMessage({bob}, {{QStringLiteral("spk_1"), QStringLiteral("Robert Smith")}}));
         },
         [&] {
             EXPECT_TRUE(roster().contains(QStringLiteral("Robert Smith <> meeting")));
             EXPECT_FALSE(roster().contains(QStringLiteral("Bob <> meeting")));
             const auto named = live().commands(QStringLiteral("speaker_names"));
             ASSERT_FALSE(named.isEmpty());
             EXPECT_EQ(named.last().value(QStringLiteral("names")).toObject().value(QStringLiteral("spk_1")).toString(),
                       QStringLiteral("Robert Smith"));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        step.check();
        // Every change of the user's sends the whole roster.
        ASSERT_TRUE(waitUntil([&] { return sentRoster() == roster(); })) << sentRoster().join(u'|').toStdString();
    }

    // Suggestions: a bracketed form of a known name only dismisses; a new person joins.
    push(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_assist_update")},
                     {QStringLiteral("attendee_suggestions"),
                      QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("k1")}, {QStringLiteral("name"), QStringLiteral("Ann Lee (Acme)")}},
                                 QJsonObject{{QStringLiteral("key"), QStringLiteral("k2")}, {QStringLiteral("name"), QStringLiteral("Dana Fox")}}}},
                     {QStringLiteral("speaker_suggestions"),
                      QJsonArray{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("spk_3")}, {QStringLiteral("name"), QStringLiteral("Eve Park")},
                                             {QStringLiteral("confidence"), 0.9}}}}});
    const auto visible = coordinator().visibleAttendeeSuggestions();
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible.first().name, QStringLiteral("Dana Fox"));
    const qsizetype size = roster().size();
    coordinator().acceptAttendeeSuggestion(coordinator().live().assist().attendeeSuggestions().first());
    EXPECT_EQ(roster().size(), size);
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("dismiss_attendee_suggestion")).size() == 1; }));
    coordinator().acceptAttendeeSuggestion(visible.first());
    EXPECT_TRUE(roster().contains(QStringLiteral("Dana Fox <> screen")));
    coordinator().acceptSpeakerSuggestion(coordinator().live().assist().speakerSuggestions().first());
    EXPECT_TRUE(roster().contains(QStringLiteral("Eve Park <> meeting")));
    EXPECT_EQ(coordinator().live().speakerNames().value(QStringLiteral("spk_3")), QStringLiteral("Eve Park"));
    ASSERT_TRUE(waitUntil([&] { return sentRoster() == roster(); }));

    // The host's voice carries the brand colour.
    push(QJsonObject{{QStringLiteral("type"), QStringLiteral("live_transcript")}, {QStringLiteral("result_id"), QStringLiteral("h1")},
                     {QStringLiteral("speaker"), QStringLiteral("host")}, {QStringLiteral("text"), QStringLiteral("hello")},
                     {QStringLiteral("start_ms"), 0}, {QStringLiteral("end_ms"), 900}});
    const auto voices = coordinator().voices();
    ASSERT_FALSE(voices.isEmpty());
    EXPECT_TRUE(voices.first().isHost);
    EXPECT_EQ(voices.first().color, QColor(0x84, 0xCC, 0x16));
    stopRecording();
}

TEST_F(RecordingMeetingTest, TheNoticeIsAcknowledgedOnlyWithAMethod) {
    make();
    const QString id = recordEvent();
    EXPECT_TRUE(coordinator().recordingNotice());
    coordinator().acknowledgeNotice(std::nullopt);
    EXPECT_FALSE(coordinator().recordingNotice());
    coordinator().acknowledgeNotice(QStringLiteral("said"));
    ASSERT_TRUE(waitUntil([&] { return !calendar().noticeAcks().isEmpty(); }));
    roundTrip(harness->auth->api());
    ASSERT_EQ(calendar().noticeAcks().size(), 1);
    EXPECT_EQ(calendar().noticeAcks().first().eventId, id);
    EXPECT_EQ(calendar().noticeAcks().first().body.value(QStringLiteral("method")).toString(), QStringLiteral("said"));
    stopRecording();
}

} // namespace
} // namespace pemmo::test
