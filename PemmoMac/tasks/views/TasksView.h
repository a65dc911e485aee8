#pragma once
// The task screen: a header (scope, counts, refresh), the quick-add composer, the filter bar with
// search, the service's banners, the rows of the visible tasks and a toast with Undo; in place of
// all of it, the detail of the task the service has selected. It keeps only view state (filter,
// scope, search, the composer's options, the celebrations): everything it shows comes from the
// task service and every change goes through it.
//
// Rows are made only for the part of the list in view (plus a margin) and kept per task id while
// they stay there, so a long list costs what a screenful does.
//
// Delays (the completion's pause before the change is sent, the toast's lifetime) run on the
// injected clock. Main thread only. The work a row action starts runs to its end on the service,
// whatever becomes of the screen.
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/PemmoUser.h"
#include "platform/Async.h"
#include "tasks/TaskService.h"
#include "tasks/model/PemmoTask.h"
#include "tasks/model/TaskDraft.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pemmo {

class APIClient;
class Clock;
class ComposerField;
class IconButton;
class PemmoButton;
class RollingNumber;
class TaskDetailView;
class TaskMessage;
class TaskRow;

enum class TaskFilter { open, today, done };

// "open", "today", "done".
QString taskFilterRawValue(TaskFilter filter);

class TasksView final : public QWidget {
    Q_OBJECT

public:
    using OpenTask = std::function<void(const QString& id)>;

    TasksView(TaskService& service, PemmoUser user, std::optional<TaskMeetingContext> meeting, OpenTask onExpand,
              OpenTask onOpenMeeting, APIClient* api, Clock& clock, QWidget* parent = nullptr);
    ~TasksView() override;

    // ---- What the screen decides, as plain functions.
    // The tasks in scope, in the service's order: every task when `showAll`; otherwise those
    // assigned to `userID`, and those without an assignee that `userID` created.
    static std::vector<PemmoTask> scopedTasks(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                              bool showAll);
    // The scoped tasks the filter and the search keep, in display order.
    static std::vector<PemmoTask> visibleTasks(std::vector<PemmoTask> scoped, TaskFilter filter, const QString& search,
                                               const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The toast's identity: the notice, "|", the undoable task's id.
    static QString toastKey(const std::optional<QString>& notice, const std::optional<TaskService::Undo>& undo);
    struct Counts {
        int open = 0;
        int overdue = 0;
        bool operator==(const Counts&) const = default;
    };
    static Counts headerCounts(const std::vector<PemmoTask>& scoped, const QDateTime& now,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The counts line once loaded, else the resting line.
    static QString subtitle(bool hasLoaded, Counts counts);
    struct EmptyText {
        QString symbol;
        QString title;
        QString message;
        bool operator==(const EmptyText&) const = default;
    };
    static EmptyText emptyState(TaskFilter filter, const QString& search);
    // How long the completion waits before the change is sent.
    static std::chrono::milliseconds celebrationDelay(bool last, bool reduceMotion);

    // ---- View state.
    TaskFilter filter() const { return filter_; }
    void setFilter(TaskFilter filter);
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    bool showAll() const { return showAll_; }
    void setShowAll(bool showAll);
    bool expandedCapture() const { return expandedCapture_; }
    bool choosingDate() const { return choosingDate_; }
    bool captureFocused() const;
    const QSet<QString>& celebrating() const { return celebrating_; }
    const std::optional<QString>& bursting() const { return bursting_; }
    bool manualRefresh() const { return manualRefresh_; }

    // ---- Actions (the controls run these).
    void complete(const PemmoTask& task);
    void open(const PemmoTask& task);
    void openInPemmo(const PemmoTask& task);
    void refreshNow();
    void focusCapture();
    void toggleCaptureOptions();
    void submitCapture();
    void setDueInDays(int days);
    void setDueNone();
    void setDueToday();
    void chooseDueDate();
    void setPriority(const QString& priority);
    void toggleMeetingLink(const TaskMeetingContext& meeting);
    // The meeting the composer offers: the draft's, else the screen's.
    std::optional<TaskMeetingContext> offeredMeeting() const;
    void undoFromToast();
    void clearSearch();

    // ---- What is shown (for checks).
    // The visible tasks as last computed.
    const std::vector<PemmoTask>& visible() const { return visible_; }
    // The rows that exist now (only those in view plus the margin).
    QList<TaskRow*> rows() const;
    TaskRow* row(const QString& id) const;
    // Scrolls the list so that the visible task at `index` is in view.
    void scrollToIndex(int index);
    QScrollArea* scrollArea() const { return scroll_; }
    TaskDetailView* detailView() const { return detail_; }
    QWidget* toast() const { return toast_; }
    PemmoButton* toastUndoButton() const { return toastUndo_; }
    QString subtitleText() const;
    bool showsSpinner() const;
    IconButton* refreshButton() const { return refresh_; }
    ComposerField* captureField() const { return captureTitle_; }
    ComposerField* notesField() const { return captureNotes_; }
    IconButton* sendButton() const { return send_; }
    QWidget* composerCard() const { return composer_; }
    QLabel* validationLine() const { return validation_; }
    QWidget* optionsPanel() const { return options_; }
    QDateEdit* datePicker() const { return datePicker_; }
    PemmoButton* meetingLinkButton() const { return meetingLink_; }
    QWidget* filterBar() const { return filterBar_; }
    // The banners shown above the list (action error, detail error, list error), in order.
    QList<TaskMessage*> banners() const;
    // The empty state's title (empty when none shows), the first-load placeholder, the heading.
    QString emptyTitle() const;
    bool showsSkeleton() const;
    bool showsTodayHeading() const;

    // Applies the service's state now (it is otherwise applied on the next event-loop turn).
    void sync();
    // Re-lays the rows for the current scroll position.
    void layoutRows();
    // The lazy list's margin above and below the viewport.
    static constexpr int kRowMargin = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ListBody;

    void scheduleSync();
    void buildList();
    QWidget* buildHeader();
    QWidget* buildComposer();
    QWidget* buildFilterBar();
    void syncHeader();
    void syncComposer();
    void syncBanners();
    void syncBody();
    void syncToast();
    void syncDetail();
    void restartToastTimer();
    void placeToast();
    void showScopeMenu();
    void showDueMenu();
    void showPriorityMenu();
    void setDraft(const std::function<void(TaskDraft&)>& change);
    QDateTime now() const;
    TaskRow* makeRow(const PemmoTask& task, QWidget* parent);
    void updateRow(TaskRow* row, const PemmoTask& task);
    const PemmoTask* visibleTask(const QString& id) const;
    void rebuildMeetingLink();
    void rebuildToast();

    QPointer<TaskService> service_;
    PemmoUser user_;
    std::optional<TaskMeetingContext> meeting_;
    OpenTask onExpand_;
    OpenTask onOpenMeeting_;
    QPointer<APIClient> api_;
    Clock& clock_;

    TaskFilter filter_ = TaskFilter::open;
    bool showAll_ = false;
    QString search_;
    bool expandedCapture_ = false;
    QSet<QString> celebrating_;
    std::optional<QString> bursting_;
    bool choosingDate_ = false;
    bool manualRefresh_ = false;

    std::vector<PemmoTask> visible_;
    bool syncPending_ = false;
    bool wasLoading_ = false;
    std::optional<QString> lastNotice_;
    std::optional<QString> toastKey_;
    std::optional<CancellationToken> toastTimer_;
    std::optional<CancellationToken> appearance_;

    QStackedLayout* pages_ = nullptr;
    QWidget* listPage_ = nullptr;
    TaskDetailView* detail_ = nullptr;
    // Header.
    QLabel* scopeLabel_ = nullptr;
    RollingNumber* subtitle_ = nullptr;
    QWidget* spinner_ = nullptr;
    IconButton* refresh_ = nullptr;
    // Composer.
    QWidget* composer_ = nullptr;
    ComposerField* captureTitle_ = nullptr;
    IconButton* options_toggle_ = nullptr;
    IconButton* send_ = nullptr;
    QWidget* sendSpinner_ = nullptr;
    QWidget* options_ = nullptr;
    PemmoButton* dueMenu_ = nullptr;
    PemmoButton* priorityMenu_ = nullptr;
    QWidget* datePickerRow_ = nullptr;
    QLabel* datePickerLabel_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    ComposerField* captureNotes_ = nullptr;
    PemmoButton* meetingLink_ = nullptr;
    QLabel* validation_ = nullptr;
    // Filter bar and list.
    QWidget* filterBar_ = nullptr;
    QWidget* segmented_ = nullptr;
    QWidget* searchClear_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QVBoxLayout* banners_ = nullptr;
    QWidget* detailSpinner_ = nullptr;
    QVBoxLayout* bodyTop_ = nullptr; // list error, skeleton, empty state, heading
    ListBody* list_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* toast_ = nullptr;
    PemmoButton* toastUndo_ = nullptr;
    QString bodyShape_;
    QString bannerShape_;
    QString toastShape_;
    QString meetingShape_;
    QLabel* dueMenuLabel_ = nullptr;
    QLabel* priorityMenuLabel_ = nullptr;
    QVBoxLayout* optionsColumn_ = nullptr;
};

} // namespace pemmo
