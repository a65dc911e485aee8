// The spool and its manifest, the part plan, the ticket, the error texts and the retry decisions:
// everything of the video upload that needs neither a network nor a job.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "VideoTestSupport.h"
#include "capture/APIVideoTransport.h"
#include "capture/VideoError.h"
#include "capture/VideoPartPlan.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadJob.h"
#include "foundation/APIError.h"

using namespace pemmo;

namespace {

const QDateTime kSpoolNow(QDate(2026, 3, 4), QTime(15, 22, 9), Qt::UTC);

VideoManifest spoolTestManifest(const QString& id, const QDateTime& created) {
    VideoManifest m;
    m.id = id;
    m.eventId = QStringLiteral("event-1");
    m.createdAt = created;
    m.stage = VideoManifest::Stage::Captured;
    return m;
}

QJsonObject manifestJson() {
    return QJsonObject{{"id", "A"},           {"eventId", "e"},       {"createdAt", "2025-03-04T15:22:09Z"},
                       {"stage", "captured"}, {"width", 1280},        {"height", 720},
                       {"durationSeconds", 3}, {"etags", QJsonObject()}};
}

QByteArray withMember(const QString& key, const QJsonValue& value) {
    QJsonObject o = manifestJson();
    if (value.isUndefined()) o.remove(key);
    else o.insert(key, value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(VideoManifestTest, RoundTripKeepsEveryFieldAndLeavesAbsentOnesOut) {
    VideoManifest m = spoolTestManifest(QStringLiteral("ID-1"), kSpoolNow);
    m.ownerId = QStringLiteral("user-1");
    m.streamId = QStringLiteral("stream-1");
    m.recordingId = QStringLiteral("rec-1");
    m.stage = VideoManifest::Stage::Ready;
    m.uploadId = QStringLiteral("up-1");
    m.partSize = 8388608;
    m.etags = {{QStringLiteral("1"), QStringLiteral("\"a\"")}, {QStringLiteral("2"), QStringLiteral("\"b\"")}};
    const QByteArray json = m.encode();
    EXPECT_TRUE(json.contains("\"createdAt\":\"2026-03-04T15:22:09Z\"")) << json.constData();
    EXPECT_FALSE(json.contains("liveSessionId"));
    EXPECT_TRUE(json.contains("\"stage\":\"ready\""));
    EXPECT_EQ(VideoManifest::decode(json), m);
}

TEST(VideoManifestTest, DecodingRefusesWhatIsMissingOrMisshapen) {
    EXPECT_TRUE(VideoManifest::decode(withMember("durationSeconds", 3)));
    EXPECT_TRUE(VideoManifest::decode(withMember("uploadId", "up-1"))) << "uploadId without partSize decodes";
    const std::vector<std::pair<const char*, QJsonValue>> bad = {
        {"etags", QJsonValue::Undefined},
        {"durationSeconds", QJsonValue::Undefined},
        {"createdAt", "2025-03-04T15:22:09.123Z"},
        {"createdAt", "2025-03-04"},
        {"stage", "uploading"},
        {"width", "1280"},
        {"ownerId", 7},
        {"etags", QJsonObject{{"1", 5}}},
    };
    for (const auto& [key, value] : bad) EXPECT_FALSE(VideoManifest::decode(withMember(key, value))) << key;
}

TEST(VideoSpoolTest, CreateWritesTheManifestAndRefusesNamesThatLeaveTheRoot) {
    QTemporaryDir root;
    const auto spool = VideoSpool::create(spoolTestManifest(QStringLiteral("ABC"), kSpoolNow), root.path() + "/video");
    ASSERT_TRUE(spool);
    EXPECT_EQ((*spool)->directory(), root.path() + "/video/ABC");
    EXPECT_EQ(VideoManifest::decode(test::readFile((*spool)->manifestPath()))->id, "ABC");
    for (const char* id : {"", "..", "a/b"})
        EXPECT_FALSE(VideoSpool::create(spoolTestManifest(id, kSpoolNow), root.path())) << id;

    (*spool)->remove();
    EXPECT_FALSE(QDir((*spool)->directory()).exists());
    (*spool)->remove(); // already gone: nothing happens
}

namespace {
QStringList spoolTestMessages;
void spoolTestCapture(QtMsgType, const QMessageLogContext&, const QString& message) {
    spoolTestMessages.append(message);
}
} // namespace

TEST(VideoSpoolTest, AManifestThatCannotBeWrittenIsLoggedAndStaysInMemory) {
    QTemporaryDir root;
    const auto spool = VideoSpool::create(spoolTestManifest(QStringLiteral("ABC"), kSpoolNow), root.path());
    ASSERT_TRUE(spool);
    // A folder where the file should be: the atomic replace cannot land.
    QFile::remove((*spool)->manifestPath());
    ASSERT_TRUE(QDir().mkdir((*spool)->manifestPath()));
    spoolTestMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(spoolTestCapture);
    (*spool)->update([](VideoManifest& m) { m.durationSeconds = 9; });
    qInstallMessageHandler(previous);
    ASSERT_EQ(spoolTestMessages.size(), 1);
    EXPECT_TRUE(spoolTestMessages.first().contains("video manifest not written")) << spoolTestMessages.first().toStdString();
    EXPECT_EQ((*spool)->manifest().durationSeconds, 9);
}

TEST(VideoSpoolTest, SweepKeepsYoungReadableSpoolsAndDeletesTheRest) {
    QTemporaryDir root;
    const auto make = [&](const QString& id, qint64 ageSeconds, const std::optional<QString>& owner = {}) {
        VideoManifest m = spoolTestManifest(id, kSpoolNow.addSecs(-ageSeconds));
        m.ownerId = owner;
        return VideoSpool::create(m, root.path()).has_value();
    };
    ASSERT_TRUE(make("YOUNG", 20 * 3600 - 60));
    ASSERT_TRUE(make("OLD", 20 * 3600));
    ASSERT_TRUE(make("FUTURE", -3600));
    ASSERT_TRUE(make("OTHER-USER", 60, QStringLiteral("user-2")));
    QDir(root.path()).mkpath("EMPTY");
    QDir(root.path()).mkpath(".hidden");
    test::writeWhole(root.path() + "/stray.txt", "x");
    QDir(root.path()).mkpath("BROKEN");
    test::writeWhole(root.path() + "/BROKEN/manifest.json", "{");

    QStringList kept;
    for (const auto& spool : VideoSpool::sweep(root.path(), kSpoolNow)) kept.append(spool->manifest().id);
    kept.sort();
    EXPECT_EQ(kept, QStringList({"FUTURE", "OTHER-USER", "YOUNG"}));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"FUTURE", "OTHER-USER", "YOUNG"}));
    EXPECT_TRUE(VideoSpool::sweep(root.path() + "/missing", kSpoolNow).empty());
}

TEST(VideoSpoolTest, SweepDeletesALinkWithoutTouchingWhatItPointsTo) {
    QTemporaryDir root, elsewhere;
    test::writeWhole(elsewhere.path() + "/keep.txt", "x");
    QDir(root.path()).mkpath("video");
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + "/video/LINK"));
    EXPECT_TRUE(VideoSpool::sweep(root.path() + "/video", kSpoolNow).empty());
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/video/LINK"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + "/keep.txt"));
}

TEST(VideoErrorTest, Descriptions) {
    EXPECT_EQ(VideoError::storage(403).errorDescription(), "storage answered 403");
    EXPECT_EQ(VideoError::refused("signed_out").errorDescription(), "signed_out");
    EXPECT_EQ(VideoError::gaveUp("network_unavailable").errorDescription(), "network_unavailable");
    EXPECT_EQ(VideoError::writerFailed().errorDescription(), "video writer failed");
    EXPECT_EQ(VideoError::remuxFailed().errorDescription(), "video could not be prepared for upload");
    EXPECT_EQ(VideoError::emptyCapture().errorDescription(), "no video was captured");
    EXPECT_EQ(VideoError::tooLarge().errorDescription(), "video is larger than the server accepts");
    EXPECT_EQ(VideoError::cancelled().errorDescription(), "cancelled");
    EXPECT_NE(VideoError::storage(403), VideoError::storage(404));
}

TEST(VideoPartPlanTest, PartSizesAndCuts) {
    struct Case {
        qint64 size, partSize, minPartSize, maxParts;
        qint64 expectedPartSize, expectedCount, expectedLast;
    };
    const Case cases[] = {
        {104857600, 8388608, 5242880, 820, 8388608, 13, 4194304},
        {8589934592, 8388608, 5242880, 820, 10475530, 820, 10475522},
        {20000000, 1048576, 5242880, 820, 5242880, 4, 4271360},
        {3000000, 8388608, 5242880, 820, 8388608, 1, 3000000},
        {10, 0, 0, 0, 10, 1, 10}, // nonsense limits still give a plan
    };
    for (const Case& c : cases) {
        VideoUploadTicket ticket;
        ticket.partSize = c.partSize;
        ticket.minPartSize = c.minPartSize;
        ticket.maxParts = c.maxParts;
        const qint64 p = VideoPartPlan::partSize(c.size, ticket);
        EXPECT_EQ(p, c.expectedPartSize) << c.size;
        const auto parts = VideoPartPlan::parts(c.size, p);
        ASSERT_EQ(qint64(parts.size()), c.expectedCount) << c.size;
        EXPECT_EQ(parts.back().length, c.expectedLast);
        qint64 offset = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].number, qint64(i + 1));
            EXPECT_EQ(parts[i].offset, offset);
            offset += parts[i].length;
        }
        EXPECT_EQ(offset, c.size);
    }
    EXPECT_TRUE(VideoPartPlan::parts(0, 8388608).empty());
}

TEST(VideoUploadTicketTest, ReadsLimitsWithDefaults) {
    const auto only = VideoUploadTicket::fromJson(JSONValue::object({{"upload_id", "u"}}));
    ASSERT_TRUE(only);
    EXPECT_EQ(only->partSize, 8388608);
    EXPECT_EQ(only->minPartSize, 5242880);
    EXPECT_EQ(only->maxParts, 820);
    EXPECT_EQ(only->maxBytes, 4294967296);
    const auto text = VideoUploadTicket::fromJson(JSONValue::object({{"upload_id", "u"}, {"part_size_bytes", "6291456"}, {"max_parts", true}}));
    EXPECT_EQ(text->partSize, 6291456);
    EXPECT_EQ(text->maxParts, 820);
    EXPECT_FALSE(VideoUploadTicket::fromJson(JSONValue::object({{"upload_id", ""}})));
    EXPECT_FALSE(VideoUploadTicket::fromJson(JSONValue::object({{"upload_id", 5}})));
    EXPECT_FALSE(VideoUploadTicket::fromJson(JSONValue("u")));
}

TEST(VideoRetryPolicyTest, VerdictPerFailure) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool completion;
        bool retry;
        QString finalReason; // the refusal text when final and not the same failure
    };
    const auto http = [](int status, const char* body = "") { return std::make_exception_ptr(APIError::http(status, body)); };
    const Case cases[] = {
        {"storage 400", std::make_exception_ptr(VideoError::storage(400)), false, true, {}},
        {"refused", std::make_exception_ptr(VideoError::refused("no_etag")), false, false, "no_etag"},
        {"too large", std::make_exception_ptr(VideoError::tooLarge()), false, false, "video is larger than the server accepts"},
        {"signed out", std::make_exception_ptr(APIError::unauthenticated()), false, false, "signed_out"},
        {"decoding", std::make_exception_ptr(APIError::decoding("x")), false, true, {}},
        {"transport", std::make_exception_ptr(APIError::transport(TransportError::timedOut())), false, true, {}},
        {"invalid", std::make_exception_ptr(APIError::invalidResponse()), false, true, {}},
        {"503", http(503), false, true, {}},
        {"408", http(408), false, true, {}},
        {"429", http(429), false, true, {}},
        {"409 in progress, completing", http(409, R"({"detail":{"code":"complete_in_progress"}})"), true, true, {}},
        {"409 in progress, opening", http(409, R"({"detail":{"code":"complete_in_progress"}})"), false, false, "complete_in_progress"},
        {"422 detail text", http(422, R"({"detail":"event has ended"})"), false, false, "event has ended"},
        {"404 without JSON", http(404, "Not Found"), false, false, "http_404"},
        {"400 detail object without code", http(400, R"({"detail":{"message":"x"}})"), false, false, "http_400"},
        {"other", std::make_exception_ptr(std::runtime_error("socket")), false, true, {}},
    };
    for (const Case& c : cases) {
        const VideoRetryVerdict verdict = classifyVideoUploadFailure(c.failure, c.completion);
        EXPECT_EQ(verdict.retry, c.retry) << c.name;
        if (c.retry) continue;
        try {
            std::rethrow_exception(verdict.failure);
        } catch (const VideoError& e) {
            EXPECT_EQ(e.errorDescription(), c.finalReason) << c.name;
        } catch (...) {
            ADD_FAILURE() << c.name << ": not a VideoError";
        }
    }
    const VideoRetryVerdict cancelled = classifyVideoUploadFailure(std::make_exception_ptr(Cancelled()), true);
    EXPECT_FALSE(cancelled.retry);
    EXPECT_THROW(std::rethrow_exception(cancelled.failure), Cancelled);
}

TEST(VideoStorageURLTest, OnlySecureOrDevelopmentLoopbackURLsReceiveTheVideo) {
    struct Case {
        const char* url;
        bool development;
        bool usable;
    };
    const Case cases[] = {
        {"https://storage.example.com/b/k?sig=1", false, true},
        {"http://127.0.0.1:9000/b/k", true, true},
        {"http://localhost:9000/b/k", true, true},
        {"http://[::1]:9000/b/k", true, true},
        {"http://127.0.0.1:9000/b/k", false, false},
        {"http://storage.example.com/b/k", true, false},
        {"ftp://storage.example.com/b/k", true, false},
        {"file:///etc/passwd", true, false},
        {"https:///nohost", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(APIVideoTransport::isUsableStorageURL(QUrl(c.url), c.development), c.usable) << c.url << c.development;
}
