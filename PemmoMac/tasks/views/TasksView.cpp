#include "tasks/views/TasksView.h"

#include <QCollator>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "tasks/model/DayDate.h"
#include "tasks/views/TaskDetailView.h"
#include "tasks/views/TaskMessage.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TaskViewKit.h"
#include "ui/ClearScrollArea.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/RollingNumber.h"
#include "ui/Skeleton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using taskviews::Ink;

QString taskFilterRawValue(TaskFilter filter) {
    switch (filter) {
    case TaskFilter::open: return QStringLiteral("open");
    case TaskFilter::today: return QStringLiteral("today");
    case TaskFilter::done: return QStringLiteral("done");
    }
    return QStringLiteral("open");
}

// ---- Decisions ---------------------------------------------------------------------------------

std::vector<PemmoTask> TasksView::scopedTasks(const std::vector<PemmoTask>& tasks, const std::optional<QString>& userID,
                                              bool showAll) {
    if (showAll) return tasks;
    std::vector<PemmoTask> out;
    if (!userID) return out;
    for (const PemmoTask& task : tasks) {
        const QString assignee = task.string(QStringLiteral("assignee")).value_or(QString());
        if (assignee == *userID) out.push_back(task);
        else if (assignee.isEmpty() && task.string(QStringLiteral("created_by")) == *userID) out.push_back(task);
    }
    return out;
}

std::vector<PemmoTask> TasksView::visibleTasks(std::vector<PemmoTask> scoped, TaskFilter filter, const QString& search,
                                               const QDateTime& now, const QTimeZone& zone) {
    const QString needle = search.trimmed();
    // Due texts repeat (a list holds a few dozen days): each is read once per call.
    QHash<QString, std::optional<qint64>> dueCache;
    const auto dueOf = [&](const PemmoTask& task) -> std::optional<qint64> {
        const std::optional<QString> text = task.string(QStringLiteral("due_date"));
        if (!text) return std::nullopt;
        auto it = dueCache.constFind(*text);
        if (it == dueCache.constEnd()) {
            const std::optional<QDateTime> due = parseDayDate(*text, zone);
            it = dueCache.insert(*text, due ? std::optional<qint64>(due->toMSecsSinceEpoch()) : std::nullopt);
        }
        return *it;
    };
    const QDate today = now.toTimeZone(zone).date();
    const qint64 todayStart = QDateTime(today, QTime(0, 0), zone).toMSecsSinceEpoch();
    const qint64 tomorrowStart = QDateTime(today.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch();

    std::vector<PemmoTask> kept;
    kept.reserve(scoped.size());
    for (PemmoTask& task : scoped) {
        const bool done = task.isDone();
        bool keep = false;
        switch (filter) {
        case TaskFilter::open: keep = !done; break;
        case TaskFilter::today:
            if (!done) {
                // Overdue (an earlier day) or due today: the due instant lies before tomorrow.
                const std::optional<qint64> due = dueOf(task);
                keep = due && *due < tomorrowStart;
            }
            break;
        case TaskFilter::done: keep = done; break;
        }
        if (keep && !needle.isEmpty()) {
            const QString haystack = task.title + u' ' + task.string(QStringLiteral("description")).value_or(QString()) +
                                     u' ' + task.sourceLabel();
            keep = haystack.contains(needle, Qt::CaseInsensitive);
        }
        if (keep) kept.push_back(std::move(task));
    }
    Q_UNUSED(todayStart);

    if (filter == TaskFilter::done) {
        std::vector<std::pair<QString, size_t>> keys;
        keys.reserve(kept.size());
        for (size_t i = 0; i < kept.size(); ++i) keys.emplace_back(kept[i].updatedAt().value_or(QString()), i);
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return kept[a.second].id > kept[b.second].id;
        });
        std::vector<PemmoTask> out;
        out.reserve(kept.size());
        for (const auto& key : keys) out.push_back(std::move(kept[key.second]));
        return out;
    }

    // Due instant and rank first; titles only decide within a run of equal ones, where their
    // collation keys are made once.
    struct Key {
        qint64 due;
        bool hasDue;
        int rank;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::optional<qint64> due = dueOf(kept[i]);
        keys.push_back(Key{due.value_or(0), due.has_value(), kept[i].priorityRank(), i});
    }
    const auto before = [](const Key& a, const Key& b) {
        if (a.hasDue != b.hasDue) return a.hasDue;
        if (a.hasDue && a.due != b.due) return a.due < b.due;
        return a.rank > b.rank;
    };
    std::sort(keys.begin(), keys.end(), before);
    QCollator collator{QLocale::system()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (size_t from = 0; from < keys.size();) {
        size_t to = from + 1;
        while (to < keys.size() && !before(keys[from], keys[to]) && !before(keys[to], keys[from])) ++to;
        if (to - from > 1) {
            std::vector<std::pair<QCollatorSortKey, Key>> run;
            run.reserve(to - from);
            for (size_t i = from; i < to; ++i) run.emplace_back(collator.sortKey(kept[keys[i].index].title), keys[i]);
            std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
            for (size_t i = from; i < to; ++i) keys[i] = run[i - from].second;
        }
        from = to;
    }
    std::vector<PemmoTask> out;
    out.reserve(kept.size());
    for (const Key& key : keys) out.push_back(std::move(kept[key.index]));
    return out;
}

QString TasksView::toastKey(const std::optional<QString>& notice, const std::optional<TaskService::Undo>& undo) {
    return notice.value_or(QString()) + u'|' + (undo ? undo->id : QString());
}

TasksView::Counts TasksView::headerCounts(const std::vector<PemmoTask>& scoped, const QDateTime& now, const QTimeZone& zone) {
    Counts counts;
    for (const PemmoTask& task : scoped) {
        if (task.isDone()) continue;
        ++counts.open;
        if (task.isOverdue(now, zone)) ++counts.overdue;
    }
    return counts;
}

QString TasksView::subtitle(bool hasLoaded, Counts counts) {
    if (!hasLoaded) return L10n::string(QStringLiteral("A little less on your mind."));
    return L10n::format(L10n::string(QStringLiteral("%lld open · %lld overdue")),
                        {taskviews::count(counts.open), taskviews::count(counts.overdue)});
}

TasksView::EmptyText TasksView::emptyState(TaskFilter filter, const QString& search) {
    const auto text = [](const char* title, const char* message, const char* symbol) {
        return EmptyText{QString::fromUtf8(symbol), L10n::string(QString::fromUtf8(title)), L10n::string(QString::fromUtf8(message))};
    };
    if (!search.isEmpty()) return text("No matching tasks", "Try another title or keyword.", "magnifyingglass");
    switch (filter) {
    case TaskFilter::done: return text("Your wins will live here", "Complete a task to see it here.", "checkmark.seal");
    case TaskFilter::today: return text("A clear day ahead", "No tasks due today or overdue.", "checkmark.seal");
    case TaskFilter::open: break;
    }
    return text("Room for what’s next", "Capture a task above and get it off your mind.", "checkmark.seal");
}

std::chrono::milliseconds TasksView::celebrationDelay(bool last, bool reduceMotion) {
    if (reduceMotion) return std::chrono::milliseconds(120);
    return std::chrono::milliseconds(last ? 600 : 200);
}

// ---- The lazy list -----------------------------------------------------------------------------

// The rows of the visible tasks, laid at fixed offsets; only those within the viewport and a
// margin around it exist. A row is kept for its task's id while it stays in range.
class TasksView::ListBody final : public QWidget {
public:
    explicit ListBody(TasksView* view) : QWidget(view), view_(view) {}

    void setTasks(const std::vector<PemmoTask>& tasks) {
        tasks_ = &tasks;
        relayout();
    }

    void relayout() {
        const int width = std::max(1, this->width());
        const ReadingDensity density = ViewEnvironment::of(this).readingDensity();
        if (width != measuredWidth_ || density != measuredDensity_) {
            heights_.clear();
            measuredWidth_ = width;
            measuredDensity_ = density;
        }
        offsets_.clear();
        offsets_.reserve(tasks_ ? tasks_->size() + 1 : 1);
        int y = 0;
        if (tasks_) {
            for (const PemmoTask& task : *tasks_) {
                offsets_.push_back(y);
                auto it = heights_.find(task.id);
                if (it == heights_.end() || it->first != task.title)
                    it = heights_.insert(task.id, {task.title, TaskRow::heightFor(task, width, density, this)});
                y += it->second + kSpacing;
            }
        }
        offsets_.push_back(y);
        const int total = tasks_ && !tasks_->empty() ? y - kSpacing : 0;
        setFixedHeight(total);
        place();
    }

    // Makes the rows in range and drops the others.
    void place() {
        const QScrollArea* scroll = view_->scroll_;
        int top = 0;
        int bottom = height();
        if (scroll && scroll->widget()) {
            const int offset = mapTo(scroll->widget(), QPoint(0, 0)).y();
            top = scroll->verticalScrollBar()->value() - offset - kRowMargin;
            bottom = scroll->verticalScrollBar()->value() + scroll->viewport()->height() - offset + kRowMargin;
        }
        QHash<QString, TaskRow*> kept;
        if (tasks_) {
            const auto first = std::upper_bound(offsets_.begin(), offsets_.end() - 1, top);
            size_t i = first == offsets_.begin() ? 0 : size_t(first - offsets_.begin() - 1);
            for (; i < tasks_->size() && offsets_[i] < bottom; ++i) {
                const PemmoTask& task = (*tasks_)[i];
                TaskRow* row = rows_.take(task.id);
                if (!row) row = view_->makeRow(task, this);
                else view_->updateRow(row, task);
                row->setGeometry(0, offsets_[i], width(), offsets_[i + 1] - offsets_[i] - kSpacing);
                row->show();
                kept.insert(task.id, row);
            }
        }
        for (TaskRow* row : std::as_const(rows_)) {
            row->hide();
            row->deleteLater();
        }
        rows_ = std::move(kept);
    }

    QList<TaskRow*> rows() const { return rows_.values(); }
    TaskRow* row(const QString& id) const { return rows_.value(id); }
    int offsetOf(size_t index) const { return index < offsets_.size() ? offsets_[index] : 0; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != width()) relayout();
    }

private:
    static constexpr int kSpacing = 8;
    TasksView* view_;
    const std::vector<PemmoTask>* tasks_ = nullptr;
    std::vector<int> offsets_;
    QHash<QString, std::pair<QString, int>> heights_;
    int measuredWidth_ = -1;
    ReadingDensity measuredDensity_ = ReadingDensity::Comfortable;
    QHash<QString, TaskRow*> rows_;
};

// ---- Construction ------------------------------------------------------------------------------

TasksView::TasksView(TaskService& service, PemmoUser user, std::optional<TaskMeetingContext> meeting, OpenTask onExpand,
                     OpenTask onOpenMeeting, APIClient* api, Clock& clock, QWidget* parent)
    : QWidget(parent), service_(&service), user_(std::move(user)), meeting_(std::move(meeting)),
      onExpand_(std::move(onExpand)), onOpenMeeting_(std::move(onOpenMeeting)), api_(api), clock_(clock) {
    setObjectName(QStringLiteral("TasksView"));
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    listPage_ = new QWidget(this);
    pages_->addWidget(listPage_);
    buildList();
    connect(&service, &TaskService::changed, this, &TasksView::scheduleSync);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this] {
        inktext::restyle(this);
        if (list_) list_->relayout();
        update();
    });
    wasLoading_ = service.isLoading();
    lastNotice_ = service.notice();
    sync();
}

TasksView::~TasksView() {
    if (toastTimer_) toastTimer_->cancel();
    if (appearance_) appearance_->cancel();
}

QDateTime TasksView::now() const {
    return clock_.now();
}

void TasksView::buildList() {
    auto* column = new QVBoxLayout(listPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    scroll_ = new QScrollArea(listPage_);
    // Tab goes to the controls inside (each scrolled into view as it takes the focus), not to the area.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(QStringLiteral("tasksScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 0, 14, 14);
    stack->setSpacing(0);

    composer_ = buildComposer();
    stack->addWidget(composer_);
    stack->addSpacing(12);
    filterBar_ = buildFilterBar();
    stack->addWidget(filterBar_);
    banners_ = new QVBoxLayout;
    banners_->setSpacing(8);
    banners_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(banners_);
    bodyTop_ = new QVBoxLayout;
    bodyTop_->setSpacing(8);
    bodyTop_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(bodyTop_);
    list_ = new ListBody(this);
    list_->setParent(content);
    stack->addWidget(list_);
    stack->addStretch(1);
    scroll_->setWidget(content);
    // The canvas shows through.
    clearBackground(*scroll_);
    column->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    scroll_->viewport()->installEventFilter(this);

    toast_ = new QWidget(listPage_);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->hide();
}

void TasksView::scheduleSync() {
    if (syncPending_) return;
    syncPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (syncPending_) sync();
    });
}

void TasksView::sync() {
    syncPending_ = false;
    if (!service_) return;
    const TaskService& service = *service_;
    // A refresh the user asked for ends with any load.
    if (wasLoading_ && !service.isLoading()) manualRefresh_ = false;
    wasLoading_ = service.isLoading();
    if (service.notice() != lastNotice_) {
        lastNotice_ = service.notice();
        if (lastNotice_ && !lastNotice_->isEmpty()) announce(*lastNotice_, false);
    }
    visible_ = visibleTasks(scopedTasks(service.tasks(), service.userID(), showAll_), filter_, search_, now());
    syncDetail();
    syncHeader();
    syncComposer();
    syncBanners();
    syncBody();
    syncToast();
    restartToastTimer();
}

void TasksView::syncDetail() {
    const TaskService& service = *service_;
    if (const auto& selected = service.selected()) {
        if (detail_ && detail_->task().id == selected->id) {
            detail_->setTask(*selected);
        } else {
            if (detail_) detail_->deleteLater();
            detail_ = new TaskDetailView(*service_, *selected, user_, onOpenMeeting_, onExpand_, api_, this);
            pages_->addWidget(detail_);
        }
        pages_->setCurrentWidget(detail_);
    } else {
        if (detail_) {
            pages_->removeWidget(detail_);
            detail_->hide();
            detail_->deleteLater();
            detail_ = nullptr;
        }
        pages_->setCurrentWidget(listPage_);
    }
}

QList<TaskRow*> TasksView::rows() const {
    return list_ ? list_->rows() : QList<TaskRow*>();
}

TaskRow* TasksView::row(const QString& id) const {
    return list_ ? list_->row(id) : nullptr;
}

TaskRow* TasksView::makeRow(const PemmoTask& task, QWidget* parent) {
    const QString id = task.id;
    auto* row = new TaskRow(
        task, false, false, false, [this, id] { if (const PemmoTask* t = visibleTask(id)) complete(*t); },
        [this, id] { if (const PemmoTask* t = visibleTask(id)) open(*t); },
        [this, id] { if (const PemmoTask* t = visibleTask(id)) openInPemmo(*t); }, parent);
    updateRow(row, task);
    return row;
}

void TasksView::updateRow(TaskRow* row, const PemmoTask& task) {
    const bool celebrating = celebrating_.contains(task.id);
    const bool busy = service_ && service_->updating().contains(task.id) && !celebrating;
    row->set(task, busy, celebrating, bursting_ == task.id);
}

const PemmoTask* TasksView::visibleTask(const QString& id) const {
    for (const PemmoTask& task : visible_) {
        if (task.id == id) return &task;
    }
    return nullptr;
}

void TasksView::layoutRows() {
    if (list_) list_->place();
}

void TasksView::scrollToIndex(int index) {
    if (!list_ || index < 0) return;
    if (QLayout* layout = scroll_->widget()->layout()) layout->activate();
    const int y = list_->mapTo(scroll_->widget(), QPoint(0, list_->offsetOf(size_t(index)))).y();
    scroll_->verticalScrollBar()->setValue(y);
    layoutRows();
}

bool TasksView::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        QTimer::singleShot(0, this, [this] { layoutRows(); });
        placeToast();
    }
    return QWidget::eventFilter(watched, event);
}

void TasksView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void TasksView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || !service_) return;
    // Each appearance reloads once; leaving cancels what has not started.
    if (appearance_) appearance_->cancel();
    appearance_ = CancellationToken();
    CancellationToken token = *appearance_;
    QPointer<TaskService> service = service_;
    QTimer::singleShot(0, this, [service, token] {
        if (service && !token.isCancelled()) spawn(service, service->refresh(), "task list appearance");
    });
}

// ---- Actions -----------------------------------------------------------------------------------

void TasksView::setFilter(TaskFilter filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    sync();
}

void TasksView::setSearch(const QString& search) {
    if (search_ == search) return;
    search_ = search;
    sync();
}

void TasksView::setShowAll(bool showAll) {
    if (showAll_ == showAll) return;
    showAll_ = showAll;
    sync();
}

void TasksView::clearSearch() {
    setSearch(QString());
}

namespace {

QCoro::Task<void> tasksCelebrate(QPointer<TaskService> service, QPointer<TasksView> view, PemmoTask task, Clock& clock,
                                 std::chrono::milliseconds delay, std::function<void()> finish) {
    try {
        co_await clock.sleep(delay);
    } catch (const Cancelled&) {
    }
    if (service) {
        QCoro::Task<bool> change = service->setStatus(task, QStringLiteral("done"));
        co_await std::move(change);
    }
    if (view) finish();
}

QCoro::Task<void> tasksIgnore(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

void TasksView::complete(const PemmoTask& task) {
    if (!service_) return;
    if (task.isDone()) {
        spawn(service_, tasksIgnore(service_->setStatus(task, QStringLiteral("todo"))), "task reopen");
        return;
    }
    if (celebrating_.contains(task.id)) return;
    const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
    int openLeft = 0;
    for (const PemmoTask& t : visible_) {
        if (t.status() != u"done" && !celebrating_.contains(t.id)) ++openLeft;
    }
    const bool last = filter_ != TaskFilter::done && search_.trimmed().isEmpty() && openLeft == 1 && !reduceMotion;
    celebrating_.insert(task.id);
    if (last) bursting_ = task.id;
    const QString id = task.id;
    QPointer<TasksView> self(this);
    spawn(service_,
          tasksCelebrate(service_, self, task, clock_, celebrationDelay(last, reduceMotion),
                         [self, id] {
                             if (!self) return;
                             self->celebrating_.remove(id);
                             if (self->bursting_ == id) self->bursting_.reset();
                             self->sync();
                         }),
          "task completion");
    sync();
}

void TasksView::open(const PemmoTask& task) {
    if (captureTitle_) captureTitle_->setFocused(false);
    if (service_) spawn(service_, service_->loadDetail(task.id, task), "task detail");
}

void TasksView::openInPemmo(const PemmoTask& task) {
    if (onExpand_) onExpand_(task.id);
    else if (service_) QDesktopServices::openUrl(service_->webURL(task.id));
}

namespace {

QCoro::Task<void> tasksManualRefresh(QPointer<TaskService> service, QPointer<TasksView> view, std::function<void()> done) {
    if (service) {
        QCoro::Task<void> refresh = service->refresh();
        co_await std::move(refresh);
    }
    if (view && service && !service->isLoading()) done();
}

} // namespace

void TasksView::refreshNow() {
    if (!service_) return;
    manualRefresh_ = true;
    QPointer<TasksView> self(this);
    spawn(service_, tasksManualRefresh(service_, self, [self] {
              if (!self) return;
              self->manualRefresh_ = false;
              self->sync();
          }),
          "task manual refresh");
    sync();
}

void TasksView::undoFromToast() {
    if (service_) spawn(service_, service_->undoLastChange(), "task undo");
}

void TasksView::restartToastTimer() {
    const QString key = toastKey(service_->notice(), service_->undo());
    if (toastKey_ == key) return;
    toastKey_ = key;
    if (toastTimer_) toastTimer_->cancel();
    toastTimer_.reset();
    if (!service_->notice()) return;
    toastTimer_ = CancellationToken();
    const auto lifetime = service_->undo() ? std::chrono::seconds(8) : std::chrono::seconds(4);
    QPointer<TaskService> service = service_;
    fireAfter(this, clock_, lifetime, *toastTimer_, [service] {
        if (service && !service->actionError() && service->notice()) service->clearMessages();
    }, "task toast lifetime");
}

} // namespace pemmo
