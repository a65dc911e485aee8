#pragma once
// The update check. Two build settings configure it: the update feed (an https address) and the
// public key of the builds it announces. With both valid the application reads the feed when the
// user asks ("Check for Updates…"), compares its newest version with its own and either says it is
// up to date or offers the new version's https page in the browser. It also checks by itself
// (UpdateSchedule): shortly after launch and once a day while it runs, offering a newer version in
// a notification that leads to the same page. Nothing is downloaded or run. Without a valid
// configuration there is no checker, nothing is scheduled, and the check opens the web
// application's "/mac" page instead.
//
// The feed is RSS: each <item> names its version in an element (of any namespace) called
// "version", or in a "version" attribute of its <enclosure>, and its page in <link>.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace pemmo {

struct UpdateFeedItem {
    QString version;
    QUrl page;
    bool operator==(const UpdateFeedItem&) const = default;
};

struct UpdateCheckOutcome {
    enum class Kind { upToDate, available, failed };
    Kind kind = Kind::failed;
    UpdateFeedItem item; // available: the newer version and its page
    QString message; // failed: why, for people
};

// Reads one feed. Replaceable fetch for tests; the default one GETs the feed over the network.
class FeedUpdateChecker final : public QObject {
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl)>;

    FeedUpdateChecker(QUrl feed, QString appVersion, Fetch fetch = {}, QObject* parent = nullptr);

    QCoro::Task<UpdateCheckOutcome> checkForUpdates();

    // The item with the highest version among those that name one; an error text when the feed
    // is not RSS or names no version.
    static std::expected<UpdateFeedItem, QString> newestItem(const QByteArray& feed);
    // Dotted versions compared number by number ("1.10" after "1.9"; a missing part is 0); a part
    // that is not a number is compared as text. Negative, zero or positive.
    static int compareVersions(const QString& a, const QString& b);

private:
    QCoro::Task<QByteArray> download(QUrl url);

    QUrl feed_;
    QString appVersion_;
    Fetch fetch_;
};

class Clock;

// The checks the application makes by itself: the first `kFirstDelay` after start(), then every
// `kInterval` while it runs. A newer version is offered once per run (the daily checks that find
// the same version again stay quiet); an up-to-date answer or a failure says nothing to the user
// (a failure is logged). Checks never overlap. Main thread; the schedule stops with its owner.
class UpdateSchedule final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFirstDelay{60};
    static constexpr std::chrono::hours kInterval{24};

    using Check = std::function<QCoro::Task<UpdateCheckOutcome>()>;
    UpdateSchedule(Clock& clock, Check check, std::function<void(const UpdateFeedItem&)> offer,
                   QObject* parent = nullptr);

    void start();
    // The checks made so far (finished or not).
    int checksStarted() const { return checksStarted_; }

private:
    QCoro::Task<void> run();

    Clock& clock_;
    Check check_;
    std::function<void(const UpdateFeedItem&)> offer_;
    QString offeredVersion_;
    int checksStarted_ = 0;
    bool started_ = false;
};

class AppUpdater final : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        std::optional<QString> feedURL;
        std::optional<QString> publicKey;
        // The values the application was built with (empty by default).
        static Configuration fromBuild();
    };

    // Decides once whether a checker exists: the key must be non-empty and the feed a valid URL
    // whose scheme is exactly "https".
    explicit AppUpdater(const Configuration& configuration, QString appVersion, FeedUpdateChecker::Fetch fetch = {},
                        QObject* parent = nullptr);
    ~AppUpdater() override;

    // The running checker; absent when the configuration was missing or refused.
    FeedUpdateChecker* controller() const { return controller_.get(); }

    // The application's own updater: the build's configuration and the network, unless a test
    // replaced them.
    static std::unique_ptr<AppUpdater> forApplication(QString appVersion);
    // Tests only: what forApplication() uses instead of the build's values (absent: the build's
    // again). Set before the application state is made.
    static void setApplicationConfigurationForTesting(std::optional<Configuration> configuration,
                                                      FeedUpdateChecker::Fetch fetch = {});

private:
    std::unique_ptr<FeedUpdateChecker> controller_;
};

} // namespace pemmo
