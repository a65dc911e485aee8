#include "companion/WorkspaceCompanion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>
#include <QVariantMap>
#include <cmath>
#include <utility>

#include "assistant/OruAttachmentStore.h"
#include "voice/OruDictation.h"
#include "assistant/OruThread.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

// Whether JSON can carry every number of `value` (NaN and infinities it cannot).
bool writableAsJSON(const JSONValue& value) {
    if (const auto number = value.asNumber()) return std::isfinite(*number);
    if (value.isArray()) {
        for (const JSONValue& element : value.arrayValue())
            if (!writableAsJSON(element)) return false;
    } else if (value.isObject()) {
        for (const JSONValue& member : value.objectValue())
            if (!writableAsJSON(member)) return false;
    }
    return true;
}

} // namespace

WorkspaceCompanion::WorkspaceCompanion(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), defaults_(defaults), clock_(clock),
      thread_(std::make_unique<OruThread>(api, defaults, clock)),
      attachments_(std::make_unique<OruAttachmentStore>()),
      dictation_(std::make_unique<OruDictation>(OruDictation::defaultAuthorizeSpeech(),
                                                OruDictation::defaultAuthorizeMicrophone())) {
    generation_ = nextRevision_++;
    searchRevision_ = nextRevision_++;
    customerRevision_ = nextRevision_++;
    promiseRevision_ = nextRevision_++;
    replyRevision_ = nextRevision_++;
    connect(thread_.get(), &OruThread::changed, this, &WorkspaceCompanion::changed, Qt::QueuedConnection);
    QPointer<WorkspaceCompanion> self(this);
    inboxLoad = [self]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->loadNotifications(false);
    };
    promisesLoad = [self]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->loadPromises();
    };
    copyText = [](const QString& text) {
        QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
        if (!clipboard) return;
        clipboard->clear();
        clipboard->setText(text);
    };
}

WorkspaceCompanion::~WorkspaceCompanion() {
    if (pollToken_) pollToken_->cancel();
}

void WorkspaceCompanion::setTab(const QString& tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    Q_EMIT changed();
}

void WorkspaceCompanion::setPane(const std::optional<QString>& pane) {
    if (pane_ == pane) return;
    pane_ = pane;
    Q_EMIT changed();
}

void WorkspaceCompanion::setQuestion(const QString& question) {
    if (question_ == question) return;
    question_ = question;
    Q_EMIT changed();
}

void WorkspaceCompanion::injectStudent(bool student) {
    if (student_ == student) return;
    student_ = student;
    Q_EMIT changed();
}

void WorkspaceCompanion::setSelection(const QString& selection) {
    if (selection_ == selection) return;
    selection_ = selection;
    Q_EMIT changed();
}

void WorkspaceCompanion::setDetachedMeetingId(std::optional<QString> id) {
    if (detachedMeetingId_ == id) return;
    detachedMeetingId_ = std::move(id);
    Q_EMIT changed();
}

// ---- Binding -------------------------------------------------------------------------------------

void WorkspaceCompanion::attachMeetingCompanion(QObject* meeting, RecordingCoordinator* recorder) {
    meeting_ = meeting;
    recorder_ = recorder;
    if (meeting) connect(meeting, SIGNAL(changed()), this, SIGNAL(changed()), Qt::QueuedConnection);
    if (recorder) {
        if (recorder->event()) recorderEventId_ = recorder->event()->eventId;
        connect(recorder, &RecordingCoordinator::changed, this, &WorkspaceCompanion::recorderEventChanged,
                Qt::QueuedConnection);
    }
}

void WorkspaceCompanion::recorderEventChanged() {
    if (!recorder_) return;
    std::optional<QString> eventId;
    if (recorder_->event()) eventId = recorder_->event()->eventId;
    if (eventId == recorderEventId_) return;
    recorderEventId_ = eventId;
    // Another meeting ends the detachment; the detached one again, or no meeting, keeps it.
    if (detachedMeetingId_ && eventId && *eventId != *detachedMeetingId_) detachedMeetingId_.reset();
    Q_EMIT changed();
}

void WorkspaceCompanion::bind(std::optional<QString> userID, std::optional<QString> workspaceID) {
    if (userID == userID_ && workspaceID == workspaceID_) return;
    dictation_->cancel();
    dictation_->setError(std::nullopt);
    attachments_->clear();
    generation_ = nextRevision_++;
    searchRevision_ = nextRevision_++;
    customerRevision_ = nextRevision_++;
    promiseRevision_ = nextRevision_++;
    userID_ = std::move(userID);
    workspaceID_ = std::move(workspaceID);

    brief_ = JSONValue();
    promises_.clear();
    notifications_.clear();
    inboxRowsChanged();
    conversations_.clear();
    results_.clear();
    sources_ = JSONValue();
    replyRevision_ = nextRevision_++;
    replyNotification_.reset();
    replyThread_ = JSONValue();
    replyText_.clear();
    customer_ = JSONValue();
    customerRecord_.reset();
    selectedPromise_.reset();
    followup_ = JSONValue();
    busy_.clear();
    errors_.clear();
    selection_.clear();
    question_.clear();
    query_.clear();

    thread_->load(std::nullopt, {});

    starters_.clear();
    upcomingEvent_.reset();
    detachedMeetingId_.reset();
    chatbotID_.reset();
    student_ = false;
    pane_.reset();
    tab_ = QStringLiteral("Meetings");
    notificationCursor_.reset();
    notificationsHaveMore_ = false;
    conversationPage_ = 1;
    conversationsHaveMore_ = false;
    notificationsPaged_ = false;
    inboxLoaded_ = false;
    briefLoaded_ = false;
    serverUnread_.reset();
    feedbackRequestStatus_.clear();
    loadSnoozes();
    scheduleSnoozeEnd();
    Q_EMIT changed();
}

QString WorkspaceCompanion::snoozeKey() const {
    return QStringLiteral("pemmo.inbox.snooze.") + userID_.value_or(QString()) + u'.' + workspaceID_.value_or(QString());
}

void WorkspaceCompanion::loadSnoozes() {
    snoozed_.clear();
    inboxRowsChanged();
    const QVariant stored = defaults_.value(snoozeKey());
    if (stored.typeId() != QMetaType::QVariantMap) return;
    QMap<QString, double> map;
    const QVariantMap entries = stored.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // One value that is not a number makes the whole map unreadable.
        switch (it.value().typeId()) {
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong:
            map.insert(it.key(), it.value().toDouble());
            break;
        default:
            return;
        }
    }
    snoozed_ = std::move(map);
}

// ---- Jobs ----------------------------------------------------------------------------------------

QCoro::Task<void> WorkspaceCompanion::perform(QString key, Work work) {
    if (busy_.contains(key) || !userID_) co_return;
    auto guard = guardOf(this);
    const quint64 token = generation_;
    busy_.insert(key);
    errors_.remove(key);
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> running = work();
        co_await std::move(running);
    } catch (const Cancelled&) {
    } catch (const Failure& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = describeFailure(error);
    }
    if (!guard || generation_ != token) co_return;
    if (failure) errors_.insert(key, *failure);
    busy_.remove(key);
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::refresh() {
    // Started together (tasks run at once), then awaited in turn.
    std::vector<QCoro::Task<void>> jobs;
    if (inboxLoad) jobs.push_back(perform(QStringLiteral("inbox"), inboxLoad));
    if (!student_) {
        QPointer<WorkspaceCompanion> self(this);
        Work brief = [self]() -> QCoro::Task<void> {
            if (!self) throw Cancelled();
            co_await self->loadBrief();
        };
        jobs.push_back(perform(QStringLiteral("brief"), std::move(brief)));
        if (promisesLoad) jobs.push_back(perform(QStringLiteral("promises"), promisesLoad));
    }
    for (QCoro::Task<void>& job : jobs) co_await std::move(job);
}

// ---- Requests ------------------------------------------------------------------------------------

QCoro::Task<JSONValue> WorkspaceCompanion::getJSON(QString path, APIClient::Query query, std::chrono::seconds timeout) {
    QCoro::Task<JSONValue> request = sendJSON(std::move(path), QStringLiteral("GET"), std::move(query), std::nullopt, timeout);
    co_return co_await std::move(request);
}

QCoro::Task<JSONValue> WorkspaceCompanion::sendJSON(QString path, QString method, APIClient::Query query,
                                                    std::optional<JSONObject> body, std::chrono::seconds timeout) {
    auto guard = guardOf(this);
    const quint64 token = generation_;
    if (!userID_) throw APIError::unauthenticated();
    APIClient::Request request(std::move(method), std::move(path), std::move(query));
    if (body) {
        const JSONValue value(std::move(*body));
        // Written out, a NaN would silently become null: refuse rather than send other data.
        if (!writableAsJSON(value)) throw APIError::decoding(QStringLiteral("a request body number JSON cannot carry"));
        request.withBody(writeJSON(value), QStringLiteral("application/json"));
    }
    request.timeout = timeout;
    request.authenticated = true;
    QPointer<WorkspaceCompanion> self(this);
    request.isStillAuthorized = [self, token]() -> QCoro::Task<bool> { co_return self && self->isCurrent(token); };
    const APIClient::Reply reply = co_await api_.send(std::move(request), true);
    if (!guard || generation_ != token) throw Cancelled();
    co_return parseJSON(reply.body).value_or(JSONValue());
}

// ---- Inbox polling -------------------------------------------------------------------------------

void WorkspaceCompanion::setInboxPolling(bool active) {
    if (pollToken_) pollToken_->cancel();
    pollToken_.reset();
    if (!active) return;
    CancellationToken token;
    pollToken_ = token;
    spawn(this, pollInbox(token), "inbox polling");
}

QCoro::Task<void> WorkspaceCompanion::pollInbox(CancellationToken token) {
    auto guard = guardOf(this);
    while (!token.isCancelled()) {
        try {
            co_await clock_.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kInboxPollInterval), token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!guard || token.isCancelled()) co_return;
        if (inboxLoad) {
            QCoro::Task<void> job = perform(QStringLiteral("inbox"), inboxLoad);
            co_await std::move(job);
            if (!guard) co_return;
        }
    }
}

// ---- Web application addresses -------------------------------------------------------------------

std::optional<QUrl> WorkspaceCompanion::appURL(const std::optional<QString>& link) const {
    if (!link) return std::nullopt;
    const QUrl base = api_.environment().appBase;
    const QUrl relative(*link, QUrl::StrictMode);
    if (!relative.isValid()) return std::nullopt;
    const QUrl url = base.resolved(relative).adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid()) return std::nullopt;
    if (url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port()) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return std::nullopt;
    return url;
}

std::optional<WorkspaceCompanion::LinkTarget> WorkspaceCompanion::linkTarget(const QString& link) const {
    if (const std::optional<QUrl> app = appURL(link)) return LinkTarget{*app, true};
    const QUrl url(link, QUrl::StrictMode);
    // Written with its scheme: a path the parser would read as a relative link never goes out.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        link.startsWith(url.scheme() + u':'))
        return LinkTarget{url, false};
    return std::nullopt;
}

QUrl WorkspaceCompanion::webURL(const QString& path, const APIClient::Query& query) const {
    QUrl url = api_.environment().appBase;
    url.setPath(path);
    QUrlQuery items;
    for (const auto& [name, value] : APIClient::queryItems(query)) items.addQueryItem(name, value);
    url.setQuery(query.isEmpty() ? QUrlQuery() : items);
    return url;
}

} // namespace pemmo
