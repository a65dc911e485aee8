// The single-instance hand-off: a later pemmo passes its URLs to the running one over a local
// socket that only the same user may use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <thread>
#include <QCoreApplication>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {

// What a second process does, on a thread of its own (it blocks while the first one answers).
struct Secondary {
    std::expected<SingleInstance::Role, QString> role = std::unexpected(QString());
    bool delivered = false;
};

template <typename T>
T waitFor(std::future<T>& future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
}

std::future<Secondary> handOffLater(const QString& path, QStringList urls) {
    return std::async(std::launch::async, [path, urls] {
        Secondary result;
        SingleInstance instance(path);
        result.role = instance.claim();
        if (result.role && *result.role == SingleInstance::Role::Secondary) result.delivered = instance.handOff(urls);
        return result;
    });
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("handoff"));
};

} // namespace

TEST(SingleInstanceURLs, OnlyBoundedPemmoAndTelURLsAreAccepted) {
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("pemmo://auth/callback?code=a&state=b"), true},
        {QStringLiteral("PEMMO://auth/callback"), true},
        {QStringLiteral("pemmo:meetings/today"), true},
        {QStringLiteral("https://example.com"), false},
        {QStringLiteral("tel:+15550100"), true},
        {QStringLiteral("TEL:%2B1%20555"), true},
        {QStringLiteral("tel:+1\n555"), false},
        {QStringLiteral("tel:") + QString(SingleInstance::kMaxURLLength, u'5'), false},
        {QStringLiteral("telx:1"), false},
        {QStringLiteral("pemmox://auth"), false},
        {QStringLiteral("pemmo://auth/callback?x=\n"), false},
        {QStringLiteral("pemmo://auth/callback?x=%1").arg(QChar(0x7f)), false},
        {QStringLiteral("pemmo://auth/callback?x=") + QString(SingleInstance::kMaxURLLength, u'a'), false},
        {QString(), false},
    };
    for (const auto& [url, accepted] : cases) EXPECT_EQ(SingleInstance::isAcceptableURL(url), accepted) << url.left(80).toStdString();
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsItsURLsToTheFirst) {
    SingleInstance primary(path);
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    QStringList received;
    primary.onURL = [&](const QString& url) { received.append(url); };

    const QString callback = QStringLiteral("pemmo://auth/callback?code=c%20d&state=s");
    auto second = handOffLater(path, {callback, QStringLiteral("https://evil.example/"),
                                      QStringLiteral("pemmo://") + QString(SingleInstance::kMaxURLLength, u'x')});
    const Secondary result = waitFor(second);
    ASSERT_TRUE(result.role) << result.role.error().toStdString();
    EXPECT_EQ(*result.role, SingleInstance::Role::Secondary);
    EXPECT_TRUE(result.delivered);
    EXPECT_EQ(received, QStringList{callback});

    // Another one later is heard as well.
    auto third = handOffLater(path, {QStringLiteral("pemmo://auth/callback?code=e")});
    EXPECT_TRUE(waitFor(third).delivered);
    EXPECT_EQ(received.size(), 2);
}

TEST_F(SingleInstanceTest, ABurstOfStartsWhileThePrimaryIsBusyLosesNoLinkAndRepeatsNone) {
    SingleInstance primary(path);
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    QStringList received;
    primary.onURL = [&](const QString& url) { received.append(url); };

    constexpr int kStarts = 40;
    std::atomic<int> retries{0};
    std::vector<std::future<Secondary>> burst;
    QStringList sent;
    for (int i = 0; i < kStarts; ++i) {
        const QString url = QStringLiteral("pemmo://meetings/%1").arg(i);
        sent << url;
        burst.push_back(std::async(std::launch::async, [this, url, &retries] {
            Secondary result;
            SingleInstance instance(path);
            // Short tries: the primary below is busy for longer than one.
            result.role = instance.claimAndHandOff(
                [&](std::chrono::milliseconds timeout) { return instance.handOff({url}, timeout); },
                std::chrono::seconds(60), std::chrono::milliseconds(300), [&] { ++retries; });
            result.delivered = result.role && *result.role == SingleInstance::Role::Secondary;
            return result;
        }));
    }
    // The primary's event loop stays blocked (a start still under way) until some start gave up
    // a try; only then does it take the connections.
    const auto safety = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (retries.load() == 0 && std::chrono::steady_clock::now() < safety) std::this_thread::yield();
    ASSERT_GT(retries.load(), 0);
    for (auto& start : burst) {
        const Secondary result = waitFor(start);
        EXPECT_TRUE(result.delivered) << (result.role ? "primary" : result.role.error().toStdString());
    }
    QCoreApplication::processEvents();
    received.sort();
    sent.sort();
    // Every link once: a try that the primary took late is not acted on again at its retry.
    EXPECT_EQ(received, sent);
}

TEST_F(SingleInstanceTest, AStartWithoutURLsIsAReopen) {
    SingleInstance primary(path);
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    QStringList received;
    int reopens = 0;
    primary.onURL = [&](const QString& url) { received.append(url); };
    primary.onReopen = [&] { ++reopens; };

    auto empty = handOffLater(path, {});
    EXPECT_TRUE(waitFor(empty).delivered);
    EXPECT_EQ(reopens, 1);
    EXPECT_TRUE(received.isEmpty());
    // A start with a link is no reopen.
    auto tel = handOffLater(path, {QStringLiteral("tel:+15550100")});
    EXPECT_TRUE(waitFor(tel).delivered);
    EXPECT_EQ(reopens, 1);
    EXPECT_EQ(received, QStringList{QStringLiteral("tel:+15550100")});
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefused) {
    SingleInstance primary(path);
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    primary.setExpectedPeerUidForTesting(::geteuid() + 1);
    QStringList received;
    primary.onURL = [&](const QString& url) { received.append(url); };
    QSignalSpy rejected(&primary, &SingleInstance::peerRejected);

    auto second = handOffLater(path, {QStringLiteral("pemmo://auth/callback?code=x&state=y")});
    EXPECT_FALSE(waitFor(second).delivered);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(SingleInstanceTest, AnEndlessLineIsCutOff) {
    SingleInstance primary(path);
    ASSERT_EQ(primary.claim(), SingleInstance::Role::Primary);
    QStringList received;
    primary.onURL = [&](const QString& url) { received.append(url); };
    QSignalSpy rejected(&primary, &SingleInstance::peerRejected);

    auto flood = std::async(std::launch::async, [this] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000)) return false;
        const QByteArray chunk(64 * 1024, 'p');
        for (int i = 0; i < 8 && socket.state() == QLocalSocket::ConnectedState; ++i) {
            socket.write(chunk);
            socket.waitForBytesWritten(1000);
        }
        socket.waitForDisconnected(3000);
        return socket.state() == QLocalSocket::UnconnectedState;
    });
    EXPECT_TRUE(waitFor(flood));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(SingleInstanceTest, AStaleSocketFileDoesNotStopTheFirstInstance) {
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance primary(path);
    EXPECT_EQ(primary.claim(), SingleInstance::Role::Primary);
}

TEST_F(SingleInstanceTest, AnUnusableRuntimeFolderFallsBackToAPrivateFolderOfTheUser) {
    // Another user's or a shared folder must never hold the socket: a squatter there would make
    // every start a new instance. The fallback sits under the user's cache folder, 0700.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString fallback = cache + QStringLiteral("/Pemmo/handoff/app.pemmo.mac.handoff");
    struct Case {
        const char* name;
        QString runtime;
        QString expected;
    };
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(runtime, link));
    const Case cases[] = {
        {"private runtime folder", runtime, runtime + QStringLiteral("/app.pemmo.mac.handoff")},
        {"none", QString(), fallback},
        {"relative", QStringLiteral("runtime"), fallback},
        {"shared and writable by all", shared, fallback},
        {"a link to a folder", link, fallback},
        {"missing", dir.filePath(QStringLiteral("gone")), fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(SingleInstance::socketPathIn(c.runtime, cache), c.expected) << c.name;

    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(cache + QStringLiteral("/Pemmo/handoff")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(SingleInstance::socketPathIn(QString(), QString()), QString()) << "no folder at all: no socket";
    SingleInstance nowhere{QString()};
    EXPECT_FALSE(nowhere.claim()) << "no shared fixed name in its place";

    // The fallback works as a hand-off socket.
    SingleInstance primary(SingleInstance::socketPathIn(QString(), cache));
    EXPECT_EQ(primary.claim(), SingleInstance::Role::Primary);
}
