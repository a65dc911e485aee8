#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include "capture/DiskSpool.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "UploadTestSupport.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

DiskSpool::Manifest manifestWith(QList<qint64> lengths, qint64 lastAcked, qint64 bytesAcked) {
    DiskSpool::Manifest m = sampleManifest(QStringLiteral("stream-1"));
    m.segmentLengths = std::move(lengths);
    m.lastAckedSeq = lastAcked;
    m.bytesAcked = bytesAcked;
    return m;
}

} // namespace

TEST(DiskSpoolManifest, RoundTripsWithCamelCaseKeysAndLeavesAbsentKeysOut) {
    DiskSpool::Manifest m = sampleManifest(QStringLiteral("s-9"));
    m.startedAt = QDateTime(QDate(2025, 3, 4), QTime(15, 16, 17, 456), Qt::UTC);
    m.segmentLengths = QList<qint64>{100, 200};
    const QJsonObject json = m.toJson();
    EXPECT_EQ(json.value("startedAt").toString(), "2025-03-04T15:16:17Z");
    EXPECT_FALSE(json.contains("liveSessionId"));
    EXPECT_FALSE(json.contains("ownerId"));
    EXPECT_FALSE(json.contains("title"));
    EXPECT_FALSE(json.contains("parked"));
    EXPECT_FALSE(json.contains("segmentsCut"));
    EXPECT_EQ(json.value("segmentLengths").toArray().size(), 2);

    auto back = DiskSpool::Manifest::decode(m.encode());
    ASSERT_TRUE(back);
    DiskSpool::Manifest expected = m;
    expected.startedAt = QDateTime(QDate(2025, 3, 4), QTime(15, 16, 17), Qt::UTC);
    EXPECT_EQ(*back, expected);

    m.liveSessionId = "live";
    m.ownerId = "u1";
    m.title = "Weekly";
    m.segmentsCut = 3;
    m.parked = DiskSpool::ParkAbandoned;
    back = DiskSpool::Manifest::decode(m.encode());
    ASSERT_TRUE(back);
    m.startedAt = expected.startedAt;
    EXPECT_EQ(*back, m);
    EXPECT_EQ(back->liveSessionId, std::optional<QString>("live"));
    EXPECT_EQ(back->title, std::optional<QString>("Weekly"));
}

TEST(DiskSpoolManifest, RejectsMissingRequiredKeysAndIgnoresUnknownOnes) {
    QJsonObject json = sampleManifest(QStringLiteral("s")).toJson();
    json.insert("somethingNew", 42);
    EXPECT_TRUE(DiskSpool::Manifest::fromJson(json));
    for (const char* key : {"streamId", "eventId", "mimeType", "lastAckedSeq", "bytesAcked", "startedAt", "recordingSeconds"}) {
        QJsonObject broken = json;
        broken.remove(key);
        EXPECT_FALSE(DiskSpool::Manifest::fromJson(broken)) << key;
    }
    QJsonObject noLengths = json;
    noLengths.remove("segmentLengths");
    auto m = DiskSpool::Manifest::fromJson(noLengths);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->segmentLengths);
}

struct SegmentsCase {
    const char* name;
    std::optional<QList<qint64>> lengths;
    qint64 lastAcked;
    qint64 bytesAcked;
    qint64 fileSize;
    // Expected (seq, start, length) triples, or nothing when the spool must be refused.
    using Triples = std::vector<std::tuple<qint64, qint64, qint64>>;
    std::optional<Triples> expected;
    std::optional<qint64> segmentsCut = std::nullopt;
};

class DiskSpoolSegments : public ::testing::TestWithParam<SegmentsCase> {};

TEST_P(DiskSpoolSegments, FollowTheManifest) {
    const SegmentsCase& c = GetParam();
    QTemporaryDir root;
    DiskSpool::Manifest m = manifestWith({}, 0, 0);
    auto spool = DiskSpool::create(root.path(), m);
    ASSERT_TRUE(spool) << spool.error().localizedDescription().toStdString();
    const QByteArray file = patternBytes(c.fileSize);
    ASSERT_FALSE((*spool)->write(file));
    (*spool)->update([&](DiskSpool::Manifest& mm) {
        mm.segmentLengths = c.lengths;
        mm.lastAckedSeq = c.lastAcked;
        mm.bytesAcked = c.bytesAcked;
        mm.segmentsCut = c.segmentsCut;
    });
    auto segments = (*spool)->segments();
    if (!c.expected) {
        ASSERT_FALSE(segments);
        EXPECT_EQ(segments.error().domain(), "PemmoMac.Spool");
        EXPECT_EQ(segments.error().code(), 1);
        EXPECT_EQ(segments.error().localizedDescription(), "This local recording cannot be resumed automatically.");
        return;
    }
    ASSERT_TRUE(segments) << segments.error().localizedDescription().toStdString();
    ASSERT_EQ(segments->size(), c.expected->size());
    for (size_t i = 0; i < c.expected->size(); ++i) {
        const auto [seq, start, length] = (*c.expected)[i];
        EXPECT_EQ((*segments)[i].seq, seq);
        EXPECT_EQ((*segments)[i].data, file.mid(start, length)) << "segment " << seq;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskSpoolSegments, ::testing::Values(
    SegmentsCase{"TailAfterCuts", QList<qint64>{100, 200, 300}, 1, 100, 650, {{{2, 100, 200}, {3, 300, 300}, {4, 600, 50}}}},
    SegmentsCase{"NoTail", QList<qint64>{100, 200, 300}, 1, 100, 600, {{{2, 100, 200}, {3, 300, 300}}}},
    SegmentsCase{"AllAcknowledged", QList<qint64>{100, 200, 300}, 3, 600, 600, SegmentsCase::Triples{}},
    SegmentsCase{"NothingCut", QList<qint64>{}, 0, 0, 1000, {{{1, 0, 1000}}}},
    SegmentsCase{"EmptyFile", QList<qint64>{}, 0, 0, 0, SegmentsCase::Triples{}},
    SegmentsCase{"NoLengths", std::nullopt, 0, 0, 600, std::nullopt},
    SegmentsCase{"AckedBeyondLengths", QList<qint64>{100}, 2, 100, 600, std::nullopt},
    SegmentsCase{"NegativeAck", QList<qint64>{100}, -1, 0, 600, std::nullopt},
    SegmentsCase{"ZeroLength", QList<qint64>{100, 0}, 0, 0, 600, std::nullopt},
    SegmentsCase{"NegativeLength", QList<qint64>{100, -5}, 0, 0, 600, std::nullopt},
    // A file cut short keeps the segments it holds whole; what is left of the first one it cuts
    // becomes the tail, numbered after them.
    SegmentsCase{"LengthsBeyondFile", QList<qint64>{400, 300}, 0, 0, 600, {{{1, 0, 400}, {2, 400, 200}}}},
    SegmentsCase{"CutShortAtASegmentEnd", QList<qint64>{100, 200, 300}, 0, 0, 300, {{{1, 0, 100}, {2, 100, 200}}}},
    SegmentsCase{"CutShortBeforeTheFirstUnacknowledged", QList<qint64>{100, 200, 300}, 1, 100, 50, SegmentsCase::Triples{}},
    SegmentsCase{"BytesAckedMismatch", QList<qint64>{100, 200}, 1, 99, 600, std::nullopt},
    // A full disk kept acknowledged bytes out of the file: nothing is left to send.
    SegmentsCase{"AcknowledgedBeyondTheFile", QList<qint64>{100, 200, 300}, 3, 600, 250, SegmentsCase::Triples{}},
    SegmentsCase{"UnacknowledgedBeyondTheFile", QList<qint64>{100, 200}, 1, 100, 250, {{{2, 100, 150}}}},
    SegmentsCase{"CutButNeverOnDisk", QList<qint64>{100}, 1, 100, 100, std::nullopt, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskSpool, CreateKeepsExistingBytesAppendsAndReplacesTheManifest) {
    QTemporaryDir root;
    {
        auto first = DiskSpool::create(root.path(), manifestWith({}, 0, 0));
        ASSERT_TRUE(first);
        EXPECT_FALSE((*first)->write("abc"));
    }
    DiskSpool::Manifest second = manifestWith({3}, 0, 0);
    second.title = "Second";
    auto spool = DiskSpool::create(root.path(), second);
    ASSERT_TRUE(spool);
    EXPECT_FALSE((*spool)->write("def"));
    EXPECT_EQ(readFile((*spool)->dataPath()), "abcdef");
    auto onDisk = DiskSpool::Manifest::decode(readFile((*spool)->manifestPath()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->title, std::optional<QString>("Second"));
}

TEST(DiskSpool, ScanListsEveryReadableStreamParkedOrNot) {
    QTemporaryDir root;
    DiskSpool::Manifest parked = manifestWith({}, 0, 0);
    parked.streamId = "b-parked";
    parked.parked = DiskSpool::ParkUnreadable;
    ASSERT_TRUE(DiskSpool::create(root.path(), manifestWith({}, 0, 0)));
    ASSERT_TRUE(DiskSpool::create(root.path(), parked));
    QDir().mkpath(root.path() + "/a-no-manifest");
    // A folder whose manifest names another stream is not taken for that stream.
    QDir().mkpath(root.path() + "/c-copy");
    QFile::copy(root.path() + "/b-parked/manifest.json", root.path() + "/c-copy/manifest.json");

    const auto found = DiskSpool::scan(root.path());
    // A folder without any manifest is not a stream's (the meeting video keeps folders here).
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].manifest.streamId, "b-parked");
    EXPECT_TRUE(found[0].manifest.needsAttention());
    EXPECT_FALSE(found[0].manifestUnreadable);
    EXPECT_EQ(found[0].directory, root.path() + "/b-parked");
    EXPECT_EQ(found[1].manifest.streamId, "stream-1");
    EXPECT_FALSE(found[1].manifest.needsAttention());

    DiskSpool::discard(root.path(), "b-parked");
    DiskSpool::discard(root.path(), "a-no-manifest");
    DiskSpool::discard(root.path(), "..");
    EXPECT_FALSE(QDir(root.path() + "/b-parked").exists());
    EXPECT_EQ(DiskSpool::scan(root.path()).size(), 1u);
    EXPECT_TRUE(QDir(root.path()).exists());
}

// A recording must not vanish because its manifest is damaged: every such folder is listed (as
// one that cannot be resumed, so that it can be deleted), and each is logged once however often
// the spool is scanned.
TEST(DiskSpool, FoldersWhoseManifestCannotBeReadAreListedLoggedOnceAndCanBeDeleted) {
    QTemporaryDir root;
    const auto make = [&](const QString& id, const QByteArray& manifest) {
        DiskSpool::Manifest m = manifestWith({}, 0, 0);
        m.streamId = id;
        auto spool = DiskSpool::create(root.path(), m);
        if (!spool || (*spool)->write(patternBytes(300))) return QString();
        (*spool)->close(false);
        QFile file((*spool)->manifestPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(manifest) != manifest.size()) return QString();
        return (*spool)->directory();
    };
    ASSERT_FALSE(make("empty", "").isEmpty());
    ASSERT_FALSE(make("garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0 {not json", 20)).isEmpty());
    ASSERT_FALSE(make("no-required-keys", R"({"streamId":"no-required-keys"})").isEmpty());
    ASSERT_FALSE(make("ok", manifestWith({}, 0, 0).encode().replace("stream-1", "ok")).isEmpty());
    // A manifest that cannot be opened at all (a folder in its place; as root, mode 000 would
    // not keep the test out).
    const QString blocked = make("blocked", "");
    ASSERT_TRUE(QFile::remove(blocked + "/manifest.json") && QDir().mkdir(blocked + "/manifest.json"));
    const bool root0 = ::geteuid() == 0;
    QString locked;
    if (!root0) {
        locked = make("locked", manifestWith({}, 0, 0).encode().replace("stream-1", "locked"));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    }

    // A folder with no manifest at all (the meeting video keeps such folders here) is not one.
    ASSERT_TRUE(QDir(root.path()).mkpath("video-1"));
    ASSERT_TRUE(test::writeFile(root.path() + "/video-1/frames", patternBytes(100)));

    test::LogCapture log;
    const auto found = DiskSpool::scan(root.path());
    DiskSpool::scan(root.path());
    QStringList unreadable;
    for (const auto& entry : found) {
        if (!entry.manifestUnreadable) {
            EXPECT_EQ(entry.manifest.streamId, "ok");
            continue;
        }
        unreadable.append(entry.manifest.streamId);
        EXPECT_EQ(entry.manifest.parked, DiskSpool::ParkUnreadable);
        EXPECT_TRUE(entry.unreadableReason.startsWith("The record of what was uploaded ")) << entry.unreadableReason.toStdString();
        if (entry.manifest.streamId == "empty") { EXPECT_EQ(entry.unreadableReason, "The record of what was uploaded is empty."); }
        EXPECT_TRUE(entry.manifest.startedAt.isValid());
    }
    QStringList expected{"blocked", "empty", "garbage", "no-required-keys"};
    if (!root0) expected.insert(3, "locked");
    EXPECT_EQ(unreadable, expected);
    EXPECT_EQ(log.count("has no readable manifest"), expected.size()) << log.messages().join('\n').toStdString();

    // Deleting works for each, the locked folder included.
    for (const QString& id : expected) DiskSpool::discard(root.path(), id);
    const auto left = DiskSpool::scan(root.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].manifest.streamId, "ok");
}

TEST(DiskSpool, TheManifestIsTheUsersOwnLikeTheStream) {
    QTemporaryDir root;
    auto spool = DiskSpool::create(root.path(), manifestWith({}, 0, 0));
    ASSERT_TRUE(spool);
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString& path : {(*spool)->manifestPath(), (*spool)->dataPath()}) {
        const auto permissions = QFileInfo(path).permissions();
        EXPECT_EQ(permissions & own, own) << path.toStdString();
        EXPECT_EQ(permissions & others, QFileDevice::Permissions()) << path.toStdString();
    }
    // Still so after it is replaced.
    ASSERT_FALSE((*spool)->saveManifest());
    EXPECT_EQ(QFileInfo((*spool)->manifestPath()).permissions() & others, QFileDevice::Permissions());
}

TEST(DiskSpool, OpenNeedsTheExistingStreamFile) {
    QTemporaryDir root;
    auto missing = DiskSpool::open(root.path(), manifestWith({}, 0, 0));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), DiskSpool::FileSystem);
    EXPECT_FALSE(QDir(root.path() + "/stream-1").exists()) << "open creates nothing";
}

TEST(DiskSpool, CloseWithRemovalDeletesTheFolderOnceAndLaterCallsDoNothing) {
    QTemporaryDir root;
    auto spool = DiskSpool::create(root.path(), manifestWith({}, 0, 0));
    ASSERT_TRUE(spool);
    const QString dir = (*spool)->directory();
    EXPECT_TRUE(QDir(dir).exists());
    (*spool)->close(true);
    EXPECT_FALSE(QDir(dir).exists());
    (*spool)->close(true);
    (*spool)->close(false);
    EXPECT_FALSE((*spool)->write("late bytes"));
    EXPECT_TRUE((*spool)->saveManifest()) << "a save into a removed folder fails quietly";
    EXPECT_FALSE(QDir(dir).exists()) << "nothing brings the folder back";
}

TEST(DiskSpool, IdentifiersNeverReachOutsideTheRoot) {
    QTemporaryDir base;
    const QString root = base.path() + "/spool";
    QDir().mkpath(root);
    DiskSpool::Manifest m = manifestWith({}, 0, 0);

    m.streamId = "";
    auto empty = DiskSpool::create(root, m);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code(), DiskSpool::InvalidIdentifier);
    EXPECT_FALSE(DiskSpool::open(root, m));

    for (const char* id : {"..", ".", "../escape", "a/b", "x\nb"}) {
        m.streamId = QString::fromUtf8(id);
        auto spool = DiskSpool::create(root, m);
        ASSERT_TRUE(spool) << id;
        const QString dir = QDir::cleanPath((*spool)->directory());
        EXPECT_EQ(QFileInfo(dir).absolutePath(), QDir::cleanPath(root)) << id << " made " << dir.toStdString();
        EXPECT_NE(dir, QDir::cleanPath(root)) << id;
        auto reopened = DiskSpool::open(root, m);
        ASSERT_TRUE(reopened) << id;
        EXPECT_EQ((*reopened)->directory(), (*spool)->directory());
    }
    EXPECT_EQ(QDir(base.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"spool"});
}

// A filesystem that fills up: a small tmpfs when this process may mount one, otherwise /dev/full
// behind the stream file (every write then fails with ENOSPC).
TEST(DiskSpool, AFullDiskNeverLeavesAHoleAndTheBytesCatchUpOnceThereIsSpace) {
    SmallDisk disk;
    ASSERT_TRUE(disk.ready()) << "no way to make a full disk";
    auto spool = DiskSpool::create(disk.path(), manifestWith({}, 0, 0));
    ASSERT_TRUE(spool);
    QByteArray sent;
    std::optional<PlatformError> failure;
    for (int i = 0; i < 64 && !failure; ++i) {
        const QByteArray piece = patternBytes(4096, i);
        failure = (*spool)->write(piece);
        sent.append(piece);
    }
    ASSERT_TRUE(failure) << "the disk never filled up";
    EXPECT_EQ(failure->domain(), "PemmoMac.Spool");
    EXPECT_GT((*spool)->unwrittenBytes(), 0);
    if (!disk.isTmpfs()) return; // /dev/full never frees up
    // Whatever is in the file is an exact prefix of what was sent.
    const QByteArray onDisk = readFile((*spool)->dataPath());
    EXPECT_EQ(onDisk, sent.left(onDisk.size()));
    EXPECT_EQ(onDisk.size(), (*spool)->writtenBytes());

    disk.freeSpace();
    EXPECT_FALSE((*spool)->write("tail"));
    sent.append("tail");
    EXPECT_EQ((*spool)->unwrittenBytes(), 0);
    EXPECT_EQ(readFile((*spool)->dataPath()), sent);
}
