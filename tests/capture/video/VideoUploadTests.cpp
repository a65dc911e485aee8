// The video upload job end to end: a real job on its own thread, the REST client and the storage
// session against the development service on loopback; time moves on a manual clock.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "VideoTestSupport.h"
#include "capture/VideoError.h"
#include "capture/VideoFileWriter.h"
#include "devservice/modules/Auth.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;
using Outcome = VideoUploadJob::Outcome;
using Stage = VideoManifest::Stage;
using dev::Fault;
using dev::RecordingVideo;
using dev::Times;

namespace {

const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");
// With 4 KiB parts: four whole parts and a last one of 3,616 bytes.
constexpr qint64 kFileSize = 20000;

QString storagePartPattern(int part) {
    return QStringLiteral("/storage/recording-video/{upload}/%1").arg(part);
}

class VideoUploadTest : public ::testing::Test {
protected:
    VideoJobFixture fx;
    QByteArray bytes = patternBytes(kFileSize);

    RecordingVideo& video() { return fx.svc.video(); }
    dev::DevService& service() { return fx.svc.service(); }
    // The one upload the service holds.
    const RecordingVideo::Upload& onlyUpload() {
        const QStringList ids = video().uploadIds();
        if (ids.size() != 1) throw std::runtime_error("expected one upload");
        return *video().upload(ids.first());
    }
    QString status() { return onlyUpload().status; }
    // An upload opened by an earlier run, holding parts 1 … `stored`; its manifest fields.
    void openEarlier(int stored, VideoManifest& m) {
        auto& transport = *fx.svc.transport;
        const auto ticket = runTask(transport.createUpload(QStringLiteral("event-1"),
                                                           JSONValue::object({{"mime_type", "video/mp4"}, {"width", 1280}, {"height", 720}}),
                                                           CancellationToken::none()));
        m.uploadId = ticket.uploadId;
        m.partSize = 4096;
        for (int n = 1; n <= stored; ++n) {
            const QUrl url = runTask(transport.presignPart(ticket.uploadId, n, CancellationToken::none()));
            m.etags[QString::number(n)] = runTask(transport.putPart(url, bytes.mid((n - 1) * 4096, 4096), CancellationToken::none()));
        }
    }
};

} // namespace

TEST_F(VideoUploadTest, AFinishedCaptureReachesTheSavedRecording) {
    const QString event = QStringLiteral("team/evt 1?x");
    auto spool = fx.spool(bytes, Stage::Captured, [&](VideoManifest& m) {
        m.eventId = event;
        m.streamId = QStringLiteral("stream-1");
        m.liveSessionId = QStringLiteral("live-1");
        m.recordingId = QStringLiteral("rec-1");
    });
    auto job = fx.job(spool);
    std::mutex progressLock;
    std::vector<double> progress;
    job->onProgress = [&](double share) {
        std::lock_guard guard(progressLock);
        progress.push_back(share);
    };

    EXPECT_EQ(fx.run(job), Outcome::saved());

    const auto& upload = onlyUpload();
    EXPECT_EQ(upload.eventId, event) << "the event id travels as one path segment";
    EXPECT_EQ(upload.openBody, (QJsonObject{{"mime_type", "video/mp4"}, {"width", 1280}, {"height", 720}, {"source", "mac"},
                                            {"stream_id", "stream-1"}, {"live_session_id", "live-1"}}));
    EXPECT_EQ(video().assembled(upload.id), bytes);
    EXPECT_EQ(upload.puts, QList<qint64>({1, 2, 3, 4, 5}));
    EXPECT_EQ(upload.authorizedPuts, 0) << "no authorization goes to storage";
    QJsonArray parts;
    for (const auto& [number, part] : upload.parts) parts.append(QJsonObject{{"part_number", number}, {"etag", part.etag}});
    EXPECT_EQ(*upload.completeBody, (QJsonObject{{"parts", parts}, {"duration_s", 42}, {"width", 1280}, {"height", 720},
                                                 {"stream_id", "stream-1"}, {"recording_id", "rec-1"}}));
    ASSERT_EQ(upload.attachBodies.size(), 1);
    EXPECT_EQ(upload.attachBodies.first(), (QJsonObject{{"recording_id", "rec-1"}, {"stream_id", "stream-1"}}));
    EXPECT_FALSE(QDir(spool->directory()).exists());
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(VideoUploadTest, AResumedSpoolSendsOnlyThePartsWithoutETag) {
    VideoManifest earlier;
    openEarlier(3, earlier);
    // The upload is reused without asking again, whatever the service would answer now.
    video().ticket.insert("max_bytes", 100);
    auto spool = fx.spool(bytes, Stage::Ready, [&](VideoManifest& m) {
        m.uploadId = earlier.uploadId;
        m.partSize = earlier.partSize;
        m.etags = earlier.etags;
        m.recordingId = QStringLiteral("rec-1");
    });
    auto job = fx.job(spool);
    std::vector<double> progress;
    job->onProgress = [&](double share) { progress.push_back(share); }; // read after the job ended
    EXPECT_EQ(fx.run(job), Outcome::saved());
    EXPECT_EQ(onlyUpload().puts, QList<qint64>({1, 2, 3, 4, 5}));
    EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kOpenPattern), 1) << "the stored upload is reused";
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.front(), 12288.0 / kFileSize);
    EXPECT_EQ(video().assembled(onlyUpload().id), bytes);
}

TEST_F(VideoUploadTest, ThreeStorageRefusalsOfOnePartEndTheUpload) {
    auto spool = fx.spool(bytes);
    service().injectFault(kPut, storagePartPattern(2), Fault::status(400), Times::next(3));
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed("storage_400"));
    EXPECT_EQ(status(), "deleted");
    EXPECT_FALSE(QDir(spool->directory()).exists());
}

TEST_F(VideoUploadTest, RefusalsAreCountedPerPart) {
    auto spool = fx.spool(bytes, Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
    service().injectFault(kPut, storagePartPattern(1), Fault::status(400), Times::next(2));
    service().injectFault(kPut, storagePartPattern(2), Fault::status(404), Times::next(2));
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::saved());
    EXPECT_EQ(onlyUpload().puts, QList<qint64>({1, 2, 3, 4, 5}));
}

TEST(VideoUploadRetryTest, PassingTroubleIsRetriedUntilThePartIsStored) {
    struct Case {
        const char* name;
        QString method, pattern;
        std::function<Fault()> fault;
        int times;
    };
    const Case cases[] = {
        {"storage 403", kPut, RecordingVideo::kStoragePattern, [] { return Fault::status(403); }, 5},
        {"storage 503", kPut, RecordingVideo::kStoragePattern, [] { return Fault::status(503); }, 2},
        {"connection dropped mid-PUT", kPut, RecordingVideo::kStoragePattern, [] { return Fault::drop(); }, 2},
        {"presign 429", kPost, RecordingVideo::kPartsPattern, [] { return Fault::status(429); }, 2},
        {"open 408", kPost, RecordingVideo::kOpenPattern, [] { return Fault::status(408); }, 2},
        {"completion in progress", kPost, RecordingVideo::kCompletePattern,
         [] { return Fault::status(409, QJsonObject{{"detail", QJsonObject{{"code", "complete_in_progress"}}}}); }, 2},
        {"presigned URL that is not https", kPost, RecordingVideo::kPartsPattern,
         [] { return Fault::status(200, QJsonObject{{"parts", QJsonArray{QJsonObject{{"part_number", 1}, {"url", "http://storage.example.com/x"}}}}}); }, 2},
    };
    for (const Case& c : cases) {
        VideoJobFixture fx;
        fx.svc.service().injectFault(c.method, c.pattern, c.fault(), Times::next(c.times));
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
        EXPECT_EQ(fx.run(fx.job(spool)), Outcome::saved()) << c.name;
        // Qt may resend a request whose kept-alive connection dropped before any answer, so the
        // route saw at least one more request than parts, whatever the retries.
        const bool once = c.pattern == RecordingVideo::kOpenPattern || c.pattern == RecordingVideo::kCompletePattern;
        const int normal = once ? 1 : 5;
        EXPECT_GT(fx.svc.count(c.method, c.pattern), normal) << c.name;
        EXPECT_FALSE(fx.manual.requestedSleeps().empty()) << c.name;
        const auto ids = fx.svc.video().uploadIds();
        ASSERT_EQ(ids.size(), 1) << c.name;
        EXPECT_EQ(fx.svc.video().assembled(ids.first()), patternBytes(kFileSize)) << c.name;
        for (const auto& request : fx.svc.service().requests())
            EXPECT_NE(request.surface == dev::Surface::Rest && request.path.contains("example.com"), true);
    }
}

TEST(VideoUploadRefusalTest, RefusalsEndTheUploadWithTheirReason) {
    struct Case {
        const char* name;
        QString method, pattern;
        Fault fault;
        QString reason;
        bool opened; // an upload existed and is deleted
    };
    const Case cases[] = {
        {"open 409 in progress", kPost, RecordingVideo::kOpenPattern,
         Fault::status(409, QJsonObject{{"detail", QJsonObject{{"code", "complete_in_progress"}}}}), "complete_in_progress", false},
        {"open 422 text", kPost, RecordingVideo::kOpenPattern, Fault::status(422, QJsonObject{{"detail", "event has ended"}}),
         "event has ended", false},
        {"open 404 without body", kPost, RecordingVideo::kOpenPattern, Fault::status(404), "http_404", false},
        {"stored without ETag", kPut, RecordingVideo::kStoragePattern, Fault::status(200), "no_etag", true},
        {"complete 400", kPost, RecordingVideo::kCompletePattern, Fault::status(400, QJsonObject{{"detail", QJsonObject{{"code", "bad_parts"}}}}),
         "bad_parts", true},
        {"attach 403 without body", kPost, RecordingVideo::kAttachPattern, Fault::status(403), "attach_403", true},
        {"attach 409 other code", kPost, RecordingVideo::kAttachPattern,
         Fault::status(409, QJsonObject{{"detail", QJsonObject{{"code", "recording_locked"}}}}), "recording_locked", true},
    };
    for (const Case& c : cases) {
        VideoJobFixture fx;
        fx.svc.service().injectFault(c.method, c.pattern, c.fault, Times::once());
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
        EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed(c.reason)) << c.name;
        EXPECT_FALSE(QDir(spool->directory()).exists()) << c.name;
        EXPECT_EQ(fx.svc.count(kDelete, RecordingVideo::kUploadPattern), c.opened ? 1 : 0) << c.name;
    }
}

TEST_F(VideoUploadTest, AnOperationThatKeepsFailingGivesUpAfterHalfAnHour) {
    auto spool = fx.spool(bytes);
    service().injectFault(kPost, RecordingVideo::kOpenPattern, Fault::status(503), Times::always());
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed("network_unavailable"));
    EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kOpenPattern), 37);
    EXPECT_GE(fx.manual.monotonic(), 1800s);
    EXPECT_LT(fx.manual.monotonic(), 1830s);
    const auto& sleeps = fx.manual.requestedSleeps();
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_GE(sleeps[0], 1000ms);
    EXPECT_LE(sleeps[0], 1300ms);
    EXPECT_GE(sleeps[1], 1800ms);
}

TEST_F(VideoUploadTest, ASessionThatEndsMidUploadLeavesSpoolAndUploadForTheNextOne) {
    auto spool = fx.spool(bytes, Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
    auto job = fx.job(spool);
    auto* auth = dev::AuthModule::of(service());
    job->onProgress = [&](double share) {
        // After the first stored part the session ends on the service, before the next request.
        if (share > 0 && share < 0.25)
            QMetaObject::invokeMethod(qApp, [auth] { auth->revokeAllTokens(); }, Qt::BlockingQueuedConnection);
    };
    EXPECT_EQ(fx.run(job), Outcome::failed("signed_out"));
    EXPECT_GE(fx.svc.refreshes, 1);
    EXPECT_EQ(status(), "open");
    EXPECT_EQ(fx.svc.count(kDelete, RecordingVideo::kUploadPattern), 0);
    ASSERT_TRUE(QDir(spool->directory()).exists());

    // The next session recovers the spool from disk and finishes it.
    fx.svc.token = auth->issueAccessToken();
    const auto recovered = VideoSpool::sweep(fx.root.path(), fx.manual.now());
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered.front()->manifest().etags.size(), 1u);
    EXPECT_EQ(fx.run(fx.job(recovered.front())), Outcome::saved());
    EXPECT_EQ(onlyUpload().puts, QList<qint64>({1, 2, 3, 4, 5}));
    EXPECT_EQ(video().assembled(onlyUpload().id), bytes);
}

TEST(VideoUploadStaleTest, AnUploadTheServiceNoLongerKnowsIsOpenedAgainOnce) {
    // Parts of an upload that expired on the service: the first presign, or the completion when
    // every part was stored, answers 404.
    for (int stored : {1, 5}) {
        VideoJobFixture fx;
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Ready, [&](VideoManifest& m) {
            m.uploadId = QStringLiteral("video-expired");
            m.partSize = 4096;
            for (int n = 1; n <= stored; ++n) m.etags[QString::number(n)] = QStringLiteral("\"old\"");
            m.recordingId = QStringLiteral("rec-1");
        });
        EXPECT_EQ(fx.run(fx.job(spool)), Outcome::saved()) << stored;
        EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kOpenPattern), 1) << stored;
        const auto ids = fx.svc.video().uploadIds();
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(fx.svc.video().upload(ids.first())->puts, QList<qint64>({1, 2, 3, 4, 5})) << stored;
        EXPECT_EQ(fx.svc.video().assembled(ids.first()), patternBytes(kFileSize)) << stored;
    }
    // A second disappearance is a refusal like any other.
    VideoJobFixture fx;
    fx.svc.service().injectFault(kPost, RecordingVideo::kPartsPattern, Fault::status(404), Times::next(2));
    auto spool = fx.spool(patternBytes(kFileSize), Stage::Ready, [](VideoManifest& m) {
        m.uploadId = QStringLiteral("video-expired");
        m.partSize = 4096;
    });
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed("http_404"));
}

TEST_F(VideoUploadTest, AttachWaitsOnTheInjectedClockUntilTheRecordingTakesIt) {
    video().attachPending = 3;
    auto spool = fx.spool(bytes, Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::saved());
    EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kAttachPattern), 4);
    EXPECT_EQ(std::count(fx.manual.requestedSleeps().begin(), fx.manual.requestedSleeps().end(), 5000ms), 3);
}

TEST_F(VideoUploadTest, ARecordingIdThatArrivesDuringTheWaitsIsUsedFromTheNextAttempt) {
    video().attachPending = 1;
    auto spool = fx.spool(bytes, Stage::Captured, [](VideoManifest& m) { m.streamId = QStringLiteral("stream-1"); });
    auto job = fx.job(spool);
    auto handle = job->start();
    ASSERT_TRUE(fx.svc.dev.waitForRequest(kPost, RecordingVideo::kAttachPattern, 1));
    job->setRecordingId(QStringLiteral("rec-7"));
    EXPECT_EQ(fx.finish(handle), Outcome::saved());
    const auto bodies = onlyUpload().attachBodies;
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0], (QJsonObject{{"stream_id", "stream-1"}}));
    EXPECT_EQ(bodies[1], (QJsonObject{{"recording_id", "rec-7"}, {"stream_id", "stream-1"}}));
}

TEST(VideoUploadAttachTest, HowAttachingEnds) {
    struct Case {
        const char* name;
        std::optional<QString> recordingId, streamId;
        std::function<void(VideoJobFixture&)> arrange;
        Outcome outcome;
        int attachRequests;
    };
    const QJsonObject alreadyAttached{{"detail", QJsonObject{{"code", "already_attached"}}}};
    const Case cases[] = {
        {"attached by completion", "rec-1", {}, [](VideoJobFixture& f) { f.svc.video().attachOnComplete = true; }, Outcome::saved(), 0},
        {"already attached", "rec-1", {}, [&](VideoJobFixture& f) {
             f.svc.service().injectFault(kPost, RecordingVideo::kAttachPattern, Fault::status(409, alreadyAttached));
         }, Outcome::saved(), 1},
        {"attach 404 and 500 are waited out", "rec-1", {}, [](VideoJobFixture& f) {
             f.svc.service().injectFault(kPost, RecordingVideo::kAttachPattern, Fault::status(404));
             f.svc.service().injectFault(kPost, RecordingVideo::kAttachPattern, Fault::status(500));
         }, Outcome::saved(), 3},
        {"never attached, stream known", {}, "stream-1", [](VideoJobFixture& f) { f.svc.video().attachPending = 1000; },
         Outcome::uploaded(), 120},
        {"nothing to attach to", {}, {}, {}, Outcome::failed("recording_not_saved"), 0},
    };
    for (const Case& c : cases) {
        VideoJobFixture fx;
        if (c.arrange) c.arrange(fx);
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Captured, [&](VideoManifest& m) {
            m.recordingId = c.recordingId;
            m.streamId = c.streamId;
        });
        EXPECT_EQ(fx.run(fx.job(spool)), c.outcome) << c.name;
        EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kAttachPattern), c.attachRequests) << c.name;
        EXPECT_FALSE(QDir(spool->directory()).exists()) << c.name;
        const auto ids = fx.svc.video().uploadIds();
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(fx.svc.video().upload(ids.first())->status, "completed") << c.name << ": the completed upload stays";
    }
    // 119 waits of 5 s between the 120 attempts, none of which had anything to send.
    VideoJobFixture fx;
    auto spool = fx.spool(patternBytes(kFileSize));
    EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed("recording_not_saved"));
    EXPECT_EQ(fx.manual.requestedSleeps(), std::vector<std::chrono::milliseconds>(119, 5000ms));
}

TEST_F(VideoUploadTest, CancellingMidPartKeepsEverythingAndTheNextJobContinues) {
    auto spool = fx.spool(bytes, Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
    service().injectFault(kPut, storagePartPattern(2), Fault::hold());
    auto job = fx.job(spool);
    auto handle = job->start();
    EXPECT_EQ(job->start(), handle) << "a job runs once";
    ASSERT_TRUE(fx.svc.dev.waitForRequest(kPut, storagePartPattern(2)));
    handle->cancel();
    EXPECT_EQ(fx.finish(handle), Outcome::cancelled());
    const auto left = VideoManifest::decode(readFile(spool->manifestPath()));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->stage, Stage::Ready);
    EXPECT_EQ(left->etags.size(), 1u);
    EXPECT_TRUE(left->etags.contains("1"));
    EXPECT_EQ(status(), "open");

    const auto recovered = VideoSpool::sweep(fx.root.path(), fx.manual.now());
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(fx.run(fx.job(recovered.front())), Outcome::saved());
    EXPECT_EQ(service().requestCount(kPut, storagePartPattern(1)), 1) << "a part with an ETag is not sent again";
    EXPECT_EQ(video().assembled(onlyUpload().id), bytes);
}

TEST_F(VideoUploadTest, DiscardingMidPartDeletesUploadAndSpool) {
    auto spool = fx.spool(bytes);
    service().injectFault(kPut, storagePartPattern(2), Fault::hold());
    auto job = fx.job(spool);
    auto handle = job->start();
    ASSERT_TRUE(fx.svc.dev.waitForRequest(kPut, storagePartPattern(2)));
    runTask(job->discard());
    EXPECT_EQ(handle->outcome(), Outcome::cancelled());
    EXPECT_EQ(status(), "deleted");
    EXPECT_FALSE(QDir(spool->directory()).exists());
}

TEST(VideoUploadPrepareTest, WhatBecomesTheFileToUpload) {
    // A copy that fails: a finished capture is uploaded as it is; an unfinished one never is.
    const auto failing = [](QString, QString, CancellationToken) -> QCoro::Task<void> {
        throw VideoError::remuxFailed();
        co_return;
    };
    {
        VideoJobFixture fx;
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
        auto tuning = fx.tuning();
        tuning.prepare = failing;
        EXPECT_EQ(fx.run(VideoUploadJob::make(spool, fx.svc.transport, tuning)), Outcome::saved());
        EXPECT_EQ(fx.svc.video().assembled(fx.svc.video().uploadIds().first()), patternBytes(kFileSize));
    }
    {
        VideoJobFixture fx;
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Capturing);
        auto tuning = fx.tuning();
        tuning.prepare = failing;
        EXPECT_EQ(fx.run(VideoUploadJob::make(spool, fx.svc.transport, tuning)),
                  Outcome::failed("video could not be prepared for upload"));
        EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kOpenPattern), 0);
        EXPECT_FALSE(QDir(spool->directory()).exists());
    }
    for (const Stage stage : {Stage::Capturing, Stage::Captured}) {
        // A capture that holds nothing (cut before its first fragment) is uploaded in no form.
        VideoJobFixture fx;
        auto spool = fx.spool(patternBytes(kFileSize), stage);
        auto tuning = fx.tuning();
        tuning.prepare = [](QString, QString, CancellationToken) -> QCoro::Task<void> {
            throw VideoError::emptyCapture();
            co_return;
        };
        EXPECT_EQ(fx.run(VideoUploadJob::make(spool, fx.svc.transport, tuning)), Outcome::failed("no video was captured"));
        EXPECT_EQ(fx.svc.count(kPost, RecordingVideo::kOpenPattern), 0);
        EXPECT_FALSE(QDir(spool->directory()).exists());
    }
    {
        // Ready but empty, with an upload opened by an earlier run: that upload is deleted.
        VideoJobFixture fx;
        auto spool = fx.spool(QByteArray(), Stage::Ready, [](VideoManifest& m) {
            m.uploadId = QStringLiteral("video-old");
            m.partSize = 4096;
        });
        EXPECT_EQ(fx.run(fx.job(spool)), Outcome::failed("no video was captured"));
        EXPECT_EQ(fx.svc.service().requestCount(kDelete, "/calendar/recording-video/video-old"), 1);
    }
}

TEST(VideoUploadPrepareTest, TheRealUploadCopyKeepsTheJobOnItsOwnThread) {
    // The media library's copy runs in the thread pool and comes back to the job: were it to come
    // back on the main thread, the job's end would stop the main loop (the application's, when it
    // ends there) instead of its own.
    VideoJobFixture fx;
    VideoManifest m = fx.manifest(Stage::Captured);
    m.recordingId = QStringLiteral("rec-1");
    auto created = VideoSpool::create(m, fx.root.path());
    ASSERT_TRUE(created);
    auto spool = *created;
    {
        auto writer = VideoFileWriter::create(spool->capturePath(), {320, 240, 12, 800000, 32000, 10.0});
        ASSERT_TRUE(writer);
        const std::vector<qint16> silence(2400, 0);
        for (int chunk = 0; chunk < 10; ++chunk) {
            ASSERT_TRUE(writer->appendVideo(writer->makeBlankFrame(), qint64(chunk) * 2400));
            ASSERT_TRUE(writer->appendAudio(silence, qint64(chunk) * 2400));
        }
        ASSERT_TRUE(runTask(writer->finish(24000)));
    }
    auto tuning = fx.tuning();
    tuning.prepare = [](QString source, QString destination, CancellationToken token) {
        return VideoFileWriter::makeUploadCopy(std::move(source), std::move(destination), std::move(token));
    };
    auto handle = VideoUploadJob::make(spool, fx.svc.transport, tuning)->start();

    QEventLoop loop;
    [](std::shared_ptr<VideoUploadJob::Handle> handle, QEventLoop& loop) -> QCoro::Task<void> {
        co_await handle->result();
        loop.exit(1);
    }(handle, loop);
    QTimer::singleShot(scaled(60s), &loop, [&loop] { loop.exit(2); });
    EXPECT_EQ(loop.exec(), 1) << "0: the job's end stopped the main loop; 2: the job did not end";
    EXPECT_EQ(handle->outcome(), Outcome::saved());
    const QStringList uploads = fx.svc.video().uploadIds();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(fx.svc.video().assembled(uploads.first()).mid(4, 4), "ftyp") << "the upload copy, an MP4, was sent";
}

TEST(VideoUploadLimitTest, TheLargestFileTheServiceAccepts) {
    for (qint64 maxBytes : {kFileSize, kFileSize - 1}) {
        VideoJobFixture fx;
        fx.svc.video().ticket.insert("max_bytes", double(maxBytes));
        auto spool = fx.spool(patternBytes(kFileSize), Stage::Captured, [](VideoManifest& m) { m.recordingId = QStringLiteral("rec-1"); });
        const Outcome outcome = fx.run(fx.job(spool));
        const QString status = fx.svc.video().upload(fx.svc.video().uploadIds().first())->status;
        if (maxBytes == kFileSize) {
            EXPECT_EQ(outcome, Outcome::saved());
        } else {
            EXPECT_EQ(outcome, Outcome::failed("video is larger than the server accepts"));
            EXPECT_EQ(status, "deleted");
        }
    }
}

TEST_F(VideoUploadTest, TransportReadsAttachAnswersAndStorageLimits) {
    auto& transport = *fx.svc.transport;
    const JSONValue body = JSONValue::object({{"recording_id", "r"}});
    struct AttachCase {
        int status;
        QJsonObject answer;
        bool pending;
    };
    const AttachCase cases[] = {
        {202, {{"attached", true}}, true},
        {200, {{"attached", false}}, true},
        {200, {}, true},
        {200, {{"attached", "YES"}}, false},
    };
    for (const AttachCase& c : cases) {
        service().script(kPost, RecordingVideo::kAttachPattern, dev::Reply::json(c.answer, c.status));
        EXPECT_EQ(runTask(transport.attachUpload("u", body, CancellationToken::none())), c.pending) << c.status;
    }

    // A presign answer listing several parts gives the first one's URL.
    service().script(kPost, RecordingVideo::kPartsPattern,
                     dev::Reply::json(QJsonObject{{"parts", QJsonArray{QJsonObject{{"url", "https://a.example/1"}},
                                                                       QJsonObject{{"url", "https://b.example/2"}}}}}));
    EXPECT_EQ(runTask(transport.presignPart("u", 1, CancellationToken::none())), QUrl("https://a.example/1"));

    // A transfer that makes no end is cut at the resource limit as a time-out; a delete that
    // fails reports nothing.
    transport.storageResourceTimeout = 200ms;
    service().injectFault(kPut, "/slow", Fault::hold());
    service().route(kPut, "/slow", [](const dev::Request&) { return dev::Reply::empty(200).withHeader("ETag", "\"e\""); });
    try {
        runTask(transport.putPart(fx.svc.dev.restUrl("/slow"), "abc", CancellationToken::none()));
        ADD_FAILURE() << "the slow PUT succeeded";
    } catch (const APIError& e) {
        EXPECT_EQ(e.transportError().kind, TransportError::Kind::TimedOut);
    }
    service().injectFault(kDelete, RecordingVideo::kUploadPattern, Fault::drop());
    runTask(transport.abortUpload("u", CancellationToken::none()));
}
