// The update check: when a checker exists, what it reads from a feed and what it answers, and the
// web application's "/mac" page when none exists.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoroSignal>

#include "app/AppState.h"
#include "app/AppUpdater.h"
#include "devservice/DevService.h"
#include "platform/Failure.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

TEST(AppUpdater, ACheckerExistsOnlyForAnHttpsFeedAndAKey) {
    struct Row {
        std::optional<QString> feed;
        std::optional<QString> key;
        bool checker;
    };
    const QString https = QStringLiteral("https://updates.example/feed.xml");
    const Row rows[] = {
        {https, QStringLiteral("k3y"), true},
        {QStringLiteral("http://updates.example/feed.xml"), QStringLiteral("k3y"), false},
        {QStringLiteral("HTTPS://updates.example/feed.xml"), QStringLiteral("k3y"), true}, // schemes are case-blind
        {https, QStringLiteral(""), false},
        {https, std::nullopt, false},
        {std::nullopt, QStringLiteral("k3y"), false},
        {QStringLiteral("not a url at all ::"), QStringLiteral("k3y"), false},
        {QStringLiteral("updates.example/feed.xml"), QStringLiteral("k3y"), false},
    };
    for (const Row& row : rows) {
        AppUpdater updater({row.feed, row.key}, QStringLiteral("1.0.0"));
        EXPECT_EQ(updater.controller() != nullptr, row.checker) << row.feed.value_or(QStringLiteral("-")).toStdString();
    }
    // The build gives neither: no checker.
    EXPECT_EQ(AppUpdater(AppUpdater::Configuration::fromBuild(), QStringLiteral("1.0.0")).controller(), nullptr);
}

const QByteArray kUpdateFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:pm="https://pemmo.app/feed">
  <channel><title>Pemmo</title>
    <item><title>1.9.2</title><pm:version>1.9.2</pm:version><link>https://pemmo.app/download/1.9.2</link></item>
    <item><title>1.10.0</title><link>https://pemmo.app/download/1.10.0</link>
      <enclosure url="https://pemmo.app/pemmo-1.10.0.tar.gz" pm:version="1.10.0" length="1" type="application/gzip"/></item>
    <item><title>notes only</title><link>https://pemmo.app/notes</link></item>
  </channel>
</rss>)";

TEST(AppUpdater, TheFeedReaderTakesTheHighestVersion) {
    const auto newest = FeedUpdateChecker::newestItem(kUpdateFeed);
    ASSERT_TRUE(newest.has_value()) << newest.error().toStdString();
    EXPECT_EQ(newest->version, QStringLiteral("1.10.0"));
    EXPECT_EQ(newest->page, QUrl(QStringLiteral("https://pemmo.app/download/1.10.0")));

    EXPECT_FALSE(FeedUpdateChecker::newestItem("<html><body>maintenance</body></html>").has_value());
    EXPECT_FALSE(FeedUpdateChecker::newestItem("<rss><channel><item><title>x</title></item></channel></rss>").has_value());
    EXPECT_FALSE(FeedUpdateChecker::newestItem("<rss><channel><item><pm:version>1").has_value());

    EXPECT_LT(FeedUpdateChecker::compareVersions(QStringLiteral("1.9"), QStringLiteral("1.10")), 0);
    EXPECT_EQ(FeedUpdateChecker::compareVersions(QStringLiteral("2.0"), QStringLiteral("2")), 0);
    EXPECT_GT(FeedUpdateChecker::compareVersions(QStringLiteral("2.0.1"), QStringLiteral("2.0")), 0);
}

TEST(AppUpdater, TheCheckSaysUpToDateOrOffersAnHttpsPage) {
    struct Row {
        const char* name;
        QString appVersion;
        QByteArray feed;
        bool fetchFails;
        UpdateCheckOutcome::Kind kind;
    };
    QByteArray plainPage = kUpdateFeed;
    plainPage.replace("https://pemmo.app/download/1.10.0", "http://pemmo.app/download/1.10.0");
    const Row rows[] = {
        {"older", QStringLiteral("1.9.2"), kUpdateFeed, false, UpdateCheckOutcome::Kind::available},
        {"same", QStringLiteral("1.10.0"), kUpdateFeed, false, UpdateCheckOutcome::Kind::upToDate},
        {"newer", QStringLiteral("2.0"), kUpdateFeed, false, UpdateCheckOutcome::Kind::upToDate},
        {"page not https", QStringLiteral("1.0"), plainPage, false, UpdateCheckOutcome::Kind::failed},
        {"not a feed", QStringLiteral("1.0"), "<html/>", false, UpdateCheckOutcome::Kind::failed},
        {"unreachable", QStringLiteral("1.0"), {}, true, UpdateCheckOutcome::Kind::failed},
    };
    for (const Row& row : rows) {
        QList<QUrl> fetched;
        auto fetch = [&fetched, &row](QUrl url) -> QCoro::Task<QByteArray> {
            fetched.append(url);
            if (row.fetchFails) throw PlatformError(QStringLiteral("test"), 1, QStringLiteral("offline"));
            co_return row.feed;
        };
        AppUpdater updater({QStringLiteral("https://updates.example/feed.xml"), QStringLiteral("k3y")}, row.appVersion, fetch);
        ASSERT_NE(updater.controller(), nullptr);
        const UpdateCheckOutcome outcome = test::runTask(updater.controller()->checkForUpdates());
        EXPECT_EQ(outcome.kind, row.kind) << row.name;
        EXPECT_EQ(fetched, QList<QUrl>{QUrl(QStringLiteral("https://updates.example/feed.xml"))}) << row.name;
        if (row.kind == UpdateCheckOutcome::Kind::available) {
            EXPECT_EQ(outcome.item.version, QStringLiteral("1.10.0"));
            EXPECT_EQ(outcome.item.page.scheme(), QStringLiteral("https"));
        }
        if (row.kind == UpdateCheckOutcome::Kind::failed) {
            EXPECT_FALSE(outcome.message.isEmpty()) << row.name;
        }
    }
}

} // namespace

// Outside the anonymous namespace and named at file scope below: this file's moc code names the
// class without its namespace, which compiled only while a unity batch put it after a file that
// opened the namespace with a using-directive.
class UpdateCheckBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

namespace {

TEST(AppUpdater, WithoutACheckerTheWebApplicationsMacPageOpens) {
    dev::DevService dev;
    ASSERT_TRUE(dev.start().has_value());
    UpdateCheckBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    test::TempDefaults defaults;
    test::ManualClock clock;
    MemorySecureStore store;
    Environment environment = Environment::development();
    environment.apiBase = dev.restUrl(QStringLiteral("/"));
    environment.appBase = dev.webUrl(QStringLiteral("/"));
    AppState state(environment, store, *defaults, clock);
    state.checkForUpdates();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], dev.webUrl(QStringLiteral("/mac")));

    // The service answers it.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(browser.opened[0]));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().contains("Pemmo for the desktop"));
    reply->deleteLater();
}

// The checks the application makes by itself, against the development service's feed: the first a
// minute after start, then once a day; a newer version is offered once, a later release again.
TEST(UpdateSchedule, ChecksAfterLaunchAndDailyAndOffersEachNewVersionOnce) {
    dev::DevService dev;
    ASSERT_TRUE(dev.start().has_value());
    dev.state().setValue({QStringLiteral("updates"), QStringLiteral("version")}, QStringLiteral("1.10.0"));
    dev.state().setValue({QStringLiteral("updates"), QStringLiteral("page")}, QStringLiteral("https://pemmo.app/download/1.10.0"));
    const QUrl served = dev.webUrl(QStringLiteral("/mac/updates.xml"));
    QNetworkAccessManager network;
    int fetches = 0;
    // The configured feed is https; the test's fetch reads the same feed from the service.
    auto fetch = [&](QUrl) -> QCoro::Task<QByteArray> {
        ++fetches;
        QNetworkReply* reply = network.get(QNetworkRequest(served));
        if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        co_return body;
    };
    AppUpdater updater({QStringLiteral("https://updates.example/feed.xml"), QStringLiteral("k3y")}, QStringLiteral("1.9.0"), fetch);
    ASSERT_NE(updater.controller(), nullptr);
    test::ManualClock clock;
    QList<UpdateFeedItem> offers;
    UpdateSchedule schedule(clock, [&] { return updater.controller()->checkForUpdates(); },
                            [&](const UpdateFeedItem& item) { offers.append(item); });
    schedule.start();
    schedule.start(); // once only

    clock.advance(UpdateSchedule::kFirstDelay - std::chrono::seconds(1));
    EXPECT_EQ(schedule.checksStarted(), 0);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return !offers.isEmpty(); }));
    EXPECT_EQ(offers[0].version, QStringLiteral("1.10.0"));
    EXPECT_EQ(offers[0].page, QUrl(QStringLiteral("https://pemmo.app/download/1.10.0")));

    // A day later the same release: checked again, not offered again.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 1; }));
    clock.advance(UpdateSchedule::kInterval);
    ASSERT_TRUE(test::waitUntil([&] { return fetches == 2 && clock.pendingSleeps() == 1; }));
    EXPECT_EQ(offers.size(), 1);

    // The next day a newer one is offered.
    dev.state().setValue({QStringLiteral("updates"), QStringLiteral("version")}, QStringLiteral("1.11.0"));
    clock.advance(UpdateSchedule::kInterval);
    ASSERT_TRUE(test::waitUntil([&] { return offers.size() == 2; }));
    EXPECT_EQ(offers[1].version, QStringLiteral("1.11.0"));
}

// Without a configured feed the application schedules nothing.
TEST(UpdateSchedule, WithoutACheckerNothingRuns) {
    test::ManualClock clock;
    UpdateSchedule schedule(clock, {}, [](const UpdateFeedItem&) {});
    schedule.start();
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

} // namespace
} // namespace pemmo

using pemmo::UpdateCheckBrowser;

#include "UpdateCheckTest.moc"
