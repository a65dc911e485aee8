#include "tasks/TaskService.h"

#include <QHash>
#include <QPointer>
#include <QUrlQuery>

#include "foundation/APIError.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"

namespace pemmo {

namespace {

const QString kGet = QStringLiteral("GET");
const QString kNoLongerAvailable = QStringLiteral("This task is no longer available.");

QString taskPath(const QString& id) {
    return QStringLiteral("/tasks/") + pathSegment(id);
}

QString localizedFormat(const QString& key, const QString& argument) {
    return L10n::format(L10n::string(key), {argument});
}

QString invalidReplyText() {
    return APIError::invalidResponse().localizedDescription();
}

// The task in the reply's "task" member when it is one with identifier `id` (any when empty).
std::optional<PemmoTask> replyTask(const std::optional<JSONValue>& reply, const QString& id = {}) {
    if (!reply) return std::nullopt;
    auto task = PemmoTask::fromJson((*reply)[QStringLiteral("task")]);
    if (task && !id.isEmpty() && task->id != id) return std::nullopt;
    return task;
}

} // namespace

struct TaskService::CallOutcome {
    std::optional<JSONValue> value;
    bool cancelled = false; // the binding changed before the call was sent
    int httpStatus = 0;     // of an HTTP failure
    QString description;    // of a failure, as people read it
};

TaskService::TaskService(APIClient& api, Clock& clock, QObject* parent) : QObject(parent), api_(api), clock_(clock) {
    accountGeneration_ = nextIdentifier();
    listRequest_ = nextIdentifier();
    detailRequest_ = nextIdentifier();
}

TaskService::~TaskService() {
    if (polling_) polling_->cancel();
}

void TaskService::setDraft(TaskDraft draft) {
    if (draft_ == draft) return;
    draft_ = std::move(draft);
    Q_EMIT changed();
}

void TaskService::setEditingTask(std::optional<PemmoTask> task) {
    if (editingTask_ == task) return;
    editingTask_ = std::move(task);
    Q_EMIT changed();
}

void TaskService::setEditDraft(TaskEditDraft draft) {
    if (editDraft_ == draft) return;
    editDraft_ = std::move(draft);
    Q_EMIT changed();
}

// ---- Binding and polling -------------------------------------------------------------------------

void TaskService::bind(std::optional<QString> user, std::optional<QString> workspace) {
    if (user == userID_ && workspace == workspaceID_) return;
    workspaceID_ = std::move(workspace);
    accountGeneration_ = nextIdentifier();
    listRequest_ = nextIdentifier();
    detailRequest_ = nextIdentifier();
    userID_ = std::move(user);
    tasks_.clear();
    selected_.reset();
    hasLoaded_ = isLoading_ = isLoadingDetail_ = isCreating_ = false;
    updating_.clear();
    lastRefreshed_.reset();
    listError_.reset();
    actionError_.reset();
    detailError_.reset();
    notice_.reset();
    undo_.reset();
    draft_ = TaskDraft();
    editingTask_.reset();
    editDraft_ = TaskEditDraft();
    conflictTaskID_.reset();
    Q_EMIT changed();
}

void TaskService::setPolling(bool on) {
    if (polling_) polling_->cancel();
    polling_.reset();
    if (!on) return;
    polling_ = CancellationToken();
    spawn(this, pollLoop(*polling_), "task polling");
}

QCoro::Task<void> TaskService::pollLoop(CancellationToken token) {
    auto guard = guardOf(this);
    // The clock outlives the service; the loop may still be asleep on it when the service goes.
    Clock& clock = clock_;
    while (!token.isCancelled() && guard) {
        co_await guard->refresh();
        if (token.isCancelled() || !guard) co_return;
        try {
            co_await clock.sleep(kPollInterval, token);
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

// ---- Requests ------------------------------------------------------------------------------------

QCoro::Task<JSONValue> TaskService::requestJSON(QString path, QString method, APIClient::Query query,
                                                std::optional<JSONValue> body) {
    const quint64 generation = accountGeneration_;
    APIClient::Request request(std::move(method), std::move(path), std::move(query));
    if (body) request.withBody(writeJSON(*body), QStringLiteral("application/json"));
    request.timeout = std::chrono::seconds(30);
    request.authenticated = true;
    // A call of a replaced binding is abandoned before it goes out.
    QPointer<TaskService> self(this);
    request.isStillAuthorized = [self, generation]() -> QCoro::Task<bool> {
        co_return self && self->accountGeneration_ == generation;
    };
    const APIClient::Reply reply = co_await api_.send(std::move(request), true);
    std::optional<JSONValue> json = parseJSON(reply.body);
    if (!json) throw APIError::invalidResponse();
    co_return std::move(*json);
}

QCoro::Task<TaskService::CallOutcome> TaskService::call(QString path, QString method, APIClient::Query query,
                                                        std::optional<JSONValue> body) {
    CallOutcome outcome;
    try {
        // Nothing of the service is touched after the request: it may be gone by then.
        QCoro::Task<JSONValue> request = requestJSON(std::move(path), std::move(method), std::move(query), std::move(body));
        outcome.value = co_await std::move(request);
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::Http) outcome.httpStatus = error.status();
        outcome.description = error.localizedDescription();
    } catch (const Failure& failure) {
        outcome.description = failure.localizedDescription();
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    }
    co_return outcome;
}

// ---- List reload ---------------------------------------------------------------------------------

QCoro::Task<void> TaskService::refresh() {
    if (!userID_ || isLoading_ || isCreating_ || !updating_.isEmpty()) co_return;
    auto guard = guardOf(this);
    const quint64 generation = accountGeneration_;
    const quint64 request = listRequest_ = nextIdentifier();
    isLoading_ = true;
    listError_.reset();
    Q_EMIT changed();

    // Collected in arrival order; a later copy of a task replaces the earlier one in place.
    std::vector<PemmoTask> collected;
    QHash<QString, size_t> index;
    qint64 received = 0;
    bool current = true;
    std::optional<QString> failure;
    for (int page = 1;; ++page) {
        APIClient::Query query{
            {QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("limit"), QString::number(kPageSize)},
            {QStringLiteral("include_details"), QStringLiteral("false")},
            {QStringLiteral("sort_by"), QStringLiteral("created_at")},
            {QStringLiteral("sort_order"), QStringLiteral("desc")},
        };
        CallOutcome outcome = co_await call(QStringLiteral("/tasks/list"), kGet, std::move(query));
        if (!guard) co_return;
        if (outcome.cancelled || !isCurrentBinding(generation) || listRequest_ != request) {
            current = false;
            break;
        }
        if (!outcome.value) {
            failure = outcome.description;
            break;
        }
        const JSONValue& reply = *outcome.value;
        const JSONValue::Array* elements = reply[QStringLiteral("tasks")].asArray();
        const std::optional<qint64> total = reply[QStringLiteral("total")].intValue();
        if (!elements || !total) {
            failure = invalidReplyText();
            break;
        }
        for (const JSONValue& element : *elements) {
            std::optional<PemmoTask> task = PemmoTask::fromJson(element);
            if (!task) {
                failure = invalidReplyText();
                break;
            }
            if (!task->isListed()) continue;
            if (const auto it = index.constFind(task->id); it != index.constEnd()) {
                collected[*it] = std::move(*task);
            } else {
                index.insert(task->id, collected.size());
                collected.push_back(std::move(*task));
            }
        }
        if (failure) break;
        received += qint64(elements->size());
        if (received >= *total) break;
        // An empty page before the total, or a total that no number of pages reaches.
        if (elements->empty() || page >= kMaxPages) {
            failure = invalidReplyText();
            break;
        }
    }

    if (current && failure) {
        listError_ = localizedFormat(QStringLiteral("Couldn’t refresh tasks. %@"), *failure);
    } else if (current) {
        tasks_ = std::move(collected);
        hasLoaded_ = true;
        lastRefreshed_ = clock_.now();
        // A conflict message lasts until the next successful reload.
        if (conflictTaskID_) {
            actionError_.reset();
            conflictTaskID_.reset();
        }
        if (selected_) {
            if (const auto it = index.constFind(selected_->id); it == index.constEnd()) {
                closeSelection();
                notice_ = L10n::string(kNoLongerAvailable);
            } else {
                selected_ = tasks_[*it].mergingDetails(*selected_);
            }
        }
        if (undo_ && !index.contains(undo_->id)) undo_.reset();
    }
    if (listRequest_ == request) isLoading_ = false;
    Q_EMIT changed();
}

// ---- Detail --------------------------------------------------------------------------------------

QCoro::Task<void> TaskService::loadDetail(QString id, std::optional<PemmoTask> known) {
    auto guard = guardOf(this);
    if (!selected_ || selected_->id != id) {
        resetMessages();
        editingTask_.reset();
        editDraft_ = TaskEditDraft();
    }
    const quint64 generation = accountGeneration_;
    const quint64 request = detailRequest_ = nextIdentifier();
    selected_ = std::move(known);
    detailError_.reset();
    isLoadingDetail_ = true;
    Q_EMIT changed();

    APIClient::Query noQuery;
    const CallOutcome outcome = co_await call(taskPath(id), kGet, noQuery);
    if (!guard) co_return;
    if (!outcome.cancelled && isCurrentBinding(generation) && detailRequest_ == request) {
        if (const std::optional<PemmoTask> task = replyTask(outcome.value, id)) {
            if (task->isListed()) {
                selected_ = task;
                store(*task);
                if (conflictTaskID_ == id) {
                    actionError_.reset();
                    conflictTaskID_.reset();
                }
            } else {
                forget(id);
            }
        } else if (!outcome.value && (outcome.httpStatus == 404 || outcome.httpStatus == 410)) {
            forget(id);
        } else {
            const QString description = outcome.value ? invalidReplyText() : outcome.description;
            detailError_ = localizedFormat(QStringLiteral("Couldn’t load the full details. %@"), description);
        }
    }
    if (detailRequest_ == request) isLoadingDetail_ = false;
    Q_EMIT changed();
}

// ---- Create --------------------------------------------------------------------------------------

QCoro::Task<bool> TaskService::create(TaskDraft draft) {
    if (!userID_ || isCreating_) co_return false;
    if (std::optional<QString> message = draft.validationMessage()) {
        actionError_ = std::move(message);
        Q_EMIT changed();
        co_return false;
    }
    auto guard = guardOf(this);
    const quint64 generation = accountGeneration_;
    // Supersedes a reload in flight: its remaining pages are dropped.
    listRequest_ = nextIdentifier();
    isLoading_ = false;
    isCreating_ = true;
    resetMessages();
    Q_EMIT changed();

    const JSONValue body = draft.requestBody(*userID_);
    APIClient::Query noQuery;
    const CallOutcome outcome = co_await call(QStringLiteral("/tasks/create"), QStringLiteral("POST"), noQuery, body);
    // After a rebind the new binding owns every flag, isCreating included.
    if (!guard || !isCurrentBinding(generation)) co_return false;
    bool saved = false;
    if (const std::optional<PemmoTask> task = replyTask(outcome.value)) {
        store(*task);
        notice_ = L10n::string(QStringLiteral("Task added to Pemmo."));
        saved = true;
    } else {
        const QString description = outcome.value ? invalidReplyText() : outcome.description;
        actionError_ = localizedFormat(
            QStringLiteral("Couldn’t confirm the task was saved. Your draft is here; refresh before retrying. %@"), description);
    }
    isCreating_ = false;
    Q_EMIT changed();
    if (saved && onCreated) onCreated();
    co_return saved;
}

// ---- Writes --------------------------------------------------------------------------------------

void TaskService::publishWriteFailure(const QString& id, int httpStatus, const QString& description) {
    if (httpStatus == 409) {
        actionError_ = L10n::string(QStringLiteral("This task changed in Pemmo. Refresh it before trying again."));
        conflictTaskID_ = id;
    } else {
        actionError_ = localizedFormat(QStringLiteral("Couldn’t confirm the change. Refresh before retrying. %@"), description);
    }
}

QCoro::Task<bool> TaskService::setStatus(PemmoTask task, QString status) {
    if (!userID_ || !task.canEdit() || updating_.contains(task.id)) co_return false;
    auto guard = guardOf(this);
    const quint64 generation = accountGeneration_;
    listRequest_ = nextIdentifier();
    isLoading_ = false;
    resetMessages();
    updating_.insert(task.id);
    if (selected_ && selected_->id == task.id) {
        detailRequest_ = nextIdentifier();
        isLoadingDetail_ = false;
    }
    JSONObject body{{QStringLiteral("status"), status}};
    if (const auto version = task.updatedAt()) body.insert(QStringLiteral("expected_updated_at"), *version);

    // What the take-back restores, and what it may replace.
    std::optional<PemmoTask> previous;
    for (const PemmoTask& t : tasks_) {
        if (t.id == task.id) {
            previous = t;
            break;
        }
    }
    const std::optional<PemmoTask> previousSelected =
        selected_ && selected_->id == task.id ? selected_ : std::nullopt;
    std::optional<PemmoTask> optimistic;
    std::optional<PemmoTask> optimisticSelected;
    {
        JSONObject changedObject = task.raw.objectValue();
        changedObject.insert(QStringLiteral("status"), status);
        std::optional<PemmoTask> local = PemmoTask::fromJson(JSONValue(std::move(changedObject)));
        if (local && local->isListed()) {
            store(*local);
            optimistic = std::move(local);
            if (selected_ && selected_->id == task.id) optimisticSelected = selected_;
        }
    }
    Q_EMIT changed();

    APIClient::Query noQuery;
    const JSONValue patch(std::move(body));
    const CallOutcome outcome = co_await call(taskPath(task.id), QStringLiteral("PATCH"), noQuery, patch);
    // A new binding has already cleared the state, `updating` included.
    if (!guard || !isCurrentBinding(generation)) co_return false;

    if (const std::optional<PemmoTask> confirmed = replyTask(outcome.value, task.id)) {
        if (!confirmed->isListed()) {
            forget(task.id);
            updating_.remove(task.id);
            Q_EMIT changed();
            co_return false;
        }
        if (selected_ && selected_->id == task.id) {
            detailRequest_ = nextIdentifier();
            isLoadingDetail_ = false;
        }
        store(confirmed->mergingDetails(task));
        const bool completed = status == u"done";
        notice_ = L10n::string(completed ? QStringLiteral("Task completed.") : QStringLiteral("Task reopened."));
        if (completed) undo_ = Undo{task.id, task.string(QStringLiteral("status")).value_or(QStringLiteral("todo"))};
        updating_.remove(task.id);
        Q_EMIT changed();
        co_return true;
    }

    const int httpStatus = outcome.value ? 0 : outcome.httpStatus;
    if (httpStatus == 404 || httpStatus == 410) {
        forget(task.id);
    } else {
        if (optimistic) {
            // Only the copy this call put there is taken back: a newer one stays.
            const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const PemmoTask& t) { return t.id == task.id; });
            if (it != tasks_.end() && *it == *optimistic) {
                if (previous) *it = *previous;
                else tasks_.erase(it);
            }
            if (previousSelected && selected_ == optimisticSelected) selected_ = previousSelected;
        }
        publishWriteFailure(task.id, httpStatus, outcome.value ? invalidReplyText() : outcome.description);
    }
    updating_.remove(task.id);
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<bool> TaskService::update(PemmoTask task, JSONObject fields) {
    if (!userID_ || !task.canEdit() || fields.isEmpty() || updating_.contains(task.id)) co_return false;
    auto guard = guardOf(this);
    const quint64 generation = accountGeneration_;
    listRequest_ = nextIdentifier();
    isLoading_ = false;
    resetMessages();
    updating_.insert(task.id);
    Q_EMIT changed();

    if (const auto version = task.updatedAt()) fields.insert(QStringLiteral("expected_updated_at"), *version);
    APIClient::Query noQuery;
    const JSONValue patch(std::move(fields));
    const CallOutcome outcome = co_await call(taskPath(task.id), QStringLiteral("PATCH"), noQuery, patch);
    if (!guard || !isCurrentBinding(generation)) co_return false;

    bool saved = false;
    if (const std::optional<PemmoTask> confirmed = replyTask(outcome.value, task.id)) {
        if (confirmed->isListed()) {
            store(confirmed->mergingDetails(task));
            notice_ = L10n::string(QStringLiteral("Task updated."));
            saved = true;
        } else {
            forget(task.id);
        }
    } else {
        const int httpStatus = outcome.value ? 0 : outcome.httpStatus;
        if (httpStatus == 404 || httpStatus == 410) forget(task.id);
        else publishWriteFailure(task.id, httpStatus, outcome.value ? invalidReplyText() : outcome.description);
    }
    updating_.remove(task.id);
    Q_EMIT changed();
    co_return saved;
}

QCoro::Task<void> TaskService::undoLastChange() {
    if (!undo_) co_return;
    const Undo undo = *undo_;
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const PemmoTask& t) { return t.id == undo.id; });
    if (it == tasks_.end()) co_return;
    const PemmoTask task = *it;
    co_await setStatus(task, undo.status);
}

// ---- Web link and shared mutations ---------------------------------------------------------------

QUrl TaskService::webURL(const std::optional<QString>& id) const {
    QUrl url = api_.environment().appBase;
    url.setPath(QStringLiteral("/tasks"));
    // Encoded here, as a query value, so that "&", "=", "#" or "+" in an identifier stay its own.
    if (id) url.setQuery(QStringLiteral("task_id=") + QString::fromLatin1(QUrl::toPercentEncoding(*id)), QUrl::StrictMode);
    else url.setQuery(QString());
    return url;
}

void TaskService::clearMessages() {
    resetMessages();
    Q_EMIT changed();
}

void TaskService::clearSelection() {
    closeSelection();
    Q_EMIT changed();
}

void TaskService::removeTask(const QString& id) {
    forget(id);
    Q_EMIT changed();
}

void TaskService::upsert(const PemmoTask& task) {
    store(task);
    Q_EMIT changed();
}

void TaskService::resetMessages() {
    actionError_.reset();
    notice_.reset();
    undo_.reset();
    conflictTaskID_.reset();
}

void TaskService::closeSelection() {
    detailRequest_ = nextIdentifier();
    editingTask_.reset();
    selected_.reset();
    isLoadingDetail_ = false;
    detailError_.reset();
}

void TaskService::forget(const QString& id) {
    std::erase_if(tasks_, [&](const PemmoTask& t) { return t.id == id; });
    if (selected_ && selected_->id == id) closeSelection();
    if (undo_ && undo_->id == id) undo_.reset();
    notice_ = L10n::string(kNoLongerAvailable);
}

void TaskService::store(const PemmoTask& task) {
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const PemmoTask& t) { return t.id == task.id; });
    if (it != tasks_.end()) *it = task;
    else tasks_.push_back(task);
    if (selected_ && selected_->id == task.id) selected_ = task.mergingDetails(*selected_);
}

void TaskService::showSample(Sample sample) {
    tasks_ = std::move(sample.tasks);
    userID_ = std::move(sample.userID);
    isLoading_ = sample.isLoading;
    hasLoaded_ = sample.hasLoaded;
    listError_ = std::move(sample.listError);
    actionError_ = std::move(sample.actionError);
    notice_ = std::move(sample.notice);
    isCreating_ = sample.isCreating;
    updating_ = std::move(sample.updating);
    selected_ = std::move(sample.selected);
    isLoadingDetail_ = sample.isLoadingDetail;
    detailError_ = std::move(sample.detailError);
    undo_ = std::move(sample.undo);
    draft_ = std::move(sample.draft);
    editingTask_ = std::move(sample.editingTask);
    editDraft_ = std::move(sample.editDraft);
    Q_EMIT changed();
}

} // namespace pemmo
