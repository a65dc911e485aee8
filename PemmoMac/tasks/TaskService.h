#pragma once
// The one client of the task endpoints and the one owner of task state: the user's task list, the
// selected task with its details, busy flags, messages and the two drafts. Views, the status
// popover and the assistant read it and call its operations.
//
// Contract. The service is bound to one user and workspace (bind; none after sign-out). Every
// effective rebind wipes the published state and renews the binding generation, so results of
// the old binding are dropped. Besides the generation, two request identifiers decide whether a
// result may still apply: `listRequest` (the latest list-changing operation: a reload, a create,
// a status change or an edit) and `detailRequest` (the latest detail load). A reload publishes
// the list once, after its last page. Writes go out with the task's last known "updated_at", so
// the service can refuse a change made against a stale copy (HTTP 409: the conflict notice).
// Nothing throws to callers: failures are published as texts.
//
// Threads and lifetime: main thread only. Asynchronous operations are coroutines that take a
// lifetime guard and publish nothing once the service is gone; the still-authorized check handed
// to the REST client abandons a request of a replaced binding before it is sent. Polling runs on
// the injected clock until the service is destroyed (which cancels it).
//
// Qt's network layer may resend a POST or PATCH after a dropped kept-alive connection: a resent
// edit meets the version check (409, shown as a conflict); a resent create can add a second task.
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/APIClient.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "tasks/model/PemmoTask.h"
#include "tasks/model/TaskDraft.h"

namespace pemmo {

class TaskService final : public QObject {
    Q_OBJECT

public:
    // The task whose status changed last and the status it had before, offered as Undo.
    struct Undo {
        QString id;
        QString status;
        bool operator==(const Undo&) const = default;
    };

    static constexpr std::chrono::seconds kPollInterval{30};
    // A reload never asks for more pages than this (20,000 tasks): a "total" that keeps growing
    // must not keep one reload, and with it every later refresh, going for ever.
    static constexpr int kMaxPages = 100;
    static constexpr int kPageSize = 200;

    explicit TaskService(APIClient& api, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~TaskService() override;

    // ---- Published state (changed() after any of it changed).
    // The listed tasks (PemmoTask::isListed), one per identifier, in no meaningful order.
    const std::vector<PemmoTask>& tasks() const { return tasks_; }
    const std::optional<QString>& userID() const { return userID_; }
    bool isLoading() const { return isLoading_; }
    bool hasLoaded() const { return hasLoaded_; }
    const std::optional<QDateTime>& lastRefreshed() const { return lastRefreshed_; }
    const std::optional<QString>& listError() const { return listError_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    const std::optional<QString>& notice() const { return notice_; }
    bool isCreating() const { return isCreating_; }
    // Tasks whose status change or edit is in flight.
    const QSet<QString>& updating() const { return updating_; }
    const std::optional<PemmoTask>& selected() const { return selected_; }
    bool isLoadingDetail() const { return isLoadingDetail_; }
    const std::optional<QString>& detailError() const { return detailError_; }
    const std::optional<Undo>& undo() const { return undo_; }
    const TaskDraft& draft() const { return draft_; }
    const std::optional<PemmoTask>& editingTask() const { return editingTask_; }
    const TaskEditDraft& editDraft() const { return editDraft_; }
    const std::optional<QString>& workspaceID() const { return workspaceID_; }

    void setDraft(TaskDraft draft);
    void setEditingTask(std::optional<PemmoTask> task);
    void setEditDraft(TaskEditDraft draft);

    // Called after every successful create. Set at wiring.
    std::function<void()> onCreated;

    // ---- Binding and polling.
    // Switches to `user` in `workspace` (both absent: signed out). The same pair again changes
    // nothing; any other wipes every published field and drops what is in flight. Neither starts a
    // reload nor touches polling.
    void bind(std::optional<QString> user, std::optional<QString> workspace);
    // Stops polling and, when `on`, starts it again: a reload at once, then one every 30 s. A pass
    // that finds the service busy skips its reload.
    void setPolling(bool on);

    // ---- Operations.
    // Reloads the whole list, page by page; publishes it once at the end. Does nothing while
    // signed out or busy (a reload, a create or a write in flight).
    QCoro::Task<void> refresh();
    // Loads the full task into `selected` (`known`: the task as the list has it, shown meanwhile).
    QCoro::Task<void> loadDetail(QString id, std::optional<PemmoTask> known = std::nullopt);
    // Creates a task from `draft`; true when the service confirmed it. The draft is not cleared.
    QCoro::Task<bool> create(TaskDraft draft);
    // Completes ("done") or reopens ("todo") a task: the list changes at once and is taken back
    // when the service refuses. A completion offers an undo. True when confirmed and still listed.
    QCoro::Task<bool> setStatus(PemmoTask task, QString status);
    // Saves `fields` (the edit body, or "due_date" alone); the list changes once confirmed.
    QCoro::Task<bool> update(PemmoTask task, JSONObject fields);
    // Puts the task named by `undo` back to its earlier status.
    QCoro::Task<void> undoLastChange();

    // The task page of the web application ("/tasks", with "task_id" when `id` is given).
    QUrl webURL(const std::optional<QString>& id = std::nullopt) const;

    // Pictures and widget tests only: the state of a change in flight or just made.
    void injectChange(QSet<QString> updating, std::optional<Undo> undo, std::optional<QString> actionError) {
        updating_ = std::move(updating);
        undo_ = std::move(undo);
        actionError_ = std::move(actionError);
        Q_EMIT changed();
    }

    void clearMessages();
    void clearSelection();
    // Forgets a task the service no longer has, and says so.
    void removeTask(const QString& id);
    // Stores a fresh copy of a task (appended when new); the selection keeps its details.
    void upsert(const PemmoTask& task);

    // One call of the task endpoints: the reply read as JSON. Fails with the client's errors,
    // APIError invalidResponse for a body that is not JSON, and Cancelled when the binding changed
    // before it was sent.
    QCoro::Task<JSONValue> requestJSON(QString path, QString method, APIClient::Query query = {},
                                       std::optional<JSONValue> body = std::nullopt);

    // Published state set directly, without loading: the gallery's sample states.
    struct Sample {
        std::vector<PemmoTask> tasks;
        std::optional<QString> userID;
        bool isLoading = false;
        bool hasLoaded = true;
        std::optional<QString> listError;
        std::optional<QString> actionError;
        std::optional<QString> notice;
        bool isCreating = false;
        QSet<QString> updating;
        std::optional<PemmoTask> selected;
        bool isLoadingDetail = false;
        std::optional<QString> detailError;
        std::optional<Undo> undo;
        TaskDraft draft;
        std::optional<PemmoTask> editingTask;
        TaskEditDraft editDraft;
    };
    void showSample(Sample sample);

Q_SIGNALS:
    void changed();

private:
    struct CallOutcome;

    // Whether a result started under `generation` may still change anything.
    bool isCurrentBinding(quint64 generation) const { return generation == accountGeneration_; }
    // requestJSON with its failure caught: the reply, or why there is none.
    QCoro::Task<CallOutcome> call(QString path, QString method, APIClient::Query query = {},
                                  std::optional<JSONValue> body = std::nullopt);
    // The action error of a refused or failed write; a 409 is a conflict.
    void publishWriteFailure(const QString& id, int httpStatus, const QString& description);
    // The shared mutations without their changed(): callers that change more emit once.
    void resetMessages();
    void closeSelection();
    void forget(const QString& id);
    void store(const PemmoTask& task);
    QCoro::Task<void> pollLoop(CancellationToken token);
    quint64 nextIdentifier() { return ++identifierSeed_; }

    APIClient& api_;
    Clock& clock_;

    std::vector<PemmoTask> tasks_;
    std::optional<QString> userID_;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    std::optional<QDateTime> lastRefreshed_;
    std::optional<QString> listError_;
    std::optional<QString> actionError_;
    std::optional<QString> notice_;
    bool isCreating_ = false;
    QSet<QString> updating_;
    std::optional<PemmoTask> selected_;
    bool isLoadingDetail_ = false;
    std::optional<QString> detailError_;
    std::optional<Undo> undo_;
    TaskDraft draft_;
    std::optional<PemmoTask> editingTask_;
    TaskEditDraft editDraft_;

    // Identities of the binding and of the latest list-changing and detail requests: a result
    // applies only while the identities it started under are still these.
    quint64 identifierSeed_ = 0;
    quint64 accountGeneration_ = 0;
    quint64 listRequest_ = 0;
    quint64 detailRequest_ = 0;
    std::optional<CancellationToken> polling_;
    std::optional<QString> conflictTaskID_;
    std::optional<QString> workspaceID_;
};

} // namespace pemmo
