// The recording coordinator against a development service on loopback and the test sound server:
// failing starts, saving that the service does not confirm and its retry, an account switch while
// saving, and the rules behind its texts.
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/APIClient.h"
#include "capture/DiskSpool.h"
#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/LiveSession.h"
#include "devservice/modules/RecordingStreams.h"
#include "foundation/APIError.h"
#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "meetings/RecentMeetingHistory.h"
#include "recording/RecordingHarness.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "settings/SettingsView.h"
#include <QComboBox>

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;
using StartFailure = RecordingCoordinator::StartFailure;

const bool recordingPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

const QString kNotConfirmed = QStringLiteral("Pemmo has not confirmed the recording. Retry saving.");

// Public throughout: the tables of cases reach into it from lambdas.
class RecordingCoordinatorTest : public ::testing::Test {
public:
    void SetUp() override {
        L10n::setLanguage(QStringLiteral("en"));
        announcer::setScreenReaderActiveForTesting(false);
    }
    // Builds the coordinator; with `manual` its clock is the test's manual clock.
    void make(bool manual = false) {
        const Environment environment = recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase());
        harness = std::make_unique<RecordingHarness>(environment, manual ? static_cast<Clock&>(clock) : Clock::system(),
                                                     spool.path(), *defaults);
        ASSERT_TRUE(harness->signedIn());
    }
    RecordingCoordinator& coordinator() { return *harness->coordinator; }
    dev::CalendarModule& calendar() { return *dev::CalendarModule::of(dev.service()); }
    dev::LiveSessionModule& live() { return *dev::LiveSessionModule::of(dev.service()); }
    dev::RecordingStreams& streams() { return *dev::RecordingStreams::of(dev.service()); }
    bool waitForPhase(Phase::Kind kind, std::chrono::milliseconds limit = kSafetyNet) {
        return waitUntil([&] { return coordinator().phase().kind() == kind; }, limit);
    }
    // A quick recording that went live and has been stopped.
    void recordAndStop() {
        coordinator().startRecording(std::nullopt, std::nullopt);
        ASSERT_TRUE(waitForPhase(Phase::Kind::live)) << coordinator().phase().message().toStdString();
        // About a second of audio reaches the spool before the stop.
        ASSERT_TRUE(waitUntil([&] { return bytesOfFilesNamed(spool.path(), QStringLiteral("stream.webm")) > 4096; }));
        coordinator().stop();
    }

    dev::DevServiceTestHarness dev;
    ManualClock clock;
    QTemporaryDir spool;
    TempDefaults defaults;
    std::unique_ptr<RecordingHarness> harness;
};

// ---- Failing starts: what is shown, why, and whether a recording stream was left behind.

TEST_F(RecordingCoordinatorTest, FailingStartsSayWhyAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(RecordingCoordinatorTest&)> arrange;
        QString text;
        StartFailure failure;
        bool advanceClock = false;
    };
    const std::vector<Case> cases{
        {"session refused",
         [](RecordingCoordinatorTest& t) {
             t.calendar().refuseRecordingSessions = std::pair{403, QStringLiteral("Recording is not allowed here.")};
         },
         QStringLiteral("Recording is not allowed here."), StartFailure::other},
        {"recording already running",
         [](RecordingCoordinatorTest& t) { t.live().startError = QStringLiteral("session_already_active"); },
         QStringLiteral("A recording is already running for this meeting."), StartFailure::other},
        {"no access to the meeting",
         [](RecordingCoordinatorTest& t) { t.live().startError = QStringLiteral("event_not_found_or_forbidden"); },
         QStringLiteral("You don't have access to this meeting."), StartFailure::other},
        {"no answer in 20 s", [](RecordingCoordinatorTest& t) { t.live().answerStarts = false; },
         QStringLiteral("Pemmo didn't answer in time."), StartFailure::network, true},
        {"recording stream refused",
         [](RecordingCoordinatorTest& t) { t.streams().refuseOpen = QStringLiteral("Storage is full."); },
         QStringLiteral("Storage is full."), StartFailure::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calendar().refuseRecordingSessions.reset();
        live().startError.reset();
        live().answerStarts = true;
        streams().refuseOpen.reset();
        harness.reset();
        make(true);
        c.arrange(*this);
        coordinator().startRecording(std::nullopt, std::nullopt);
        // The live wait looks at the client on the test clock, every kLivePoll. Where the service
        // answers, the clock moves on one look once the client has its answer (failed, or live
        // where what fails comes after); where it stays silent,
        // once the session is being connected, in looks each after a round trip to the service
        // (what it was asked before has been answered) until the wait gives up.
        const auto failed = [&] { return coordinator().phase().kind() == Phase::Kind::failed; };
        if (c.advanceClock) {
            ASSERT_TRUE(waitUntil([&] { return failed() || coordinator().phase().kind() == Phase::Kind::connecting; }));
            for (auto moved = 0ms; !failed() && moved <= RecordingCoordinator::kLiveWaitLimit; moved += RecordingCoordinator::kLivePoll) {
                clock.advance(RecordingCoordinator::kLivePoll);
                roundTrip(harness->auth->api());
            }
        } else {
            ASSERT_TRUE(waitUntil([&] {
                const LiveSessionStatus status = coordinator().live().status();
                return failed() || status.isFailed() || status.kind() == LiveSessionStatus::Kind::live;
            }));
            if (!failed()) clock.advance(RecordingCoordinator::kLivePoll);
        }
        ASSERT_TRUE(waitForPhase(Phase::Kind::failed)) << coordinator().phase().name().toStdString();
        EXPECT_EQ(coordinator().phase().message(), c.text);
        EXPECT_EQ(coordinator().startFailure(), c.failure);
        EXPECT_FALSE(coordinator().capture().isRunning());
        for (const QString& id : streams().streamIds())
            EXPECT_NE(streams().stream(id)->status, QStringLiteral("streaming")) << "stream " << id.toStdString() << " left open";
        EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    }
}

TEST_F(RecordingCoordinatorTest, StopWhilePreparingEndsWithoutARecording) {
    make();
    coordinator().startRecording(std::nullopt, std::nullopt);
    coordinator().stop();
    coordinator().stop(); // a second stop starts nothing more
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
    const auto summary = *coordinator().phase().summary();
    EXPECT_EQ(summary.saveError, QStringLiteral("No recording was created. Try starting the meeting again."));
    EXPECT_EQ(summary.title, QStringLiteral("Quick recording"));
    EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    EXPECT_EQ(coordinator().startFailure(), StartFailure::other);
    EXPECT_FALSE(harness->phases.contains(QStringLiteral("failed")));
    EXPECT_FALSE(coordinator().capture().isRunning());
    // Nothing can be retried: the notice says so and no meeting is left needing attention.
    ASSERT_FALSE(harness->notices.isEmpty());
    EXPECT_EQ(harness->notices.last().body,
              QStringLiteral("Nothing was recorded, so there is nothing to upload. Start the meeting again to record it."));
    EXPECT_TRUE(coordinator().reviewHistory().reviews().isEmpty());
    coordinator().dismissFinished();
    EXPECT_EQ(coordinator().phase().kind(), Phase::Kind::idle);
}

TEST_F(RecordingCoordinatorTest, AMeetingThatCanNoLongerBeSavedCanBeDismissedOneWaitingForARetryCannot) {
    make();
    // Listed by an earlier version, which kept such meetings for good.
    RecordingCoordinator::Summary stale;
    stale.id = QStringLiteral("nothing-recorded");
    stale.title = QStringLiteral("Quick recording");
    stale.saveError = QStringLiteral("No recording was created. Try starting the meeting again.");
    coordinator().reviewHistory().add(stale);

    streams().omitRecordingId = true;
    recordAndStop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
    const auto unsaved = *coordinator().phase().summary();
    ASSERT_EQ(coordinator().reviewHistory().reviews().size(), 2);

    EXPECT_FALSE(coordinator().canDismissReview(unsaved.id));
    coordinator().dismissReview(unsaved.id);
    EXPECT_TRUE(coordinator().canDismissReview(stale.id));
    coordinator().dismissReview(stale.id);
    ASSERT_EQ(coordinator().reviewHistory().reviews().size(), 1);
    EXPECT_EQ(coordinator().reviewHistory().reviews().first().id, unsaved.id);
    // Gone for good: the next sign-in reads the stored list without it.
    const QString owner = harness->userId();
    coordinator().switchAccount(QStringLiteral("someone-else"));
    coordinator().switchAccount(owner);
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    for (const auto& listed : coordinator().reviewHistory().reviews()) EXPECT_NE(listed.id, stale.id);
}

TEST_F(RecordingCoordinatorTest, AnUnreadableSpoolIsListedWithItsReasonAndDeletingItRemovesItsFolder) {
    make();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    // Left by a crash with a manifest that does not fit its file: its audio cannot be resumed.
    DiskSpool::Manifest manifest;
    manifest.streamId = QStringLiteral("stream-unreadable");
    manifest.eventId = QStringLiteral("ev-3");
    manifest.ownerId = harness->userId();
    manifest.title = QStringLiteral("Acme pricing");
    manifest.recordingSeconds = 600;
    manifest.mimeType = QStringLiteral("audio/webm;codecs=opus");
    manifest.startedAt = QDateTime::currentDateTimeUtc();
    auto spoolFile = DiskSpool::create(spool.path(), manifest);
    ASSERT_TRUE(spoolFile);
    ASSERT_FALSE((*spoolFile)->write(QByteArray(4096, 'a')));
    (*spoolFile)->close(false);
    const QString folder = (*spoolFile)->directory();

    coordinator().recoverInterruptedRecordings();
    EXPECT_TRUE(coordinator().isRecovering()); // the folders are read off the main thread
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    ASSERT_EQ(coordinator().reviewHistory().reviews().size(), 1);
    const auto listed = coordinator().reviewHistory().reviews().first();
    EXPECT_EQ(listed.id, manifest.streamId);
    EXPECT_EQ(listed.title, QStringLiteral("Acme pricing"));
    EXPECT_EQ(listed.saveError, QStringLiteral("This local recording cannot be resumed automatically."));
    EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    EXPECT_TRUE(QDir(folder).exists()) << "kept until the user deletes it";

    ASSERT_TRUE(coordinator().canDismissReview(listed.id));
    coordinator().dismissReview(listed.id);
    EXPECT_TRUE(coordinator().reviewHistory().reviews().isEmpty());
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(RecordingCoordinatorTest, AFolderWhoseManifestCannotBeReadIsListedAndDeletingItRemovesIt) {
    make();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    // Audio left with an empty and with a garbage manifest: whose it was and what it was is lost,
    // but the recording must not vanish unseen.
    QStringList folders;
    for (const auto& [id, manifest] : {std::pair{QStringLiteral("stream-empty"), QByteArray()},
                                       std::pair{QStringLiteral("stream-garbage"), QByteArray("{\"streamId\": tru")}}) {
        const QString folder = spool.path() + u'/' + id;
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/stream.webm"), QByteArray(4096, 'a'));
        writeFile(folder + QStringLiteral("/manifest.json"), manifest);
        folders << folder;
    }
    coordinator().recoverInterruptedRecordings();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    const auto reviews = coordinator().reviewHistory().reviews();
    ASSERT_EQ(reviews.size(), 2);
    for (const auto& listed : reviews) {
        EXPECT_TRUE(listed.id == QStringLiteral("stream-empty") || listed.id == QStringLiteral("stream-garbage"));
        EXPECT_EQ(listed.title, QStringLiteral("Recovered recording"));
        // With what is wrong with it, for the row to say.
        EXPECT_EQ(listed.saveError, QStringLiteral("This local recording cannot be resumed automatically. The record of "
                                                   "what was uploaded is ") +
                                        (listed.id == QStringLiteral("stream-empty") ? "empty." : "damaged."));
    }
    EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    // A second scan lists nothing twice.
    coordinator().recoverInterruptedRecordings();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    EXPECT_EQ(coordinator().reviewHistory().reviews().size(), 2);

    for (const auto& listed : reviews) {
        ASSERT_TRUE(coordinator().canDismissReview(listed.id));
        coordinator().dismissReview(listed.id);
    }
    EXPECT_TRUE(coordinator().reviewHistory().reviews().isEmpty());
    for (const QString& folder : folders) EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(RecordingCoordinatorTest, RecoveryOpensSpoolsOffTheMainThreadAndListsThemInOrder) {
    make();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    // Three interrupted recordings: one to resume (its uncut tail becomes a segment), one whose
    // stream file is a pipe nobody reads yet (opening it blocks until someone does), one that does
    // not fit its file.
    const auto leave = [&](const QString& id, const QString& title, bool listed) {
        DiskSpool::Manifest manifest;
        manifest.streamId = id;
        manifest.eventId = QStringLiteral("ev-") + id;
        manifest.ownerId = harness->userId();
        manifest.title = title;
        manifest.recordingSeconds = 60;
        manifest.mimeType = QStringLiteral("audio/webm;codecs=opus");
        manifest.startedAt = QDateTime::currentDateTimeUtc();
        if (listed) manifest.segmentLengths.emplace();
        auto file = DiskSpool::create(spool.path(), manifest);
        EXPECT_TRUE(file);
        EXPECT_FALSE((*file)->write(QByteArray(4096, 'a')));
        (*file)->close(false);
        return (*file)->directory();
    };
    const QString resumable = leave(QStringLiteral("stream-a"), QStringLiteral("Acme intro"), true);
    const QString piped = leave(QStringLiteral("stream-b"), QStringLiteral("Beta pricing"), true);
    leave(QStringLiteral("stream-c"), QStringLiteral("Cobalt demo"), false);
    const QByteArray fifo = QFile::encodeName(piped + QStringLiteral("/stream.webm"));
    ASSERT_EQ(::unlink(fifo.constData()), 0);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // Lets the pipe's writer through when told, or after a while so that a recovery blocking the
    // main thread fails the test instead of hanging it.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int reader = -1;
    std::thread unblocker([&] {
        std::unique_lock lock(mutex);
        released.wait_for(lock, 10s, [&] { return release; });
        reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    const auto letThrough = [&] {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        if (unblocker.joinable()) unblocker.join();
    };

    coordinator().recoverInterruptedRecordings();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // The main thread turns while the pipe holds the recovery up.
    waitUntil([&] { return ticks >= 10; });
    ticker.stop();
    const bool stillRecovering = coordinator().isRecovering();
    const auto listedWhileBlocked = coordinator().reviewHistory().reviews().size();
    letThrough();
    EXPECT_TRUE(stillRecovering) << "the pipe was opened on the main thread";
    EXPECT_EQ(listedWhileBlocked, 0);
    EXPECT_GE(ticks, 10) << "the main thread stood still";

    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    if (reader >= 0) ::close(reader);
    // The same list as ever: newest first, in the spool folders' order, each with its reason.
    QStringList ids;
    QStringList reasons;
    for (const auto& listed : coordinator().reviewHistory().reviews()) {
        ids << listed.id;
        reasons << listed.saveError.value_or(QString());
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("stream-c"), QStringLiteral("stream-b"), QStringLiteral("stream-a")}));
    const QString interrupted = QStringLiteral("Saving was interrupted. Retry to recover this recording.");
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("This local recording cannot be resumed automatically."), interrupted,
                                    interrupted}));
    EXPECT_EQ(coordinator().pendingRecordings(), (QStringList{QStringLiteral("stream-a"), QStringLiteral("stream-b")}));
    // The uncut tail was listed as a segment, as resuming always did.
    const auto found = DiskSpool::scan(spool.path());
    const auto a = std::find_if(found.begin(), found.end(), [](const DiskSpool::Found& f) {
        return f.manifest.streamId == QStringLiteral("stream-a");
    });
    ASSERT_NE(a, found.end());
    EXPECT_EQ(a->directory, resumable);
    EXPECT_EQ(a->manifest.segmentLengths, (QList<qint64>{4096}));
}

TEST_F(RecordingCoordinatorTest, AStartIsRefusedWhileARecordingRuns) {
    make();
    coordinator().startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForPhase(Phase::Kind::live));
    const QString requestId = *coordinator().lastRequestId();
    coordinator().startRecording(std::nullopt, std::nullopt);
    EXPECT_EQ(coordinator().phase().kind(), Phase::Kind::live);
    EXPECT_EQ(calendar().recordingSessionRequests().size(), 1);
    const QJsonObject sent = calendar().recordingSessionRequests().first();
    EXPECT_EQ(sent.value(QStringLiteral("request_id")).toString(), requestId);
    EXPECT_EQ(sent.value(QStringLiteral("method")).toString(), QStringLiteral("meeting_audio"));
    EXPECT_EQ(sent.value(QStringLiteral("title")).toString(), QStringLiteral("Quick recording"));
    EXPECT_FALSE(sent.contains(QStringLiteral("event_id")));
    coordinator().stop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
}

// A workspace that turned screen context off is never asked for it, even with the switch on; an
// unlocked one is.
TEST_F(RecordingCoordinatorTest, TheSessionAsksForScreenContextOnlyWhereTheWorkspaceAllowsIt) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        calendar().readiness.insert(QStringLiteral("screen_context_available"), !locked);
        make();
        harness->calendar->refresh();
        ASSERT_TRUE(waitUntil([&] { return harness->calendar->readiness().has_value(); }));
        coordinator().setScreenContextEnabled(true);
        const qsizetype before = calendar().recordingSessionRequests().size();
        coordinator().startRecording(std::nullopt, std::nullopt);
        ASSERT_TRUE(waitForPhase(Phase::Kind::live)) << coordinator().phase().message().toStdString();
        ASSERT_EQ(calendar().recordingSessionRequests().size(), before + 1);
        EXPECT_EQ(calendar().recordingSessionRequests().last().value(QStringLiteral("screen_context")), QJsonValue(!locked));
        if (locked) { EXPECT_EQ(coordinator().screen(), nullptr); }
        // Unlocked, the line follows the running capture's state.
        if (!locked) {
            ASSERT_NE(coordinator().screen(), nullptr);
            EXPECT_EQ(coordinator().screenContextStatusText(),
                      RecordingCoordinator::screenCaptureStatusText(coordinator().screen()->status(),
                                                                    coordinator().screen()->windowTitle()));
        }
        coordinator().stop();
        ASSERT_TRUE(waitForPhase(Phase::Kind::done));
        harness.reset();
    }
}

// The settings' caption language reaches a running live session at once, once per change; "Match
// the meeting" sends the empty language.
TEST_F(RecordingCoordinatorTest, CaptionLanguageFromTheSettingsReachesTheLiveSession) {
    make();
    coordinator().startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForPhase(Phase::Kind::live)) << coordinator().phase().message().toStdString();
    SettingsContext context;
    context.defaults = &*defaults;
    context.recorder = &coordinator();
    context.section = [] { return QStringLiteral("recording"); };
    context.launchAtLoginEnabled = [] { return false; };
    context.outputDevices = [] { return std::vector<AudioOutputDevice>(); };
    SettingsView view(context);
    auto* captions = view.page()->findChild<QComboBox*>(QStringLiteral("captionLanguage"));
    ASSERT_NE(captions, nullptr);
    const auto choose = [&](const QString& code) {
        const int index = captions->findData(code);
        captions->setCurrentIndex(index);
        Q_EMIT captions->activated(index);
    };
    choose(QStringLiteral("it"));
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("set_caption_language")).size() == 1; }));
    choose(QString());
    ASSERT_TRUE(waitUntil([&] { return live().commands(QStringLiteral("set_caption_language")).size() == 2; }));
    const auto sent = live().commands(QStringLiteral("set_caption_language"));
    EXPECT_EQ(sent[0].value(QStringLiteral("language")).toString(), QStringLiteral("it"));
    EXPECT_EQ(sent[1].value(QStringLiteral("language")), QJsonValue(QString()));
    EXPECT_EQ(defaults->string(QString::fromLatin1(SettingsView::kCaptionLanguageKey)), QString());
    coordinator().stop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
}

// ---- Saving.

TEST_F(RecordingCoordinatorTest, AnUnconfirmedSaveStaysPendingAndARetrySavesIt) {
    make();
    streams().omitRecordingId = true;
    recordAndStop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
    const auto unsaved = *coordinator().phase().summary();
    EXPECT_EQ(unsaved.saveError, kNotConfirmed);
    EXPECT_FALSE(unsaved.recordingId);
    EXPECT_EQ(RecordingCoordinator::headline(unsaved), QStringLiteral("Recording needs attention"));
    EXPECT_EQ(coordinator().pendingRecordings(), QStringList{unsaved.id});
    ASSERT_FALSE(harness->notices.isEmpty());
    EXPECT_EQ(harness->notices.last().body, QStringLiteral("Recording not saved yet. Open Pemmo to retry the upload."));
    EXPECT_EQ(harness->notices.last().userInfo.value(QStringLiteral("kind")), QStringLiteral("save_failed"));

    // Still not confirmed: the way to retry stays.
    coordinator().retrySave(unsaved);
    coordinator().retrySave(unsaved); // one retry per recording at a time
    ASSERT_TRUE(waitUntil([&] { return coordinator().retryingSaves().isEmpty(); }));
    EXPECT_EQ(coordinator().phase().summary()->saveError, kNotConfirmed);
    EXPECT_EQ(coordinator().pendingRecordings(), QStringList{unsaved.id});

    streams().omitRecordingId = false;
    coordinator().retrySave(unsaved);
    ASSERT_TRUE(waitUntil([&] { return coordinator().retryingSaves().isEmpty(); }));
    const auto saved = *coordinator().phase().summary();
    EXPECT_FALSE(saved.saveError);
    EXPECT_TRUE(saved.recordingId && !saved.recordingId->isEmpty());
    EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    EXPECT_EQ(coordinator().reviewHistory().reviews().value(0), saved);
}

TEST_F(RecordingCoordinatorTest, AnAccountSwitchWhileSavingParksTheRecordingForItsUser) {
    make();
    const QString owner = harness->userId();
    streams().finalizePolls = 1000; // the service keeps finalizing
    recordAndStop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::finalizing));
    coordinator().switchAccount(QStringLiteral("someone-else"));
    ASSERT_TRUE(waitForPhase(Phase::Kind::idle));
    roundTrip(harness->auth->api()); // a finalize poll still under way has come back
    EXPECT_EQ(coordinator().phase().kind(), Phase::Kind::idle);
    EXPECT_TRUE(coordinator().reviewHistory().reviews().isEmpty());
    EXPECT_TRUE(coordinator().pendingRecordings().isEmpty());
    EXPECT_TRUE(harness->notices.isEmpty() ||
                harness->notices.last().identifier.startsWith(QStringLiteral("capture-fault-")));

    coordinator().switchAccount(owner);
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isRecovering(); }));
    ASSERT_EQ(coordinator().reviewHistory().reviews().size(), 1);
    const auto recovered = coordinator().reviewHistory().reviews().first();
    EXPECT_EQ(recovered.saveError, QStringLiteral("Saving was interrupted. Retry to recover this recording."));
    EXPECT_EQ(recovered.title, QStringLiteral("Quick recording"));
    EXPECT_EQ(coordinator().pendingRecordings(), QStringList{recovered.id});
}

TEST_F(RecordingCoordinatorTest, FinishedNoticesSayWhatHappened) {
    make();
    RecordingCoordinator::Summary summary;
    summary.id = QStringLiteral("s-1");
    summary.eventId = QStringLiteral("ev-9");
    summary.title = QStringLiteral("Acme sync");
    summary.durationSeconds = 65;
    summary.recordingId = QStringLiteral("rec-1");
    coordinator().notifyFinished(summary);
    summary.recordingId.reset();
    coordinator().notifyFinished(summary);
    ASSERT_EQ(harness->notices.size(), 2);
    EXPECT_EQ(harness->notices[0].body, QStringLiteral("Saved 1:05. Notes are on their way."));
    EXPECT_EQ(harness->notices[0].userInfo.value(QStringLiteral("kind")), QStringLiteral("done"));
    EXPECT_EQ(harness->notices[1].body, QStringLiteral("Recording not saved yet. Open Pemmo to retry the upload."));
    EXPECT_EQ(harness->notices[1].userInfo.value(QStringLiteral("kind")), QStringLiteral("save_failed"));
    // The same event's notice replaces the earlier one on screen.
    EXPECT_EQ(harness->notices[0].identifier, QStringLiteral("done-ev-9"));
    EXPECT_EQ(harness->notices[1].identifier, QStringLiteral("done-ev-9"));
    EXPECT_EQ(harness->notices[1].title, QStringLiteral("Acme sync"));
}

TEST_F(RecordingCoordinatorTest, PhaseChangesAreSpokenOnce) {
    make();
    QStringList spoken;
    QList<int> priorities;
    announcer::setScreenReaderActiveForTesting(true);
    announcer::setPosterForTesting([&](QObject*, const QString& text, int priority) {
        spoken.append(text);
        priorities.append(priority);
    });
    auto set = [&](Phase phase) {
        coordinator().setPhase(std::move(phase));
        QCoreApplication::processEvents();
    };
    set(Phase::idle()); // unchanged: nothing said
    set(Phase::of(Phase::Kind::connecting));
    set(Phase::of(Phase::Kind::stopping)); // not after live: nothing said
    set(Phase::of(Phase::Kind::live));
    set(Phase::of(Phase::Kind::stopping));
    RecordingCoordinator::Summary unsaved;
    unsaved.saveError = QStringLiteral("x");
    set(Phase::done(unsaved));
    set(Phase::failed(QStringLiteral("Pemmo didn't answer in time.")));
    announcer::setPosterForTesting({});
    announcer::setScreenReaderActiveForTesting(false);
    EXPECT_EQ(spoken, (QStringList{QStringLiteral("Recording started"), QStringLiteral("Recording ended"),
                                   QStringLiteral("Recording needs attention"),
                                   QStringLiteral("Pemmo didn't answer in time.")}));
    EXPECT_EQ(priorities, (QList<int>{kAnnouncementPriorityMedium, kAnnouncementPriorityMedium,
                                      kAnnouncementPriorityHigh, kAnnouncementPriorityHigh}));
}

// ---- Live-session events.

TEST_F(RecordingCoordinatorTest, AStatusEventClearsOnlyTheReconnectingTextItSet) {
    make();
    using Event = LiveSessionClient::Event;
    coordinator().setTranscriptStatus(QStringLiteral("Meeting audio stopped"));
    coordinator().handleLiveEvent(Event::transcriptStatus(QStringLiteral("connected")));
    EXPECT_EQ(coordinator().transcriptStatus(), QStringLiteral("Meeting audio stopped"));
    coordinator().handleLiveEvent(Event::transcriptStatus(QStringLiteral("reconnecting")));
    EXPECT_EQ(coordinator().transcriptStatus(), QStringLiteral("Reconnecting…"));
    coordinator().handleLiveEvent(Event::transcriptStatus(QStringLiteral("connected")));
    EXPECT_FALSE(coordinator().transcriptStatus());
}

TEST_F(RecordingCoordinatorTest, LiveEventsCountLinesAndIgnoreErrorsOutsideTheLivePhase) {
    make();
    using Event = LiveSessionClient::Event;
    coordinator().handleLiveEvent(Event::transcript(Utterance(QStringLiteral("r1"), QStringLiteral("S1"),
                                                              QStringLiteral("hello"), 0, 500, std::nullopt, true)));
    coordinator().handleLiveEvent(Event::transcript(Utterance(QStringLiteral("r1"), QStringLiteral("S1"),
                                                              QStringLiteral("hello there"), 0, 900, std::nullopt, false)));
    EXPECT_EQ(coordinator().utteranceCount(), 1);
    coordinator().handleLiveEvent(Event::persisted(0));
    EXPECT_EQ(coordinator().utteranceCount(), 1);
    coordinator().handleLiveEvent(Event::persisted(7));
    EXPECT_EQ(coordinator().utteranceCount(), 7);
    coordinator().handleLiveEvent(Event::error(QStringLiteral("no_live_session")));
    EXPECT_FALSE(coordinator().transcriptStatus());
}

TEST_F(RecordingCoordinatorTest, UploadAndScreenContextTexts) {
    make();
    using State = SegmentUploader::State;
    const std::vector<std::pair<State, QString>> cases{
        {State::streaming(3, 1), QStringLiteral("Upload queued · 1 KB pending")},
        {State::streaming(3, 1025), QStringLiteral("Upload queued · 1 KB pending")},
        {State::streaming(3, 2048), QStringLiteral("Upload queued · 2 KB pending")},
        {State::streaming(3, 0), QStringLiteral("Recording upload connected")},
        {State::failed(QStringLiteral("Disk full.")), QStringLiteral("Upload needs attention: Disk full.")},
        {State::idle(), QStringLiteral("Recording upload has not started.")},
    };
    for (const auto& [state, text] : cases) {
        coordinator().setUploadState(state);
        EXPECT_EQ(coordinator().uploadStatusText(), text);
    }
    // Outside a live recording nothing counts as a capture problem.
    coordinator().setUploadState(State::failed(QStringLiteral("Disk full.")));
    coordinator().setTranscriptStatus(QStringLiteral("Meeting audio stopped"));
    EXPECT_FALSE(coordinator().statusLine());
    EXPECT_FALSE(coordinator().connectionText());
    EXPECT_FALSE(coordinator().isLiveDegraded());
    EXPECT_EQ(coordinator().screenContextStatusText(),
              QStringLiteral("Screen context is off. Enable it to let Oru see the meeting window."));
    EXPECT_FALSE(coordinator().scheduledDuration());
}

// Without a folder for its local copy the recording still uploads, and says that it has no local
// copy; the next recording, with a spool that works, says nothing of it.
TEST_F(RecordingCoordinatorTest, ARecordingWithoutALocalCopySaysSo) {
    // The spool root is a file: no folder can be made in it, whoever runs the test.
    ASSERT_TRUE(QDir(spool.path()).removeRecursively());
    ASSERT_TRUE(writeFile(spool.path(), "not a folder"));
    make();
    coordinator().startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForPhase(Phase::Kind::live)) << coordinator().phase().message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return coordinator().localCopyProblem().has_value(); }));
    EXPECT_TRUE(coordinator().localCopyProblem()->startsWith(QStringLiteral("The local copy of this recording could not be saved")))
        << coordinator().localCopyProblem()->toStdString();
    coordinator().stop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
    EXPECT_TRUE(coordinator().phase().summary()->isSaved());

    ASSERT_TRUE(QFile::remove(spool.path()));
    ASSERT_TRUE(QDir().mkpath(spool.path()));
    recordAndStop();
    ASSERT_TRUE(waitForPhase(Phase::Kind::done));
    EXPECT_FALSE(coordinator().localCopyProblem());
}

// The screen-context line of a running capture, state by state.
TEST(RecordingTexts, ScreenContextLinePerCaptureState) {
    L10n::setLanguage(QStringLiteral("en"));
    using Status = ScreenContextCapture::Status;
    using Kind = Status::Kind;
    const QString title = QStringLiteral("Weekly sync");
    const std::vector<std::tuple<Status, std::optional<QString>, QString>> cases{
        {Status::of(Kind::off), title, QStringLiteral("Screen context is off.")},
        {Status::of(Kind::searching), std::nullopt, QStringLiteral("Looking for the meeting window…")},
        {Status::of(Kind::watching), title, QStringLiteral("Sharing snapshots of Weekly sync")},
        {Status::of(Kind::watching), QString(), QStringLiteral("Sharing snapshots of the meeting window")},
        {Status::of(Kind::watching), std::nullopt, QStringLiteral("Sharing snapshots of the meeting window")},
        {Status::of(Kind::pausedPeopleOnly), title, QStringLiteral("No shared content detected. Snapshots are paused.")},
        {Status::of(Kind::capped), title, QStringLiteral("Screen context limit reached for this meeting.")},
        {Status::of(Kind::disabled), title, QStringLiteral("Screen context is disabled by your workspace.")},
        {Status::failed(QStringLiteral("denied")), title,
         QStringLiteral("Screen capture needs attention. Check permissions in Settings.")},
    };
    for (const auto& [status, windowTitle, text] : cases)
        EXPECT_EQ(RecordingCoordinator::screenCaptureStatusText(status, windowTitle), text);
}

// ---- Rules.

TEST(RecordingRules, ServerErrorTexts) {
    L10n::setLanguage(QStringLiteral("en"));
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("session_already_active"), QStringLiteral("A recording is already running for this meeting.")},
        {QStringLiteral("no_live_session"), QStringLiteral("That live session has ended.")},
        {QStringLiteral("quota_exceeded"), QStringLiteral("Pemmo reported a problem with the live session.")},
        {QStringLiteral("overloaded"), QStringLiteral("Pemmo reported a problem with the live session.")},
        {QStringLiteral("The room is full."), QStringLiteral("The room is full.")},
        {QStringLiteral("Overloaded"), QStringLiteral("Overloaded")},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(RecordingCoordinator::serverErrorText(code), text) << code.toStdString();
}

TEST(RecordingRules, StartFailureKinds) {
    auto of = [](auto error) { return std::make_exception_ptr(error); };
    const QString live = QString::fromLatin1(RecordingCoordinator::kLiveErrorDomain);
    struct Case {
        std::exception_ptr error;
        bool notetaker;
        bool screen;
        StartFailure expected;
    };
    const std::vector<Case> cases{
        {of(PlatformError(QStringLiteral("PemmoMac.Mic"), 1, QStringLiteral("x"))), true, true, StartFailure::notetaker},
        {of(PlatformError(QStringLiteral("PemmoMac.Mic"), RecordingCoordinator::kMicAccessRefused, QStringLiteral("x"))),
         false, true, StartFailure::microphonePermission},
        {of(PlatformError(live, RecordingCoordinator::LiveTimedOut, QStringLiteral("x"))), false, false, StartFailure::network},
        {of(PlatformError(live, RecordingCoordinator::LiveReportedFailure, QStringLiteral("x"))), false, false, StartFailure::other},
        {of(APIError::invalidResponse()), false, false, StartFailure::other},
        {of(std::runtime_error("lane")), false, true, StartFailure::other},
        {of(std::runtime_error("lane")), false, false, StartFailure::screenPermission},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(RecordingCoordinator::classifyStartFailure(cases[i].error, cases[i].notetaker, cases[i].screen),
                  cases[i].expected) << "case " << i;
}

TEST(RecordingRules, PlatformOfTheMeetingApplication) {
    auto app = [](std::optional<QString> bundle) {
        RunningApplication a;
        a.bundleIdentifier = std::move(bundle);
        return std::optional<RunningApplication>(a);
    };
    EXPECT_EQ(RecordingCoordinator::platformForApp(app(QStringLiteral("com.microsoft.teams2"))), MeetingLink::Platform::teams);
    EXPECT_EQ(RecordingCoordinator::platformForApp(app(QStringLiteral("us.zoom.xos"))), MeetingLink::Platform::zoom);
    EXPECT_EQ(RecordingCoordinator::platformForApp(app(QStringLiteral("org.mozilla.firefox"))), std::nullopt);
    EXPECT_EQ(RecordingCoordinator::platformForApp(app(std::nullopt)), std::nullopt);
    EXPECT_EQ(RecordingCoordinator::platformForApp(std::nullopt), std::nullopt);
}

TEST(RecordingRules, NudgeSelection) {
    auto nudge = [](const char* id, const char* severity, QStringList supersedes = {}) {
        Nudge n;
        n.id = QString::fromLatin1(id);
        n.text = QStringLiteral("text");
        n.severity = QString::fromLatin1(severity);
        n.supersedes = std::move(supersedes);
        return n;
    };
    QSet<QString> dismissed;
    // Superseded ones are remembered and the shown one is cleared; the newest remaining shows.
    auto shown = RecordingCoordinator::selectNudge({nudge("a", "info"), nudge("b", "info", {QStringLiteral("a")})},
                                                   nudge("a", "info"), dismissed, QStringLiteral("all"));
    EXPECT_EQ(shown->id, QStringLiteral("b"));
    EXPECT_TRUE(dismissed.contains(QStringLiteral("a")));
    // "off" still records what is superseded but shows nothing new.
    dismissed.clear();
    shown = RecordingCoordinator::selectNudge({nudge("c", "warn", {QStringLiteral("b")})}, nudge("b", "info"), dismissed,
                                              QStringLiteral("off"));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(dismissed.contains(QStringLiteral("b")));
    // "important" takes a capitalised warning, not an info; the shown one stays otherwise.
    dismissed.clear();
    shown = RecordingCoordinator::selectNudge({nudge("d", "Warning"), nudge("e", "info")}, std::nullopt, dismissed,
                                              QStringLiteral("important"));
    EXPECT_EQ(shown->id, QStringLiteral("d"));
    shown = RecordingCoordinator::selectNudge({nudge("e", "info")}, shown, dismissed, QStringLiteral("important"));
    EXPECT_EQ(shown->id, QStringLiteral("d"));
}

TEST(RecordingRules, SummaryHeadlines) {
    L10n::setLanguage(QStringLiteral("en"));
    RecordingCoordinator::Summary s;
    s.recordingId = QStringLiteral("r");
    EXPECT_EQ(RecordingCoordinator::headline(s), QStringLiteral("Recording saved"));
    s.saveError = QStringLiteral("x");
    EXPECT_EQ(RecordingCoordinator::headline(s), QStringLiteral("Recording needs attention"));
    s.saveError.reset();
    s.recordingId = QString();
    EXPECT_EQ(RecordingCoordinator::headline(s), QStringLiteral("Recording needs attention"));
    s.notetakerBotId = QStringLiteral("bot");
    EXPECT_EQ(RecordingCoordinator::headline(s), QStringLiteral("Notetaker finished"));
}

} // namespace
} // namespace pemmo::test
