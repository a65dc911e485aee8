#pragma once
// "Your next steps" in the Meetings tab: at most three of the user's own open tasks due today or
// overdue, earliest due first, each opening the task; "All tasks" to the Tasks tab; and, outside a
// student workspace, a button to the decisions waiting in the assistant's queue.
//
// Which tasks show is decided by the plain functions below (time and zone passed in). The card
// follows the task service, the Pulse service and the companion on their changed() and rebuilds
// its rows only when what they show changed; hidden (a closed popover, another tab) it follows
// nothing and reads them again each time it shows, so "Today" is never a day old. Main thread
// only; the services and clock outlive it.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "tasks/model/PemmoTask.h"
#include "ui/DeferredRefresh.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class Clock;
class PemmoButton;
class PulseService;
class TaskService;
class WorkspaceCompanion;

class NextStepsCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLimit = 3;

    // ---- Decisions.
    // The user's own ("assignee" is the user; or no or an empty assignee and "created_by" is the
    // user), not done, and due today or overdue.
    static bool isNextStep(const PemmoTask& task, const QString& userID, const QDateTime& now,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The qualifying tasks in service order; none without a user.
    static std::vector<PemmoTask> select(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                         const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Stably by due day, earliest first; a task without a readable due day goes last.
    static std::vector<PemmoTask> ordered(std::vector<PemmoTask> tasks, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // What the card lists: the selection ordered, cut to kLimit.
    static std::vector<PemmoTask> shown(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                        const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // "Today", "Tomorrow" or a short date; empty without a readable due day.
    static QString dueLabel(const PemmoTask& task, const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // "Review %lld decisions from Oru" with the count in the interface language's locale.
    static QString decisionsTitle(int count);

    NextStepsCard(TaskService& tasks, PulseService& pulse, WorkspaceCompanion& workspace, Clock& clock,
                  std::function<void(const QString& taskID)> openTask, QWidget* parent = nullptr);

    // Re-reads the services.
    void refresh();

    // ---- Parts, for tests and pictures.
    PemmoButton* allTasksButton() const { return allTasks_; }
    // Null while it does not show.
    QLabel* emptyLabel() const { return empty_; }
    PemmoButton* decisionsButton() const { return decisions_; }
    // One per listed task, in order; each carries the task id as its object name.
    const QList<PemmoButton*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openDecisions();
    void refreshIfShown();

    TaskService& tasks_;
    PulseService& pulse_;
    WorkspaceCompanion& workspace_;
    Clock& clock_;
    std::function<void(const QString&)> openTask_;
    QVBoxLayout* body_ = nullptr;
    PemmoButton* allTasks_ = nullptr;
    QLabel* empty_ = nullptr;
    PemmoButton* decisions_ = nullptr;
    QList<PemmoButton*> rows_;
    std::optional<QString> key_;
    DeferredRefresh deferred_{this, [this] { refresh(); }};
};

} // namespace pemmo
