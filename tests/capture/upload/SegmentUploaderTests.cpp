// The segment uploader against the development service on loopback: cutting, ordered upload,
// retry with backoff on an injected clock, rejection, refresh, suspension, deletion, finishing,
// resuming from a spool, and a disk that fills up.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <gtest/gtest.h>

#include "capture/SegmentUploader.h"
#include "devservice/Fault.h"
#include "foundation/APIError.h"
#include "UploadTestSupport.h"
#include "support/LogCapture.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;
using State = SegmentUploader::State;

namespace {

const QString kSegments = QStringLiteral("/calendar/recording-streams/{stream}/segments/{seq}");
const QString kStream = QStringLiteral("/calendar/recording-streams/{stream}");
const QString kFinalize = QStringLiteral("/calendar/recording-streams/{stream}/finalize");
const QString kHeartbeat = QStringLiteral("/calendar/recording-streams/{stream}/heartbeat");
const QString kOpen = QStringLiteral("/calendar/events/{event}/recording-streams");

// What the uploader sent: every request the service saw but the tests' own round trips.
qsizetype uploaderRequests(const dev::DevService& service) {
    return std::count_if(service.requests().begin(), service.requests().end(),
                         [](const dev::Request& r) { return r.path != QStringLiteral("/health"); });
}

class SegmentUploaderTest : public ::testing::Test {
protected:
    // Uploaders cancel their sleeps when they go; those wake-ups run (before one more round trip)
    // while the clock exists.
    void TearDown() override { roundTrip(*svc.api); }

    std::unique_ptr<SegmentUploader> make(std::optional<QString> live = std::nullopt, QString root = {}) {
        SegmentUploaderOptions options;
        options.clock = &clock;
        options.spoolRoot = root.isEmpty() ? spoolDir.path() : root;
        auto up = std::make_unique<SegmentUploader>(*svc.api, QStringLiteral("event-1"), live, QStringLiteral("owner-1"),
                                                    QStringLiteral("Weekly"), options);
        watch(*up);
        return up;
    }
    void watch(SegmentUploader& up) {
        up.onState = [this](const State& s) { states.push_back(s); };
    }
    // Opening sleeps nowhere, so the clock stands still: timers start at a known moment.
    QString start(SegmentUploader& up) {
        runTask(up.start(QStringLiteral("meeting_audio")));
        return *up.streamId();
    }
    const dev::RecordingStreams::Stream& stream(const QString& id) { return *svc.streams().stream(id); }
    QList<dev::Request> puts() { return svc.service().requests(QStringLiteral("PUT"), kSegments); }
    // The segment numbers uploaded, in order, a number repeated back to back counted once (the
    // service's log can hold one request twice when the HTTP layer resends it).
    QList<qint64> putNumbers() {
        QList<qint64> numbers;
        for (const auto& r : puts()) {
            const qint64 seq = r.param(QStringLiteral("seq")).toLongLong();
            if (numbers.isEmpty() || numbers.last() != seq) numbers.append(seq);
        }
        return numbers;
    }
    std::optional<DiskSpool::Manifest> manifestOf(const QString& directory) {
        return DiskSpool::Manifest::decode(readFile(directory + QStringLiteral("/manifest.json")));
    }
    bool hasState(State::Kind kind) {
        return std::any_of(states.begin(), states.end(), [kind](const State& s) { return s.kind == kind; });
    }
    // Sleeps asked for that fall in [from, to] milliseconds (retry delays, for instance).
    int sleepsBetween(qint64 from, qint64 to) {
        return int(std::count_if(clock.requestedSleeps().begin(), clock.requestedSleeps().end(),
                                 [&](auto d) { return d.count() >= from && d.count() <= to; }));
    }

    UploadService svc;
    ManualClock clock;
    QTemporaryDir spoolDir;
    std::vector<State> states;
};

// Threads of uploader queues in this process ("app.pemmo.mac.uploader", named "uploader" once
// running) and files open on a spool's "stream.webm".
int uploaderThreads() {
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray name = readFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).trimmed();
        if (name == "uploader" || name.startsWith("app.pemmo.mac.u")) ++count;
    }
    return count;
}
int openStreamFiles() {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n).endsWith("/stream.webm")) ++count;
    }
    return count;
}

} // namespace

TEST_F(SegmentUploaderTest, CutsBySizeAndByTimeUploadsInOrderAndFinishes) {
    auto up = make();
    const QString id = start(*up);
    auto open = svc.service().request(QStringLiteral("POST"), kOpen);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->param("event"), "event-1");
    EXPECT_EQ(open->jsonObject().value("mime_type").toString(), "audio/webm;codecs=opus");
    EXPECT_EQ(open->jsonObject().value("source_mode").toString(), "meeting_audio");
    EXPECT_FALSE(open->jsonObject().contains("live_session_id"));
    const QString dir = up->spoolDirectory();
    ASSERT_TRUE(QFile::exists(dir + "/stream.webm"));

    QByteArray input = patternBytes(262143, 1);
    up->append(input);
    up->append(QByteArray()); // ignored
    ASSERT_TRUE(waitUntil([&] { return readFile(dir + "/stream.webm").size() == 262143; }));
    EXPECT_TRUE(puts().isEmpty()) << "262,143 bytes cut nothing";

    up->setRecordingTime(7);
    up->append("x");
    input.append("x");
    ASSERT_TRUE(waitUntil([&] { return stream(id).segments.size() == 1; }));
    const dev::Request first = puts().first();
    EXPECT_EQ(first.body.size(), 262144);
    EXPECT_EQ(first.queryItem("mime_type"), "audio/webm;codecs=opus");
    EXPECT_EQ(first.queryItem("recording_time"), "7");
    ASSERT_TRUE(waitUntil([&] {
        auto m = manifestOf(dir);
        return m && m->lastAckedSeq == 1;
    }));
    auto manifest = manifestOf(dir);
    EXPECT_EQ(manifest->bytesAcked, 262144);
    EXPECT_EQ(manifest->segmentLengths, QList<qint64>{262144});
    EXPECT_EQ(manifest->recordingSeconds, 7);
    EXPECT_EQ(readFile(dir + "/stream.webm"), input) << "acknowledged bytes stay in the file";
    ASSERT_TRUE(waitUntil([&] { return up->state() == State::streaming(1, 0); }));

    // Ten quiet bytes are cut at the first tick that comes 15 s or more after the previous cut.
    const auto cutAt = clock.monotonic();
    up->append(patternBytes(10, 2));
    input.append(patternBytes(10, 2));
    const auto cuts = [&] { return manifestOf(dir)->segmentLengths->size(); };
    ASSERT_TRUE(waitUntil([&] { return readFile(dir + "/stream.webm").size() == input.size(); }));
    while (clock.monotonic() - cutAt < 14900ms) {
        clock.advance(100ms);
        ASSERT_TRUE(flushPosted());
    }
    EXPECT_EQ(cuts(), 1) << "no cut before 15 s";
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return cuts() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return stream(id).segments.size() == 2; }));
    EXPECT_EQ(puts().last().body.size(), 10);
    EXPECT_TRUE(puts().last().queryItem("mime_type").isEmpty()) << "only segment 1 names the type";

    const auto saved = drive(clock, up->finish(42));
    EXPECT_FALSE(saved.recordingId.isEmpty());
    EXPECT_TRUE(saved.attachmentId);
    EXPECT_EQ(up->state(), State::completed(saved.recordingId, saved.attachmentId));
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_EQ(putNumbers(), (QList<qint64>{1, 2}));
    auto finalize = svc.service().request(QStringLiteral("POST"), kFinalize);
    ASSERT_TRUE(finalize);
    const QJsonObject body = finalize->jsonObject();
    EXPECT_EQ(body.value("duration_s").toInteger(), 42);
    EXPECT_EQ(body.value("expected_last_seq").toInteger(), 2);
    EXPECT_EQ(body.value("process_as_recording"), QJsonValue(true));
    EXPECT_EQ(body.value("async_finalize"), QJsonValue(true));
    EXPECT_FALSE(body.contains("live_session_id"));
    EXPECT_FALSE(QDir(dir).exists()) << "a confirmed recording leaves no spool";
    for (auto kind : {State::Kind::Opening, State::Kind::Streaming, State::Kind::Draining, State::Kind::Finalizing,
                      State::Kind::Completed}) {
        EXPECT_TRUE(hasState(kind)) << int(kind);
    }
}

TEST_F(SegmentUploaderTest, ALargeAppendIsOneSegment) {
    auto up = make();
    const QString id = start(*up);
    up->append(patternBytes(1000000));
    ASSERT_TRUE(waitUntil([&] { return stream(id).segments.size() == 1; }));
    EXPECT_EQ(stream(id).segments.at(1).size(), 1000000);
}

struct TransientCase {
    const char* name;
    std::function<dev::Fault()> fault;
    // Faulted requests: enough for two failures to reach the uploader. The HTTP layer itself
    // resends (up to twice) a request whose connection dropped, and, depending on when it sees
    // the close, one whose reply was cut short.
    int times = 2;
};

class SegmentUploaderRetry : public SegmentUploaderTest, public ::testing::WithParamInterface<TransientCase> {};

TEST_P(SegmentUploaderRetry, RetriesWithBackoffKeepingOrderAndLosingNothing) {
    auto up = make();
    const QString id = start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, GetParam().fault(), dev::Times::next(GetParam().times));
    const QByteArray input = patternBytes(3 * 262144, 3);
    up->append(input.left(262144));
    up->append(input.mid(262144, 262144));
    up->append(input.mid(2 * 262144));
    ASSERT_TRUE(driveUntil(clock, [&] { return stream(id).segments.size() == 3; }));
    EXPECT_EQ(putNumbers(), (QList<qint64>{1, 2, 3})) << "later segments wait for the first";
    EXPECT_GE(sleepsBetween(1000, 1300), 1) << "first retry after 1 s plus jitter";
    EXPECT_GE(sleepsBetween(1800, 2100), 1) << "second retry after 1.8 s plus jitter";
    const auto saved = drive(clock, up->finish(3));
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_EQ(stream(id).segments.size(), 3u) << "every number once, no gap";
}

INSTANTIATE_TEST_SUITE_P(Faults, SegmentUploaderRetry, ::testing::Values(
    TransientCase{"Status503", [] { return dev::Fault::status(503); }},
    TransientCase{"Status500", [] { return dev::Fault::status(500); }},
    TransientCase{"Status408", [] { return dev::Fault::status(408); }},
    TransientCase{"Status429", [] { return dev::Fault::status(429); }},
    TransientCase{"DroppedConnection", [] { return dev::Fault::drop(); }, 6},
    TransientCase{"TruncatedReply", [] { return dev::Fault::truncate(3); }, 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    dev::Reply reply;
    QString text;
};

class SegmentUploaderReject : public SegmentUploaderTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(SegmentUploaderReject, StopsTheUploadKeepsTheBytesAndLeavesTheStreamRecoverable) {
    auto up = make();
    const QString id = start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::reply(GetParam().reply));
    const QByteArray input = patternBytes(2 * 262144, 4);
    up->append(input);
    ASSERT_TRUE(waitUntil([&] { return up->state().kind == State::Kind::Failed; }));
    EXPECT_EQ(up->state(), State::failed(GetParam().text));
    EXPECT_EQ(putNumbers(), QList<qint64>{1}) << "the loop ends at once";
    EXPECT_TRUE(stream(id).segments.empty());
    EXPECT_EQ(readFile(up->spoolDirectory() + "/stream.webm"), input);
    // One refusal is not the service's last word: recovery would still offer the stream as usual.
    ASSERT_TRUE(manifestOf(up->spoolDirectory()));
    EXPECT_FALSE(manifestOf(up->spoolDirectory())->parked);

    // Saving again restarts the upload; the service takes it this time.
    const auto saved = drive(clock, up->finish(1));
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_EQ(up->state().kind, State::Kind::Completed);
}

INSTANTIATE_TEST_SUITE_P(Replies, SegmentUploaderReject, ::testing::Values(
    RejectCase{"DetailText", dev::Reply::error(404, "Stream closed"), "Stream closed"},
    RejectCase{"NotJSON", dev::Reply::text("nope", 404), "HTTP 404"},
    RejectCase{"DetailObject", dev::Reply::json(QJsonObject{{"detail", QJsonObject{{"message", "x"}}}}, 404), "HTTP 404"},
    RejectCase{"Status499", dev::Reply::empty(499), "HTTP 499"},
    RejectCase{"Forbidden", dev::Reply::error(403, "Not yours"), "Not yours"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentUploaderTest, AnExpiredTokenIsRefreshedOnceAndTheSegmentSent) {
    auto up = make();
    const QString id = start(*up);
    svc.streams().acceptedToken = QStringLiteral("token-2");
    svc.refreshedToken = QStringLiteral("token-2");
    up->append(patternBytes(262144));
    ASSERT_TRUE(waitUntil([&] { return stream(id).segments.size() == 1; }));
    EXPECT_EQ(svc.refreshes, 1);
    EXPECT_EQ(puts().last().header("Authorization"), "Bearer token-2");
}

TEST_F(SegmentUploaderTest, ARefusedStreamFailsStartAndLeavesNothingBehind) {
    svc.streams().refuseOpen = QStringLiteral("Recording is turned off for this workspace.");
    auto up = make();
    try {
        drive(clock, up->start(QStringLiteral("meeting_audio")));
        FAIL() << "start succeeded";
    } catch (const APIError& e) {
        EXPECT_TRUE(e.isHttp(403));
        EXPECT_EQ(e.localizedDescription(), "Recording is turned off for this workspace.");
    }
    roundTrip(*svc.api);
    EXPECT_EQ(up->state(), State::opening());
    EXPECT_FALSE(up->streamId());
    EXPECT_TRUE(QDir(spoolDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The coordinator's tick hands over the recording time every second: the spool's manifest takes
// the time alone at most every five seconds (each save syncs the disk), and any other save of the
// manifest carries the newest time at once.
TEST_F(SegmentUploaderTest, TheRecordingTimeAloneIsSavedEveryFiveSeconds) {
    auto up = make();
    start(*up);
    const QString dir = up->spoolDirectory();
    qint64 written = 0;
    // Appends pass the queue after the times handed over before them.
    const auto passQueue = [&] {
        up->append("t");
        ++written;
        return waitUntil([&] { return readFile(dir + "/stream.webm").size() == written; });
    };
    up->setRecordingTime(1);
    ASSERT_TRUE(passQueue());
    EXPECT_EQ(manifestOf(dir)->recordingSeconds, 1);
    for (qint64 seconds = 2; seconds <= 5; ++seconds) {
        clock.advance(1s);
        up->setRecordingTime(seconds);
    }
    ASSERT_TRUE(passQueue());
    EXPECT_EQ(manifestOf(dir)->recordingSeconds, 1);
    clock.advance(1s);
    up->setRecordingTime(6);
    ASSERT_TRUE(passQueue());
    EXPECT_EQ(manifestOf(dir)->recordingSeconds, 6);

    // Another change of the manifest writes the time that came before it.
    clock.advance(1s);
    up->setRecordingTime(7);
    up->setLiveSessionId(QStringLiteral("live-2"));
    ASSERT_TRUE(passQueue());
    EXPECT_EQ(manifestOf(dir)->recordingSeconds, 7);
    EXPECT_EQ(manifestOf(dir)->liveSessionId, QStringLiteral("live-2"));
}

TEST_F(SegmentUploaderTest, HeartbeatFollowsTheServiceInterval) {
    for (auto [interval, expected] : {std::pair<std::optional<qint64>, qint64>{15, 15}, {std::nullopt, 60}, {0, 1}}) {
        svc.streams().heartbeatIntervalS = interval;
        auto up = make(QStringLiteral("live-1"));
        const QString id = start(*up);
        up->setRecordingTime(12);
        up->setLiveSessionId(QStringLiteral("live-9"));
        const int before = svc.service().requestCount(QStringLiteral("POST"), kHeartbeat);
        clock.advance(std::chrono::seconds(expected) - 100ms);
        roundTrip(*svc.api);
        EXPECT_EQ(svc.service().requestCount(QStringLiteral("POST"), kHeartbeat), before) << expected;
        clock.advance(100ms);
        ASSERT_TRUE(waitUntil([&] { return svc.service().requestCount(QStringLiteral("POST"), kHeartbeat) > before; }))
            << expected;
        const QJsonObject body = svc.service().requests(QStringLiteral("POST"), kHeartbeat).last().jsonObject();
        EXPECT_EQ(body.value("recording_time").toInteger(), 12);
        EXPECT_EQ(body.value("mime_type").toString(), "audio/webm;codecs=opus");
        EXPECT_EQ(body.value("live_session_id").toString(), "live-9");
        up->suspend(true);
    }
}

TEST_F(SegmentUploaderTest, SuspendKeepsEverythingOnDiskAndSendsNothingMore) {
    auto up = make();
    start(*up);
    const QString dir = up->spoolDirectory();
    up->append(patternBytes(100));
    ASSERT_TRUE(waitUntil([&] { return readFile(dir + "/stream.webm").size() == 100; }));
    up->suspend(true);
    const qsizetype requests = uploaderRequests(svc.service());
    for (int i = 0; i < 200; ++i) clock.advance(1s);
    roundTrip(*svc.api);
    EXPECT_EQ(uploaderRequests(svc.service()), requests);
    EXPECT_EQ(readFile(dir + "/stream.webm"), patternBytes(100)) << "the uncut bytes stay as the tail";
    EXPECT_TRUE(manifestOf(dir));
    EXPECT_THROW(drive(clock, up->finish(1)), Cancelled);
}

TEST_F(SegmentUploaderTest, DeleteStreamGivesTheRecordingUp) {
    auto unopened = make();
    drive(clock, unopened->deleteStream());
    waitUntil([&] { return unopened->state() == State::abandoned(); });
    EXPECT_EQ(unopened->state(), State::abandoned());
    EXPECT_TRUE(svc.service().requests().isEmpty());

    auto up = make();
    const QString id = start(*up);
    const QString dir = up->spoolDirectory();
    up->append(patternBytes(262144));
    drive(clock, up->deleteStream());
    EXPECT_GE(svc.service().requestCount(QStringLiteral("DELETE"), kStream), 1);
    EXPECT_EQ(stream(id).status, "abandoned");
    EXPECT_FALSE(QDir(dir).exists());
    ASSERT_TRUE(waitUntil([&] { return up->state() == State::abandoned(); }));
}

TEST_F(SegmentUploaderTest, TooMuchUnacknowledgedFailsTheUpload) {
    auto up = make();
    start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::status(503), dev::Times::always());
    up->append(QByteArray(SegmentUploader::kMaxQueuedBytes + 1, 'a'));
    ASSERT_TRUE(waitUntil([&] { return up->state().kind == State::Kind::Failed; }));
    EXPECT_EQ(up->state(), State::failed("Upload fell too far behind."));
    // Cutting goes on, but what is past the limit is held on disk only.
    for (int i = 0; i < 4; ++i) up->append(patternBytes(SegmentUploader::kCutBytes, i));
    ASSERT_TRUE(waitUntil([&] { return manifestOf(up->spoolDirectory())->segmentLengths->size() == 5; }));
    EXPECT_LE(up->bytesHeldInMemory(), SegmentUploader::kMaxQueuedBytes);
}

TEST_F(SegmentUploaderTest, ADrainThatCannotFinishFailsAfterTwentySeconds) {
    auto up = make();
    const QString id = start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::status(503), dev::Times::always());
    up->append(patternBytes(10));
    const auto startedAt = clock.monotonic();
    try {
        drive(clock, up->finish(5));
        FAIL() << "finish succeeded";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.domain(), "PemmoMac.Upload");
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.localizedDescription(), "Upload is still pending. Check your connection and retry saving.");
    }
    EXPECT_GE(clock.monotonic() - startedAt, 20s);
    EXPECT_EQ(svc.service().requestCount(QStringLiteral("POST"), kFinalize), 0);
    roundTrip(*svc.api);
    EXPECT_EQ(up->state(), State::draining());

    // The loop kept retrying; once the service recovers, the next call saves everything.
    svc.service().clearFaults();
    const auto saved = drive(clock, up->finish(5));
    EXPECT_EQ(stream(id).recording, patternBytes(10));
}

TEST_F(SegmentUploaderTest, WaitingForARetryHoldsNoThreadAndNoOpenFileUntilSavingIsRetried) {
    auto up = make();
    const QString id = start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::status(503), dev::Times::always());
    up->append(patternBytes(10));
    EXPECT_THROW(drive(clock, up->finish(5)), PlatformError);
    EXPECT_EQ(uploaderThreads(), 1);
    EXPECT_EQ(openStreamFiles(), 1);

    drive(clock, up->rest());
    // The thread has been told to end; it leaves the process's task list a moment later.
    EXPECT_TRUE(waitUntil([] { return uploaderThreads() == 0; }));
    EXPECT_EQ(openStreamFiles(), 0);
    const int putsWhileWaiting = int(puts().size());
    for (int i = 0; i < 60; ++i) clock.advance(1s);
    roundTrip(*svc.api);
    EXPECT_EQ(puts().size(), putsWhileWaiting) << "nothing is retried behind the user's back";

    // Retry: the uploader takes up what it needs and saves everything.
    svc.service().clearFaults();
    drive(clock, up->finish(5));
    EXPECT_EQ(stream(id).recording, patternBytes(10));
}

struct FinalizeCase {
    const char* name;
    std::function<void(UploadService&)> arrange;
    State::Kind state;
    std::function<void(const std::exception&)> check;
    std::optional<QString> parked;
};

class SegmentUploaderFinalize : public SegmentUploaderTest, public ::testing::WithParamInterface<FinalizeCase> {};

TEST_P(SegmentUploaderFinalize, ReportsTheServicesVerdict) {
    auto up = make();
    start(*up);
    const QString dir = up->spoolDirectory();
    up->append(patternBytes(300));
    GetParam().arrange(svc);
    try {
        drive(clock, up->finish(9));
        FAIL() << "finish succeeded";
    } catch (const std::exception& e) {
        GetParam().check(e);
    }
    roundTrip(*svc.api);
    EXPECT_EQ(up->state().kind, GetParam().state);
    auto manifest = manifestOf(dir);
    ASSERT_TRUE(manifest) << "the spool stays";
    EXPECT_EQ(manifest->parked, GetParam().parked);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SegmentUploaderFinalize, ::testing::Values(
    FinalizeCase{"Gone410",
                 [](UploadService& s) {
                     s.service().injectFault("POST", kFinalize, dev::Fault::status(410, QJsonObject{{"detail", "gone"}}));
                 },
                 State::Kind::Abandoned,
                 [](const std::exception& e) {
                     auto* api = dynamic_cast<const APIError*>(&e);
                     ASSERT_TRUE(api);
                     EXPECT_TRUE(api->isHttp(410));
                     EXPECT_TRUE(api->body().isEmpty());
                 },
                 DiskSpool::ParkAbandoned},
    FinalizeCase{"ServerError500",
                 [](UploadService& s) { s.service().injectFault("POST", kFinalize, dev::Fault::status(500)); },
                 State::Kind::Finalizing,
                 [](const std::exception& e) {
                     auto* api = dynamic_cast<const APIError*>(&e);
                     ASSERT_TRUE(api);
                     EXPECT_TRUE(api->isHttp(500));
                 },
                 std::nullopt},
    FinalizeCase{"FinalizeError",
                 [](UploadService& s) { s.streams().finalizeError = QStringLiteral("Audio could not be processed."); },
                 State::Kind::Failed,
                 [](const std::exception& e) {
                     auto* p = dynamic_cast<const PlatformError*>(&e);
                     ASSERT_TRUE(p);
                     EXPECT_EQ(p->code(), 3);
                     EXPECT_EQ(p->localizedDescription(), "Audio could not be processed.");
                 },
                 std::nullopt},
    FinalizeCase{"Abandoned",
                 [](UploadService& s) {
                     s.service().script("GET", kStream, dev::Reply::json(QJsonObject{{"status", "streaming"}}));
                     s.service().script("GET", kStream, dev::Reply::json(QJsonObject{{"status", "abandoned"}}));
                 },
                 State::Kind::Abandoned,
                 [](const std::exception& e) {
                     auto* p = dynamic_cast<const PlatformError*>(&e);
                     ASSERT_TRUE(p);
                     EXPECT_EQ(p->code(), 4);
                     EXPECT_EQ(p->localizedDescription(), "Recording stream was abandoned.");
                 },
                 DiskSpool::ParkAbandoned}),
    [](const auto& info) { return std::string(info.param.name); });

// A spool written by an earlier run: lengths [100, 200, 300], segment 1 acknowledged, and 50 bytes
// that were never cut.
class SegmentUploaderResume : public SegmentUploaderTest {
protected:
    void SetUp() override {
        SegmentUploaderTest::SetUp();
        file = patternBytes(650, 7);
        streamId = svc.streams().addStream(QStringLiteral("event-1"), {file.left(100)});
        manifest = sampleManifest(streamId);
        manifest.segmentLengths = QList<qint64>{100, 200, 300};
        manifest.lastAckedSeq = 1;
        manifest.bytesAcked = 100;
        manifest.recordingSeconds = 33;
        manifest.liveSessionId = QStringLiteral("live-3");
        auto spool = DiskSpool::create(spoolDir.path(), manifest);
        ASSERT_TRUE(spool);
        ASSERT_FALSE((*spool)->write(file));
        (*spool)->close(false);
        dir = (*spool)->directory();
    }
    std::unique_ptr<SegmentUploader> resume() {
        SegmentUploaderOptions options;
        options.clock = &clock;
        auto up = SegmentUploader::resume(*svc.api, manifest, spoolDir.path(), 3s, options);
        if (!up) throw up.error();
        watch(**up);
        return std::move(*up);
    }

    QByteArray file;
    QString streamId;
    QString dir;
    DiskSpool::Manifest manifest;
};

TEST_F(SegmentUploaderResume, RebuildsTheMissingSegmentsAndSavesThemUnderTheirNumbers) {
    auto up = resume();
    EXPECT_EQ(up->state(), State::failed("The app closed before saving finished."));
    EXPECT_EQ(manifestOf(dir)->segmentLengths, (QList<qint64>{100, 200, 300, 50})) << "the tail became segment 4";
    for (int i = 0; i < 100; ++i) clock.advance(1s);
    roundTrip(*svc.api);
    EXPECT_EQ(uploaderRequests(svc.service()), 0) << "nothing is sent before saving is retried";

    const auto saved = drive(clock, up->finish(33));
    EXPECT_EQ(putNumbers(), (QList<qint64>{2, 3, 4}));
    EXPECT_EQ(puts().last().body.size(), 50);
    EXPECT_EQ(puts()[0].queryItem("recording_time"), "33");
    const QJsonObject body = svc.service().request("POST", kFinalize)->jsonObject();
    EXPECT_EQ(body.value("expected_last_seq").toInteger(), 4);
    EXPECT_EQ(body.value("live_session_id").toString(), "live-3");
    EXPECT_EQ(stream(streamId).recording, file);
    EXPECT_EQ(saved.recordingId, stream(streamId).recordingId);
    EXPECT_FALSE(QDir(dir).exists());
}

TEST_F(SegmentUploaderResume, AResumedStreamHoldsNoThreadAndNoOpenFileUntilSaved) {
    auto up = resume();
    EXPECT_EQ(uploaderThreads(), 0);
    EXPECT_EQ(openStreamFiles(), 0);
    drive(clock, up->finish(33));
    EXPECT_EQ(stream(streamId).recording, file);
}

// A stream file cut short inside segment 3 (of [100, 200, 300], 450 bytes left): segments 1 and 2
// are whole, and the 150 bytes of segment 3 that remain become its new, shorter self.
TEST_F(SegmentUploaderResume, AStreamCutShortResumesAfterItsLastWholeSegmentAndSaysWhatIsLost) {
    ASSERT_TRUE(QFile::resize(dir + "/stream.webm", 450));
    LogCapture log;
    auto up = resume();
    EXPECT_EQ(log.count("was cut short"), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(manifestOf(dir)->segmentLengths, (QList<qint64>{100, 200, 150}));
    drive(clock, up->finish(33));
    EXPECT_EQ(putNumbers(), (QList<qint64>{2, 3}));
    EXPECT_EQ(svc.service().request("POST", kFinalize)->jsonObject().value("expected_last_seq").toInteger(), 3);
    EXPECT_EQ(stream(streamId).recording, file.left(450));
    EXPECT_FALSE(QDir(dir).exists());
}

TEST_F(SegmentUploaderResume, ResumingReadsNoAudioEachSegmentIsReadFromDiskAtItsTurn) {
    auto up = resume();
    // Rewritten after the resume: what is sent is what the file holds when each segment's turn
    // comes, so the resume held none of it in memory.
    const QByteArray rewritten = patternBytes(650, 9);
    QFile f(dir + "/stream.webm");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(rewritten), rewritten.size());
    f.close();
    drive(clock, up->finish(33));
    EXPECT_EQ(putNumbers(), (QList<qint64>{2, 3, 4}));
    const QByteArray expected = file.left(100) + rewritten.mid(100);
    EXPECT_EQ(stream(streamId).recording.toHex(), expected.toHex());
}

TEST_F(SegmentUploaderResume, AStreamTheServiceAlreadyCompletedIsReturnedWithoutSendingAgain) {
    svc.streams().completeStream(streamId);
    auto up = resume();
    const auto saved = drive(clock, up->finish(33));
    EXPECT_EQ(saved.recordingId, stream(streamId).recordingId);
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(svc.service().requestCount("POST", kFinalize), 0);
    EXPECT_FALSE(QDir(dir).exists());
    EXPECT_EQ(up->state().kind, State::Kind::Completed);
}

TEST_F(SegmentUploaderResume, ANotFoundStatusAnswerParksNothing) {
    svc.service().injectFault("GET", kStream, dev::Fault::status(404, QJsonObject{{"detail", "Recording stream not found."}}));
    auto up = resume();
    EXPECT_THROW(drive(clock, up->finish(33)), APIError);
    roundTrip(*svc.api);
    EXPECT_FALSE(manifestOf(dir)->parked);
    // The next try gets through.
    const auto saved = drive(clock, up->finish(33));
    EXPECT_EQ(stream(streamId).recording, file);
}

TEST_F(SegmentUploaderResume, AnAbandonedStreamStaysListedWithItsReasonUntilDeleted) {
    svc.service().injectFault("POST", kFinalize, dev::Fault::status(410));
    auto up = resume();
    EXPECT_THROW(drive(clock, up->finish(33)), APIError);
    ASSERT_TRUE(waitUntil([&] { return manifestOf(dir) && manifestOf(dir)->parked == DiskSpool::ParkAbandoned; }));
    up.reset();

    const auto found = DiskSpool::scan(spoolDir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].manifest.needsAttention());
    SegmentUploaderOptions options;
    options.clock = &clock;
    auto again = SegmentUploader::resume(*svc.api, found[0].manifest, spoolDir.path(), 3s, options);
    ASSERT_TRUE(again) << "the user can still retry or delete it";
    EXPECT_EQ((*again)->parkedReason(), DiskSpool::ParkAbandoned);
    EXPECT_EQ((*again)->state(), State::failed("Recording stream was abandoned."));
    EXPECT_EQ(readFile(dir + "/stream.webm"), file) << "its bytes are kept";
    drive(clock, (*again)->deleteStream());
    EXPECT_FALSE(QDir(dir).exists());
}

TEST_F(SegmentUploaderResume, ASpoolThatDoesNotFitItsFileIsRefusedButStillListed) {
    manifest.segmentLengths.reset();
    auto up = SegmentUploader::resume(*svc.api, manifest, spoolDir.path(), 3s);
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error().code(), 1);
    EXPECT_EQ(up.error().localizedDescription(), "This local recording cannot be resumed automatically.");
    EXPECT_EQ(readFile(dir + "/stream.webm"), file);
    auto marked = manifestOf(dir);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->parked, DiskSpool::ParkUnreadable);
    const auto found = DiskSpool::scan(spoolDir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].manifest.parked, DiskSpool::ParkUnreadable);
}

TEST_F(SegmentUploaderResume, AFullyAcknowledgedSpoolFinalizesAtOnce) {
    manifest.lastAckedSeq = 3;
    manifest.bytesAcked = 600;
    svc.streams().stream(streamId)->segments = {{1, file.left(100)}, {2, file.mid(100, 200)}, {3, file.mid(300, 300)}};
    QFile f(dir + "/stream.webm");
    ASSERT_TRUE(f.resize(600));
    auto up = resume();
    drive(clock, up->finish(33));
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(svc.service().request("POST", kFinalize)->jsonObject().value("expected_last_seq").toInteger(), 3);
}

TEST_F(SegmentUploaderTest, AFullDiskIsReportedAndTheUploadGoesOn) {
    SmallDisk disk;
    ASSERT_TRUE(disk.ready());
    auto up = make(std::nullopt, disk.path());
    std::vector<std::optional<QString>> problems;
    up->onSpoolProblem = [&](const std::optional<QString>& p) { problems.push_back(p); };
    const QString id = start(*up);
    QByteArray input;
    for (int i = 0; i < 40; ++i) { // 40 KiB: more than the disk has, less than it has once freed
        const QByteArray piece = patternBytes(1024, i);
        up->append(piece);
        input.append(piece);
    }
    ASSERT_TRUE(waitUntil([&] { return up->spoolProblem().has_value(); }));
    EXPECT_TRUE(up->spoolProblem()->startsWith("The local copy of this recording could not be saved"));
    if (disk.isTmpfs()) {
        disk.freeSpace();
        up->append("more");
        input.append("more");
        ASSERT_TRUE(waitUntil([&] { return readFile(up->spoolDirectory() + "/stream.webm").size() == input.size(); }));
        EXPECT_EQ(readFile(up->spoolDirectory() + "/stream.webm"), input) << "no hole in the local copy";
        ASSERT_TRUE(waitUntil([&] { return !up->spoolProblem().has_value(); })) << "healthy again once space returns";
    }
    const auto saved = drive(clock, up->finish(4));
    EXPECT_EQ(stream(id).recording.size(), input.size());
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_FALSE(problems.empty());
}


TEST_F(SegmentUploaderTest, SuspendingWhileFinishingEndsItWithCancellationAndKeepsTheState) {
    svc.streams().finalizePolls = 1000; // the service keeps finalizing
    auto up = make();
    start(*up);
    const QString dir = up->spoolDirectory();
    up->append(patternBytes(300));
    bool done = false;
    bool cancelled = false;
    [](SegmentUploader* u, bool* d, bool* c) -> QCoro::Task<void> {
        try {
            co_await u->finish(3);
        } catch (const Cancelled&) {
            *c = true;
        } catch (...) {
        }
        *d = true;
    }(up.get(), &done, &cancelled);
    ASSERT_TRUE(driveUntil(clock, [&] { return svc.service().requestCount("GET", kStream) >= 3; }));
    up->suspend(true);
    ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
    EXPECT_TRUE(cancelled);
    roundTrip(*svc.api);
    EXPECT_EQ(up->state(), State::finalizing());
    EXPECT_TRUE(manifestOf(dir)) << "the spool stays for the next start";
}

// The disk fills up under a segment, then the app quits. A segment the service acknowledged needs
// no bytes on disk: the next start finalizes the recording. One it never acknowledged cannot be
// rebuilt, and the manifest never claimed its bytes.
struct FullDiskQuitCase {
    const char* name;
    bool acknowledged;
};

class SegmentUploaderFullDiskQuit : public SegmentUploaderTest, public ::testing::WithParamInterface<FullDiskQuitCase> {};

TEST_P(SegmentUploaderFullDiskQuit, TheManifestCountsOnlyWhatTheFileOrTheServiceHolds) {
    SmallDisk disk;
    ASSERT_TRUE(disk.ready());
    auto up = make(std::nullopt, disk.path());
    const QString id = start(*up);
    const QString dir = up->spoolDirectory();
    if (!GetParam().acknowledged) {
        svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::status(503), dev::Times::always());
    }
    const QByteArray input = patternBytes(300 * 1024, 11); // more than the disk holds
    up->append(input);
    ASSERT_TRUE(waitUntil([&] { return up->spoolProblem().has_value(); }));
    if (GetParam().acknowledged) {
        ASSERT_TRUE(waitUntil([&] { return manifestOf(dir) && manifestOf(dir)->lastAckedSeq == 1; }));
    } else {
        ASSERT_TRUE(waitUntil([&] { return manifestOf(dir) && manifestOf(dir)->segmentsCut == 1; }));
        EXPECT_EQ(manifestOf(dir)->segmentLengths, QList<qint64>{}) << "bytes not on disk are not counted";
    }
    up->suspend(true); // quitting: the bytes still waiting for the disk are dropped
    up.reset();
    EXPECT_LT(readFile(dir + "/stream.webm").size(), input.size());

    SegmentUploaderOptions options;
    options.clock = &clock;
    options.drainLimit = 10min;
    auto resumed = SegmentUploader::resume(*svc.api, *manifestOf(dir), disk.path(), 3s, options);
    if (!GetParam().acknowledged) {
        ASSERT_FALSE(resumed);
        EXPECT_EQ(resumed.error().code(), DiskSpool::CannotResume);
        return;
    }
    ASSERT_TRUE(resumed) << resumed.error().localizedDescription().toStdString();
    const auto saved = drive(clock, (*resumed)->finish(10));
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_EQ(svc.service().request("POST", kFinalize)->jsonObject().value("expected_last_seq").toInteger(), 1);
    EXPECT_FALSE(QDir(dir).exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentUploaderFullDiskQuit,
                         ::testing::Values(FullDiskQuitCase{"Acknowledged", true}, FullDiskQuitCase{"NotAcknowledged", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the service takes nothing, segments past the memory limit wait in the spool only, and are
// read back, in order and intact, when their turn comes.
TEST_F(SegmentUploaderTest, PastTheMemoryLimitSegmentsWaitOnDiskOnly) {
    SegmentUploaderOptions options;
    options.clock = &clock;
    options.spoolRoot = spoolDir.path();
    options.memoryLimit = 2 * SegmentUploader::kCutBytes;
    // The drain's limit is clock time, which moves with real time here: give a slow (sanitizer)
    // build room to send six segments.
    options.drainLimit = 10min;
    auto up = std::make_unique<SegmentUploader>(*svc.api, QStringLiteral("event-1"), std::nullopt, std::nullopt,
                                                std::nullopt, options);
    watch(*up);
    const QString id = start(*up);
    svc.service().injectFault(QStringLiteral("PUT"), kSegments, dev::Fault::status(503), dev::Times::always());
    QByteArray input;
    for (int i = 0; i < 6; ++i) {
        const QByteArray piece = patternBytes(SegmentUploader::kCutBytes, 20 + i);
        up->append(piece);
        input.append(piece);
    }
    ASSERT_TRUE(waitUntil([&] { return up->state().kind == State::Kind::Streaming && up->state().pendingBytes == input.size(); }));
    EXPECT_LE(up->bytesHeldInMemory(), 2 * SegmentUploader::kCutBytes);

    svc.service().clearFaults();
    const auto saved = drive(clock, up->finish(6));
    EXPECT_EQ(stream(id).recording, input);
    EXPECT_EQ(stream(id).segments.size(), 6u);
    EXPECT_EQ(up->bytesHeldInMemory(), 0);
}
