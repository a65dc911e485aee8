#pragma once
// The one client of the assistant's feed (topics by horizon) and of its agent work queue. It
// fetches both over the REST client, publishes them, and sends the user's topic actions and work
// decisions back with the version or revision the user saw.
//
// Contract:
//   - bind() switches to a signed-in user and workspace (or to nobody) and starts a new
//     generation: every answer is compared with the generation before it is applied, so answers of
//     an older binding end silently. Binding loads nothing; the owner asks for loads afterwards.
//   - Every operation that talks to the service runs under a key of busy(): "load", "refresh",
//     "act-<topic>", "seen-<topic>", "work-load", "work-action", "work-bulk", "work-memory". A call
//     whose key is present returns at once; nothing is queued.
//   - Failures are published as one text per half (error(), workError()); a 403 on the feed turns
//     canWrite() off instead. A 2xx reply that is not JSON fails the feed load, the rebuild, the
//     queue load and the item load as an invalid response: what was shown stays.
//   - applyLiveUpdate() folds realtime updates into one reload of the feed and then of the queue,
//     0.8 s (on the injected clock) after the last of them.
//
// Threads and lifetimes: lives on the main thread, where every operation runs and every answer is
// applied; only the REST transfers run elsewhere. Member coroutines hold a guard and stop quietly
// when the service is gone. The delayed reload and the seen markings are tasks the service owns:
// bind() cancels them. The REST client and the clock must outlive the service.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QHash>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "foundation/PulseState.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "pulse/PulseTopic.h"
#include "pulse/PulseWork.h"

namespace pemmo {

class AsyncEvent;

class PulseService final : public QObject {
    Q_OBJECT

public:
    // What a preview shows without a service behind it (the view gallery): a feed and a queue body
    // as the service sends them, read by the same readers as a load.
    struct Preview {
        std::optional<JSONValue> feed; // absent: the feed is not loaded
        std::optional<JSONValue> work; // absent: the queue is not loaded
        std::optional<QString> selected;
        QSet<QString> busy;
        QSet<QString> fresh;
        std::optional<QString> error;
        std::optional<QString> workError;
        bool showsUpdates = false;
        QString filter = QStringLiteral("needs_you");
    };

    static constexpr std::chrono::milliseconds liveReloadDelay{800};
    static constexpr int maxBulkItems = 50;

    explicit PulseService(APIClient& api, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~PulseService() override;

    // ---- The feed.
    const QList<PulseTopic>& topics() const { return topics_; }
    PulseState state() const { return state_; }
    const std::optional<QString>& headline() const { return headline_; }
    const std::optional<QDateTime>& lastRefreshAt() const { return lastRefreshAt_; }
    bool enabled() const { return enabled_; }
    bool canWrite() const { return canWrite_; }
    const QStringList& unavailable() const { return unavailable_; }
    // What live updates listed under "fresh" since the views last cleared it.
    const QSet<QString>& fresh() const { return fresh_; }
    void clearFresh();
    const QSet<QString>& busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    bool loaded() const { return loaded_; }

    // ---- The work queue.
    const QList<PulseWork>& workItems() const { return workItems_; }
    // "needs_you", "problems", "activity" or "handled"; shared by every view of the work list.
    const QString& nativeFilter() const { return nativeFilter_; }
    void setNativeFilter(const QString& filter);
    // Whether the work area shows the feed instead of the work list.
    bool showsUpdates() const { return showsUpdates_; }
    void setShowsUpdates(bool shows);
    bool workLoaded() const { return workLoaded_; }
    bool workAvailable() const { return workAvailable_; }
    bool workCanWrite() const { return workCanWrite_; }
    const QStringList& workUnavailable() const { return workUnavailable_; }
    const std::optional<PulseWork>& selectedWork() const { return selectedWork_; }
    const std::optional<QString>& workError() const { return workError_; }

    // The clock the service and its views wait on.
    Clock& clock() const { return clock_; }

    // Publishes `preview` in place of loaded data. Nothing is sent; an unbound service stays unbound.
    void showPreview(const Preview& preview);

    // ---- The binding.
    const std::optional<QString>& userID() const { return userID_; }
    const std::optional<QString>& workspaceID() const { return workspaceID_; }

    // ---- Derived on every read.
    QList<PulseTopic> openTopics() const { return pulseOpenTopics(topics_); }
    QList<PulseTopic> handledTopics() const { return pulseHandledTopics(topics_); }
    QList<PulseTopic> nowTopics() const { return pulseNowTopics(topics_); }
    QList<PulseSection> sections() const { return pulseSections(topics_); }
    // The larger of fresh()'s size and the number of open "new" topics.
    int newCount() const;
    // The feed's one line: the headline, else the first now topic's, else the first open one's.
    std::optional<QString> whisperLine() const;
    // Decisions and commitments that are not stale now.
    int decisionsWaiting() const;
    int issueCount() const;

    // ---- Binding and live updates.
    void bind(const std::optional<QString>& userID, const std::optional<QString>& workspaceID);
    void applyLiveUpdate(const JSONValue& update);

    // ---- The feed's operations (never throw).
    // Loads the feed; with `refreshIfStale`, a feed the service calls stale is rebuilt too.
    QCoro::Task<void> load(bool refreshIfStale);
    // Asks the service to rebuild the feed; the state reads "thinking" meanwhile.
    QCoro::Task<void> refresh();
    // "done", "dismiss" (with a reason), "snooze" (with a date), "undo" or "seen". Clearing,
    // dismissing and snoozing take the topic out of the list at once; the answer puts it back.
    QCoro::Task<void> performTopicAction(PulseTopic topic, QString action,
                                         std::optional<QDateTime> until = std::nullopt,
                                         std::optional<QString> reason = std::nullopt);
    // Marks a "new" topic seen, once at a time per topic; a later action on it waits for this.
    void markSeen(const PulseTopic& topic);

    // ---- The work queue's operations. Only followUpDraft throws.
    QCoro::Task<void> loadWork();
    QCoro::Task<void> loadWorkDetail(QString id);
    void closeWork();
    // The reply, or none when a guard refused it or it failed (workError() then says why).
    QCoro::Task<std::optional<JSONValue>> performWorkAction(PulseWork item, QString action, JSONObject params,
                                                            QString instruction);
    QCoro::Task<std::optional<JSONValue>> performBulk(QList<PulseWork> items, QString action);
    QCoro::Task<bool> saveMemory(PulseWork item, QString title, QString content);
    // The commitment's follow-up draft (`prepare` false) or a newly prepared one (`prepare` true,
    // against the revision of `current`, the draft last fetched). Throws APIError or Cancelled.
    QCoro::Task<JSONValue> followUpDraft(PulseWork item, bool prepare, JSONValue current);

    // The common request: signed in, with the still-authorized check of this generation; the reply
    // read as JSON (null when it is not JSON). An answer of an older generation throws Cancelled.
    QCoro::Task<JSONValue> request(QString path, QString method, APIClient::Query query,
                                   std::optional<JSONValue> body, std::chrono::seconds timeout);

Q_SIGNALS:
    // After any published field changed.
    void changed();

private:
    struct BusyRun {
        QString key;
        bool quiet = false;
        quint64 generation = 0;
    };
    // A running seen marking: cancelled by bind(), `done` set when it has ended.
    struct SeenTask {
        CancellationToken token;
        std::shared_ptr<AsyncEvent> done;
    };

    // The busy-key runner, in two halves around the awaited operation: begin refuses a key in use
    // or a signed-out service; finish publishes the failure (403: canWrite off; others as text
    // unless quiet) and frees the key, both only within the same generation.
    std::optional<BusyRun> beginBusy(const QString& key, bool quiet);
    void finishBusy(const BusyRun& run, std::exception_ptr failure);

    // Sends one request of this generation. `strict`: a reply that is not JSON fails as an
    // invalid response instead of reading as null. A failure after the generation changed
    // becomes Cancelled.
    QCoro::Task<JSONValue> send(QString method, QString path, APIClient::Query query, std::optional<JSONValue> body,
                                std::chrono::seconds timeout, bool strict,
                                CancellationToken token = CancellationToken::none());
    static APIClient::Query timezoneQuery();

    QCoro::Task<void> fetchFeed(bool refreshIfStale);
    QCoro::Task<void> rebuildFeed(PulseState previous);
    void applyFeed(const JSONValue& body);
    QCoro::Task<void> reloadAfterLiveUpdate(CancellationToken token);

    QCoro::Task<void> runTopicAction(PulseTopic topic, QString action, std::optional<QDateTime> until,
                                     std::optional<QString> reason, CancellationToken token);
    QCoro::Task<void> sendTopicAction(PulseTopic topic, QString action, std::optional<QDateTime> until,
                                      std::optional<QString> reason, CancellationToken token);
    QCoro::Task<void> runSeen(PulseTopic topic, quint64 generation, SeenTask task);
    qsizetype topicIndex(const QString& id) const;

    // `keepOpen`: the open item stays shown until the fetched copy or a failure arrives (a poll
    // that found it gone from the queue refetches it without closing what the user has open).
    QCoro::Task<void> fetchWorkDetail(QString id, bool keepOpen);
    // A failed write's end: reload the queue (current revisions), then show the text.
    QCoro::Task<void> failWorkWrite(QString key, quint64 generation, std::exception_ptr failure);

    void publish() { Q_EMIT changed(); }

    APIClient& api_;
    Clock& clock_;

    QList<PulseTopic> topics_;
    PulseState state_ = PulseState::quiet;
    std::optional<QString> headline_;
    std::optional<QDateTime> lastRefreshAt_;
    bool enabled_ = true;
    bool canWrite_ = true;
    QStringList unavailable_;
    QSet<QString> fresh_;
    QSet<QString> busy_;
    std::optional<QString> error_;
    bool loaded_ = false;

    QList<PulseWork> workItems_;
    QString nativeFilter_ = QStringLiteral("needs_you");
    bool showsUpdates_ = false;
    bool workLoaded_ = false;
    bool workAvailable_ = true;
    bool workCanWrite_ = false;
    QStringList workUnavailable_;
    std::optional<PulseWork> selectedWork_;
    std::optional<QString> workError_;
    quint64 workSelection_ = 0;

    quint64 generation_ = 0;
    std::optional<QString> userID_;
    std::optional<QString> workspaceID_;
    CancellationToken refreshTask_;
    QHash<QString, SeenTask> seenTasks_;
};

} // namespace pemmo
