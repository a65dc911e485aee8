#include "app/AppUpdater.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QXmlStreamReader>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Failure.h"

#ifndef PEMMO_UPDATE_FEED_URL
#define PEMMO_UPDATE_FEED_URL ""
#endif
#ifndef PEMMO_UPDATE_PUBLIC_KEY
#define PEMMO_UPDATE_PUBLIC_KEY ""
#endif

namespace pemmo {

namespace {

constexpr int kUpdateFeedTimeoutMs = 30000;
// A feed is a short list; anything much larger is not one.
constexpr qint64 kUpdateFeedMaxBytes = 4 * 1024 * 1024;

const QString kUpdateCheckFailed = QStringLiteral("Couldn't check for updates. Try again later.");

bool updateIsHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

AppUpdater::Configuration AppUpdater::Configuration::fromBuild() {
    Configuration configuration;
    const QString feed = QStringLiteral(PEMMO_UPDATE_FEED_URL);
    const QString key = QStringLiteral(PEMMO_UPDATE_PUBLIC_KEY);
    if (!feed.isEmpty()) configuration.feedURL = feed;
    if (!key.isEmpty()) configuration.publicKey = key;
    return configuration;
}

AppUpdater::AppUpdater(const Configuration& configuration, QString appVersion, FeedUpdateChecker::Fetch fetch,
                       QObject* parent)
    : QObject(parent) {
    if (!configuration.publicKey || configuration.publicKey->isEmpty()) return;
    if (!configuration.feedURL) return;
    const QUrl feed(*configuration.feedURL, QUrl::StrictMode);
    if (!feed.isValid() || feed.scheme() != QLatin1String("https")) return;
    controller_ = std::make_unique<FeedUpdateChecker>(feed, std::move(appVersion), std::move(fetch));
}

AppUpdater::~AppUpdater() = default;

namespace {

struct UpdaterTestOverride {
    AppUpdater::Configuration configuration;
    FeedUpdateChecker::Fetch fetch;
};

std::optional<UpdaterTestOverride>& updaterTestOverride() {
    static std::optional<UpdaterTestOverride> value;
    return value;
}

} // namespace

std::unique_ptr<AppUpdater> AppUpdater::forApplication(QString appVersion) {
    if (const auto& replaced = updaterTestOverride())
        return std::make_unique<AppUpdater>(replaced->configuration, std::move(appVersion), replaced->fetch);
    return std::make_unique<AppUpdater>(Configuration::fromBuild(), std::move(appVersion));
}

void AppUpdater::setApplicationConfigurationForTesting(std::optional<Configuration> configuration,
                                                       FeedUpdateChecker::Fetch fetch) {
    if (configuration) updaterTestOverride() = UpdaterTestOverride{std::move(*configuration), std::move(fetch)};
    else updaterTestOverride().reset();
}

FeedUpdateChecker::FeedUpdateChecker(QUrl feed, QString appVersion, Fetch fetch, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), appVersion_(std::move(appVersion)), fetch_(std::move(fetch)) {}

int FeedUpdateChecker::compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(u'.');
    const QStringList right = b.trimmed().split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        bool lNumber = false;
        bool rNumber = false;
        const qulonglong ln = l.toULongLong(&lNumber);
        const qulonglong rn = r.toULongLong(&rNumber);
        if (lNumber && rNumber) {
            if (ln != rn) return ln < rn ? -1 : 1;
            continue;
        }
        if (const int c = QString::compare(l, r); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

std::expected<UpdateFeedItem, QString> FeedUpdateChecker::newestItem(const QByteArray& feed) {
    QXmlStreamReader xml(feed);
    std::optional<UpdateFeedItem> newest;
    std::optional<UpdateFeedItem> current;
    bool sawRss = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("rss") || name == QLatin1String("channel")) sawRss = true;
            if (name == QLatin1String("item")) {
                current = UpdateFeedItem{};
            } else if (current && name == QLatin1String("version")) {
                current->version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (current && name == QLatin1String("link")) {
                current->page = QUrl(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed(), QUrl::StrictMode);
            } else if (current && name == QLatin1String("enclosure") && current->version.isEmpty()) {
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    if (attribute.name() == QLatin1String("version")) current->version = attribute.value().toString().trimmed();
                }
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item") && current) {
            if (!current->version.isEmpty() && (!newest || compareVersions(current->version, newest->version) > 0))
                newest = current;
            current.reset();
        }
    }
    if (xml.hasError() || !sawRss) return std::unexpected(QStringLiteral("the update feed is not RSS"));
    if (!newest) return std::unexpected(QStringLiteral("the update feed names no version"));
    return *newest;
}

QCoro::Task<QByteArray> FeedUpdateChecker::download(QUrl url) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(kUpdateFeedTimeoutMs);
    // Qt refuses a redirect from https to http by default; the feed must stay secure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kUpdateFeedMaxBytes) reply->abort();
    });
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    const QByteArray body = reply->readAll();
    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (error != QNetworkReply::NoError || status < 200 || status >= 300)
        throw PlatformError(QStringLiteral("PemmoMac.Updates"), 1, L10n::string(kUpdateCheckFailed));
    co_return body;
}

QCoro::Task<UpdateCheckOutcome> FeedUpdateChecker::checkForUpdates() {
    auto guard = guardOf(this);
    const QUrl feed = feed_;
    const QString appVersion = appVersion_;
    UpdateCheckOutcome outcome;
    outcome.message = L10n::string(kUpdateCheckFailed);
    QByteArray body;
    try {
        // One co_await per statement: g++ 12 mishandles a conditional with one in each branch.
        if (fetch_) body = co_await fetch_(feed);
        else body = co_await download(feed);
    } catch (const Failure&) {
        co_return outcome;
    }
    if (!guard) throw Cancelled();
    const auto newest = newestItem(body);
    if (!newest) co_return outcome;
    if (compareVersions(newest->version, appVersion) <= 0) {
        outcome.kind = UpdateCheckOutcome::Kind::upToDate;
        co_return outcome;
    }
    // Only a secure page is offered: the feed might be served well and still point elsewhere.
    if (!updateIsHttps(newest->page)) co_return outcome;
    outcome.kind = UpdateCheckOutcome::Kind::available;
    outcome.item = *newest;
    outcome.message.clear();
    co_return outcome;
}

} // namespace pemmo

namespace pemmo {

UpdateSchedule::UpdateSchedule(Clock& clock, Check check, std::function<void(const UpdateFeedItem&)> offer,
                               QObject* parent)
    : QObject(parent), clock_(clock), check_(std::move(check)), offer_(std::move(offer)) {}

void UpdateSchedule::start() {
    if (started_ || !check_) return;
    started_ = true;
    spawn(this, run(), "scheduled update check");
}

QCoro::Task<void> UpdateSchedule::run() {
    auto guard = guardOf(this);
    std::chrono::milliseconds wait = kFirstDelay;
    for (;;) {
        co_await clock_.sleep(wait);
        if (!guard) co_return;
        wait = kInterval;
        ++checksStarted_;
        const UpdateCheckOutcome outcome = co_await check_();
        if (!guard) co_return;
        switch (outcome.kind) {
        case UpdateCheckOutcome::Kind::available:
            if (outcome.item.version == offeredVersion_) break;
            offeredVersion_ = outcome.item.version;
            if (offer_) offer_(outcome.item);
            break;
        case UpdateCheckOutcome::Kind::upToDate: break;
        case UpdateCheckOutcome::Kind::failed:
            pemmoInfo(logApp) << "scheduled update check failed:" << Public(outcome.message);
            break;
        }
    }
}

} // namespace pemmo
