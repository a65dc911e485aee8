// The task screen's pieces: header, quick-add composer, filter bar with search, banners, the list
// body's top (list error, first-load placeholder, empty state, heading) and the toast.
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"
#include "tasks/views/TaskMessage.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TaskViewKit.h"
#include "tasks/views/TasksView.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoSegmented.h"
#include "ui/ReadingPreferences.h"
#include "ui/RollingNumber.h"
#include "ui/Skeleton.h"
#include "ui/SymbolIcon.h"
#include "ui/LiteralText.h"

namespace pemmo {

using taskviews::Ink;

namespace {

// The composer's card: the panel colour with a border in the workspace colour, stronger while the
// title field has the focus.
class TasksComposerCard final : public QWidget {
public:
    TasksComposerCard(std::function<bool()> focused, QWidget* parent) : QWidget(parent), focused_(std::move(focused)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Kit::withOpacity(Color::fromHex(ThemePalette::current().primaryHex), focused_() ? 0.65 : 0.22), 1));
        painter.setBrush(taskviews::panelColor(this));
        painter.drawRoundedRect(shape, 12, 12);
    }

private:
    std::function<bool()> focused_;
};

// The toast's plate: the panel colour with a close and a wide soft shadow.
class TasksToastPlate final : public QWidget {
public:
    explicit TasksToastPlate(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(14, 4, -14, -22);
        QPainterPath shape;
        shape.addRoundedRect(plate, 12, 12);
        Kit::paintShadow(painter, shape, Kit::withOpacity(Color::deepInk(), 0.14), 13, QPointF(0, 10));
        Kit::paintShadow(painter, shape, Kit::withOpacity(Color::deepInk(), 0.05), 1, QPointF(0, 1));
        painter.fillPath(shape, taskviews::panelColor(this));
    }
};

// The empty state: a symbol on a tinted disc, a title and a message.
class TasksEmptyState final : public QWidget {
public:
    TasksEmptyState(const TasksView::EmptyText& text, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 22, 0, 22);
        column->setSpacing(9);
        auto* disc = new QWidget(this);
        disc->setFixedSize(54, 54);
        auto* discLayout = new QHBoxLayout(disc);
        discLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new SymbolIcon(text.symbol, 27, FontWeight::Light, disc);
        icon->setForeground(Color::themeAccent());
        discLayout->addWidget(icon, 0, Qt::AlignCenter);
        disc_ = disc;
        column->addWidget(disc, 0, Qt::AlignHCenter);
        QLabel* title = taskviews::text(text.title, 14, FontWeight::Medium, Ink::primary, this);
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        QLabel* message = taskviews::text(text.message, 12, FontWeight::Regular, Ink::secondary, this);
        message->setAlignment(Qt::AlignHCenter);
        message->setWordWrap(true);
        column->addWidget(message);
        inktext::restyle(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Kit::withOpacity(Color::fromHex(ThemePalette::current().primaryHex), 0.1));
        painter.drawEllipse(QRectF(disc_->geometry()));
    }

private:
    QWidget* disc_;
};

// A plain button whose label is a symbol and a text that can change.
PemmoButton* tasksMenuButton(const QString& symbol, QLabel** label, std::function<void()> action, QWidget* parent) {
    QWidget* content = taskviews::symbolLabel(symbol, QString(), 12, FontWeight::Regular, Ink::secondary, nullptr);
    *label = content->findChild<QLabel*>(QStringLiteral("text"));
    auto* button = new PemmoButton(std::move(action), content, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void tasksClear(QLayout* layout) {
    inktext::clearLayout(layout);
}

} // namespace

// ---- Header ------------------------------------------------------------------------------------

QWidget* TasksView::buildHeader() {
    auto* header = new QWidget(listPage_);
    header->setObjectName(QStringLiteral("tasksHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 8, 8);
    row->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);

    auto* scopeContent = new QWidget;
    auto* scopeRow = new QHBoxLayout(scopeContent);
    scopeRow->setContentsMargins(0, 0, 0, 0);
    scopeRow->setSpacing(5);
    scopeLabel_ = taskviews::text(QString(), 17, FontWeight::Medium, Ink::primary, scopeContent);
    scopeLabel_->setObjectName(QStringLiteral("scope"));
    scopeRow->addWidget(scopeLabel_);
    auto* chevron = new SymbolIcon(QStringLiteral("chevron.down"), 9, FontWeight::Semibold, scopeContent);
    chevron->setForeground(Ink::secondary);
    scopeRow->addWidget(chevron);
    auto* scope = new PemmoButton([this] { showScopeMenu(); }, scopeContent, header);
    scope->setObjectName(QStringLiteral("scopePicker"));
    left->addWidget(scope, 0, Qt::AlignLeft);

    // Built with its first text: a roll from nothing would start on an empty line.
    const QString first = service_ ? subtitle(service_->hasLoaded(), headerCounts(scopedTasks(service_->tasks(), service_->userID(), showAll_), now()))
                                   : QString();
    subtitle_ = new RollingNumber(first, readingFont(this, 11, FontWeight::Regular), Color::ink().opacity(0.76), header);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    left->addWidget(subtitle_, 0, Qt::AlignLeft);
    row->addLayout(left);
    row->addStretch(1);
    spinner_ = new taskviews::Spinner(18, header);
    spinner_->hide();
    row->addWidget(spinner_);
    refresh_ = new IconButton(QStringLiteral("arrow.clockwise"), Color::labelSecondary(), std::nullopt, 28,
                              L10n::string(QStringLiteral("Refresh tasks")), [this] { refreshNow(); }, header);
    refresh_->setObjectName(QStringLiteral("refresh"));
    row->addWidget(refresh_);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return header;
}

void TasksView::showScopeMenu() {
    QMenu menu(this);
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("My tasks")))), &QAction::triggered, this, [this] { setShowAll(false); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("All accessible tasks")))), &QAction::triggered, this, [this] { setShowAll(true); });
    menu.exec(QCursor::pos());
}

void TasksView::syncHeader() {
    const TaskService& service = *service_;
    scopeLabel_->setText(L10n::string(showAll_ ? QStringLiteral("All tasks") : QStringLiteral("My tasks")));
    const Counts counts = headerCounts(scopedTasks(service.tasks(), service.userID(), showAll_), now());
    subtitle_->setText(subtitle(service.hasLoaded(), counts));
    subtitle_->updateGeometry();
    const bool spinning = service.isLoading() && manualRefresh_;
    spinner_->setVisible(spinning);
    refresh_->setEnabled(!service.isCreating() && service.updating().isEmpty() && !spinning);
    inktext::restyle(scopeLabel_);
}

QString TasksView::subtitleText() const {
    return subtitle_ ? subtitle_->text() : QString();
}

bool TasksView::showsSpinner() const {
    return spinner_ && !spinner_->isHidden();
}

// ---- Composer ----------------------------------------------------------------------------------

QWidget* TasksView::buildComposer() {
    auto* card = new TasksComposerCard([this] { return captureFocused(); }, nullptr);
    card->setObjectName(QStringLiteral("composer"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(6, 4, 4, 4);
    column->setSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* plus = new SymbolIcon(QStringLiteral("plus"), 14, FontWeight::Medium);
    plus->setForeground(Color::themeAccent());
    auto* plusHolder = new QWidget;
    plusHolder->setFixedSize(28, 28);
    (new QHBoxLayout(plusHolder))->addWidget(plus, 0, Qt::AlignCenter);
    plusHolder->layout()->setContentsMargins(0, 0, 0, 0);
    auto* newTask = new PemmoButton([this] { focusCapture(); }, plusHolder, card);
    newTask->setObjectName(QStringLiteral("newTask"));
    newTask->setToolTip(L10n::string(QStringLiteral("New task")) + QStringLiteral(" (Ctrl+N)"));
    KitAccessibility::setName(newTask, L10n::string(QStringLiteral("New task")));
    newTask->setFixedSize(28, 28);
    row->addWidget(newTask, 0, Qt::AlignVCenter);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { focusCapture(); });

    captureTitle_ = new ComposerField(L10n::string(QStringLiteral("Add a task…")), {1, 3}, 13, FontWeight::Regular,
                                      ComposerField::Chrome::bare, L10n::string(QStringLiteral("New task title")), card);
    captureTitle_->setObjectName(QStringLiteral("captureTitle"));
    captureTitle_->onSubmit = [this] { submitCapture(); };
    connect(captureTitle_, &ComposerField::textChanged, this, [this](const QString& text) {
        setDraft([&](TaskDraft& draft) { draft.title = text; });
    });
    connect(captureTitle_, &ComposerField::focusChanged, composer_ ? composer_ : card, [card] { card->update(); });
    row->addWidget(captureTitle_, 1);

    options_toggle_ = new IconButton(QStringLiteral("slider.horizontal.3"), Color::labelSecondary(), std::nullopt, 28,
                                     L10n::string(QStringLiteral("Due date, priority & notes")),
                                     [this] { toggleCaptureOptions(); }, card);
    options_toggle_->setObjectName(QStringLiteral("captureOptions"));
    row->addWidget(options_toggle_, 0, Qt::AlignVCenter);
    send_ = new IconButton(QStringLiteral("arrow.up"), AdaptiveColor(Qt::white, Color::fromHex(contrastingTextHex(ThemePalette::current().primaryHex))),
                           Color::accentInk(), 28, L10n::string(QStringLiteral("Add task (Return)")), [this] { submitCapture(); }, card);
    send_->setObjectName(QStringLiteral("send"));
    row->addWidget(send_, 0, Qt::AlignVCenter);
    sendSpinner_ = new taskviews::Spinner(36, card);
    sendSpinner_->hide();
    row->addWidget(sendSpinner_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // The options panel.
    options_ = new QWidget(card);
    options_->setObjectName(QStringLiteral("options"));
    optionsColumn_ = new QVBoxLayout(options_);
    optionsColumn_->setContentsMargins(0, 0, 0, 0);
    optionsColumn_->setSpacing(10);
    auto* divider = new QFrame(options_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.25); border: none;"));
    optionsColumn_->addWidget(divider);
    auto* menus = new QHBoxLayout;
    menus->setContentsMargins(6, 0, 6, 0);
    menus->setSpacing(8);
    dueMenu_ = tasksMenuButton(QStringLiteral("calendar"), &dueMenuLabel_, [this] { showDueMenu(); }, options_);
    dueMenu_->setObjectName(QStringLiteral("dueMenu"));
    menus->addWidget(dueMenu_);
    menus->addStretch(1);
    priorityMenu_ = tasksMenuButton(QStringLiteral("flag"), &priorityMenuLabel_, [this] { showPriorityMenu(); }, options_);
    priorityMenu_->setObjectName(QStringLiteral("priorityMenu"));
    menus->addWidget(priorityMenu_);
    optionsColumn_->addLayout(menus);

    datePickerRow_ = new QWidget(options_);
    auto* pickerRow = new QHBoxLayout(datePickerRow_);
    pickerRow->setContentsMargins(6, 0, 6, 0);
    pickerRow->setSpacing(8);
    datePickerLabel_ = taskviews::text(QString(), 12, FontWeight::Regular, Ink::secondary, datePickerRow_);
    pickerRow->addWidget(datePickerLabel_);
    datePicker_ = new QDateEdit(datePickerRow_);
    datePicker_->setObjectName(QStringLiteral("datePicker"));
    datePicker_->setCalendarPopup(true);
    datePicker_->setFont(readingFont(this, 12, FontWeight::Regular));
    pickerRow->addWidget(datePicker_);
    pickerRow->addStretch(1);
    connect(datePicker_, &QDateEdit::userDateChanged, this, [this](const QDate& date) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime base = now().toTimeZone(zone);
        setDraft([&](TaskDraft& draft) {
            if (draft.dueDate && draft.dueDate->toTimeZone(zone).date() == date) return;
            draft.dueDate = QDateTime(date, base.time(), zone).toUTC();
        });
    });
    optionsColumn_->addWidget(datePickerRow_);

    captureNotes_ = new ComposerField(L10n::string(QStringLiteral("Add a note or a little context…")), {2, 6}, 12,
                                      FontWeight::Regular, ComposerField::Chrome::bare, L10n::string(QStringLiteral("Task notes")),
                                      options_);
    captureNotes_->setObjectName(QStringLiteral("captureNotes"));
    captureNotes_->setContentsMargins(6, 0, 6, 0);
    captureNotes_->onSubmit = [this] { submitCapture(); };
    connect(captureNotes_, &ComposerField::textChanged, this, [this](const QString& text) {
        setDraft([&](TaskDraft& draft) { draft.notes = text; });
    });
    optionsColumn_->addWidget(captureNotes_);
    column->addWidget(options_);
    options_->hide();

    validation_ = taskviews::text(QString(), 12, FontWeight::Regular, Ink::warning, card);
    validation_->setObjectName(QStringLiteral("validation"));
    validation_->setWordWrap(true);
    validation_->hide();
    column->addWidget(validation_);
    inktext::restyle(card);
    return card;
}

bool TasksView::captureFocused() const {
    return captureTitle_ && captureTitle_->isFocused();
}

void TasksView::focusCapture() {
    if (captureTitle_) captureTitle_->setFocused(true);
    if (composer_) composer_->update();
}

void TasksView::setDraft(const std::function<void(TaskDraft&)>& change) {
    if (!service_) return;
    TaskDraft draft = service_->draft();
    change(draft);
    service_->setDraft(std::move(draft));
}

void TasksView::toggleCaptureOptions() {
    expandedCapture_ = !expandedCapture_;
    focusCapture();
    sync();
}

void TasksView::setDueInDays(int days) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime moment = now().toTimeZone(zone).addDays(days).toUTC();
    setDraft([&](TaskDraft& draft) { draft.dueDate = moment; });
}

void TasksView::setDueNone() {
    choosingDate_ = false;
    setDraft([](TaskDraft& draft) { draft.dueDate.reset(); });
    sync();
}

void TasksView::setDueToday() {
    const QDateTime moment = now();
    setDraft([&](TaskDraft& draft) { draft.dueDate = moment; });
}

void TasksView::chooseDueDate() {
    choosingDate_ = true;
    const QDateTime moment = now();
    setDraft([&](TaskDraft& draft) {
        if (!draft.dueDate) draft.dueDate = moment;
    });
    sync();
}

void TasksView::setPriority(const QString& priority) {
    setDraft([&](TaskDraft& draft) { draft.priority = priority; });
}

std::optional<TaskMeetingContext> TasksView::offeredMeeting() const {
    if (service_ && service_->draft().meeting) return service_->draft().meeting;
    return meeting_;
}

void TasksView::toggleMeetingLink(const TaskMeetingContext& meeting) {
    setDraft([&](TaskDraft& draft) {
        if (draft.meeting && draft.meeting->id == meeting.id && draft.meeting->title == meeting.title) draft.meeting.reset();
        else draft.meeting = meeting;
    });
}

void TasksView::showDueMenu() {
    QMenu menu(this);
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("No due date")))), &QAction::triggered, this, [this] { setDueNone(); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Today")))), &QAction::triggered, this, [this] { setDueToday(); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Tomorrow")))), &QAction::triggered, this, [this] { setDueInDays(1); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Next week")))), &QAction::triggered, this, [this] { setDueInDays(7); });
    connect(menu.addAction(literalText(L10n::string(QStringLiteral("Choose date…")))), &QAction::triggered, this, [this] { chooseDueDate(); });
    menu.exec(dueMenu_->mapToGlobal(QPoint(0, dueMenu_->height())));
}

void TasksView::showPriorityMenu() {
    QMenu menu(this);
    for (const QString& priority : {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}) {
        connect(menu.addAction(literalText(taskPriorityLabel(priority))), &QAction::triggered, this, [this, priority] { setPriority(priority); });
    }
    menu.exec(priorityMenu_->mapToGlobal(QPoint(0, priorityMenu_->height())));
}

namespace {

QCoro::Task<void> tasksSubmit(QPointer<TaskService> service, QPointer<TasksView> view, TaskDraft draft,
                              std::function<void()> saved) {
    if (!service) co_return;
    QCoro::Task<bool> create = service->create(std::move(draft));
    const bool ok = co_await std::move(create);
    if (ok && view && service) saved();
}

} // namespace

void TasksView::submitCapture() {
    if (!service_) return;
    const TaskDraft draft = service_->draft();
    if (draft.validationMessage() || service_->isCreating()) return;
    QPointer<TasksView> self(this);
    QPointer<TaskService> service = service_;
    spawn(service_, tasksSubmit(service_, self, draft, [self, service] {
              service->setDraft(TaskDraft());
              self->expandedCapture_ = false;
              self->choosingDate_ = false;
              self->filter_ = TaskFilter::open;
              self->search_.clear();
              self->focusCapture();
              self->sync();
          }),
          "task quick add");
}

void TasksView::rebuildMeetingLink() {
    const std::optional<TaskMeetingContext> offered = offeredMeeting();
    const std::optional<TaskMeetingContext>& linked = service_->draft().meeting;
    const bool isLinked = offered && linked && linked->id == offered->id && linked->title == offered->title;
    const QString shape = offered ? offered->id + u'\n' + offered->title + (isLinked ? u'1' : u'0') : QString();
    if (shape == meetingShape_ && (meetingLink_ != nullptr) == offered.has_value()) return;
    meetingShape_ = shape;
    if (meetingLink_) {
        meetingLink_->hide();
        meetingLink_->deleteLater();
        meetingLink_ = nullptr;
    }
    if (!offered) return;
    const Ink ink = isLinked ? Ink::accent : Ink::secondary;
    QWidget* content = taskviews::symbolLabel(isLinked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                              L10n::format(L10n::string(QStringLiteral("Link to %@")), {offered->title}), 12,
                                              FontWeight::Regular, ink, nullptr);
    content->setMinimumHeight(28);
    const TaskMeetingContext meeting = *offered;
    meetingLink_ = new PemmoButton([this, meeting] { toggleMeetingLink(meeting); }, content, options_);
    meetingLink_->setObjectName(QStringLiteral("meetingLink"));
    meetingLink_->setProperty("linked", isLinked);
    meetingLink_->setToolTip(L10n::string(QStringLiteral("Keep this task connected to the meeting in Pemmo")));
    meetingLink_->setContentsMargins(6, 0, 6, 0);
    optionsColumn_->addWidget(meetingLink_);
    inktext::restyle(meetingLink_);
}

void TasksView::syncComposer() {
    const TaskService& service = *service_;
    const TaskDraft& draft = service.draft();
    if (captureTitle_->text() != draft.title) captureTitle_->setText(draft.title);
    if (captureNotes_->text() != draft.notes) captureNotes_->setText(draft.notes);
    composer_->setEnabled(!service.isCreating());
    send_->setVisible(!service.isCreating());
    sendSpinner_->setVisible(service.isCreating());
    const std::optional<QString> validation = draft.validationMessage();
    send_->setEnabled(!validation);
    validation_->setVisible(!draft.title.isEmpty() && validation.has_value());
    validation_->setText(validation.value_or(QString()));

    options_->setVisible(expandedCapture_);
    options_toggle_->setSymbol(expandedCapture_ ? QStringLiteral("chevron.up") : QStringLiteral("slider.horizontal.3"));
    options_toggle_->setToolTip(L10n::string(expandedCapture_ ? QStringLiteral("Hide task options")
                                                              : QStringLiteral("Due date, priority & notes")));
    dueMenuLabel_->setText(draft.dueDate ? relativeDayLabel(*draft.dueDate, now()) : L10n::string(QStringLiteral("No due date")));
    priorityMenuLabel_->setText(taskPriorityShortLabel(draft.priority));
    const bool picker = choosingDate_ || draft.dueDate.has_value();
    datePickerRow_->setVisible(picker);
    datePickerLabel_->setText(L10n::string(draft.dueDate ? QStringLiteral("Due") : QStringLiteral("Pick a date")));
    const QDate shown = draft.dueDate.value_or(now()).toTimeZone(QTimeZone::systemTimeZone()).date();
    if (datePicker_->date() != shown) {
        const QSignalBlocker block(datePicker_);
        datePicker_->setDate(shown);
    }
    rebuildMeetingLink();
    filterBar_->setVisible(!expandedCapture_);
    composer_->update();
}

// ---- Filter bar and search ---------------------------------------------------------------------

QWidget* TasksView::buildFilterBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("filterBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(9);
    Binding<TaskFilter> binding{[this] { return filter_; }, [this](const TaskFilter& f) { setFilter(f); }};
    auto* segmented = new PemmoSegmented<TaskFilter>(
        {TaskFilter::open, TaskFilter::today, TaskFilter::done}, binding, false, {},
        [](const TaskFilter& option, bool selected) -> QWidget* {
            static const char* const titles[] = {"To do", "Today", "Done"};
            QLabel* label = taskviews::text(L10n::string(QString::fromUtf8(titles[int(option)])), 12,
                                            selected ? FontWeight::Semibold : FontWeight::Medium, Ink::primary, nullptr);
            label->setAlignment(Qt::AlignCenter);
            inktext::restyle(label);
            return label;
        },
        bar);
    segmented->setObjectName(QStringLiteral("filter"));
    segmented_ = segmented;
    column->addWidget(segmented);

    auto* search = new QWidget(bar);
    search->setMinimumHeight(28);
    auto* row = new QHBoxLayout(search);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    auto* glass = new SymbolIcon(QStringLiteral("magnifyingglass"), 12, FontWeight::Regular, search);
    glass->setForeground(Ink::secondary);
    row->addWidget(glass);
    searchField_ = new QLineEdit(search);
    searchField_->setObjectName(QStringLiteral("search"));
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(L10n::string(QStringLiteral("Find a task")));
    KitAccessibility::setName(searchField_, L10n::string(QStringLiteral("Find a task")));
    searchField_->setFont(readingFont(this, 12, FontWeight::Regular));
    searchField_->setStyleSheet(QStringLiteral("background: transparent;"));
    connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) { setSearch(text); });
    row->addWidget(searchField_, 1);
    auto* clear = new IconButton(QStringLiteral("xmark.circle.fill"), Color::labelSecondary(), std::nullopt, 28,
                                 L10n::string(QStringLiteral("Clear search")), [this] { clearSearch(); }, search);
    clear->setObjectName(QStringLiteral("clearSearch"));
    searchClear_ = clear;
    row->addWidget(clear);
    column->addWidget(search);
    return bar;
}

// ---- Banners and the list body -----------------------------------------------------------------

void TasksView::syncBanners() {
    const TaskService& service = *service_;
    static_cast<PemmoSegmentedBase*>(segmented_)->refresh();
    if (searchField_->text() != search_) searchField_->setText(search_);
    searchClear_->setVisible(!search_.isEmpty());

    const QString shape = service.actionError().value_or(QString()) + u'\n' + (service.isLoadingDetail() ? u'1' : u'0') +
                          u'\n' + service.detailError().value_or(QString());
    if (shape == bannerShape_) return;
    bannerShape_ = shape;
    tasksClear(banners_);
    detailSpinner_ = nullptr;
    QWidget* content = scroll_->widget();
    if (const auto& error = service.actionError()) {
        auto* message = new TaskMessage(*error, QStringLiteral("exclamationmark.circle"), true, std::nullopt, {}, content);
        message->setObjectName(QStringLiteral("actionError"));
        banners_->addWidget(message);
        banners_->addSpacing(0);
    }
    if (service.isLoadingDetail()) {
        detailSpinner_ = new taskviews::Spinner(24, content);
        banners_->addWidget(detailSpinner_, 0, Qt::AlignHCenter);
    }
    if (const auto& error = service.detailError()) {
        QPointer<TaskService> svc = service_;
        auto* message = new TaskMessage(*error, QStringLiteral("exclamationmark.circle"), true,
                                        L10n::string(QStringLiteral("Dismiss")), [svc] { if (svc) svc->clearSelection(); }, content);
        message->setObjectName(QStringLiteral("detailError"));
        banners_->addWidget(message);
    }
    if (banners_->count() > 0) banners_->addSpacing(8);
}

QList<TaskMessage*> TasksView::banners() const {
    QList<TaskMessage*> out;
    for (QLayout* layout : {static_cast<QLayout*>(banners_), static_cast<QLayout*>(bodyTop_)}) {
        for (int i = 0; i < layout->count(); ++i) {
            if (auto* message = qobject_cast<TaskMessage*>(layout->itemAt(i)->widget())) out.append(message);
        }
    }
    return out;
}

void TasksView::syncBody() {
    const TaskService& service = *service_;
    enum class Mode { skeleton, empty, rows };
    Mode mode = Mode::rows;
    if (service.isLoading() && !service.hasLoaded()) mode = Mode::skeleton;
    else if (visible_.empty() && !service.listError()) mode = Mode::empty;
    const EmptyText empty = emptyState(filter_, search_);
    const QString shape = service.listError().value_or(QString()) + u'\n' + QString::number(int(mode)) + u'\n' +
                          (mode == Mode::empty ? empty.title : QString()) + u'\n' +
                          (mode == Mode::rows && filter_ == TaskFilter::today ? u'1' : u'0');
    if (shape != bodyShape_) {
        bodyShape_ = shape;
        tasksClear(bodyTop_);
        QWidget* content = scroll_->widget();
        if (const auto& error = service.listError()) {
            auto* message = new TaskMessage(*error, QStringLiteral("wifi.exclamationmark"), true, std::nullopt,
                                            [this] { refreshNow(); }, content);
            message->setObjectName(QStringLiteral("listError"));
            bodyTop_->addWidget(message);
        }
        if (mode == Mode::skeleton) {
            auto* skeleton = new SkeletonRows(4, L10n::string(QStringLiteral("Getting your tasks…")), content);
            skeleton->setObjectName(QStringLiteral("skeleton"));
            bodyTop_->addWidget(skeleton);
        } else if (mode == Mode::empty) {
            bodyTop_->addWidget(new TasksEmptyState(empty, content));
        } else if (filter_ == TaskFilter::today) {
            QLabel* heading = taskviews::text(L10n::string(QStringLiteral("Due today & overdue")), 11, FontWeight::Medium,
                                              Ink::secondary, content);
            heading->setObjectName(QStringLiteral("todayHeading"));
            inktext::restyle(heading);
            bodyTop_->addWidget(heading);
        }
        if (bodyTop_->count() > 0) bodyTop_->addSpacing(8);
    }
    static const std::vector<PemmoTask> none;
    list_->setTasks(mode == Mode::rows ? visible_ : none);
    list_->setVisible(mode == Mode::rows);
}

QString TasksView::emptyTitle() const {
    for (int i = 0; i < bodyTop_->count(); ++i) {
        if (QWidget* widget = bodyTop_->itemAt(i)->widget()) {
            if (auto* title = widget->findChild<QLabel*>(QStringLiteral("emptyTitle"))) return title->text();
        }
    }
    return QString();
}

bool TasksView::showsSkeleton() const {
    return scroll_->widget()->findChild<SkeletonRows*>(QStringLiteral("skeleton")) != nullptr;
}

bool TasksView::showsTodayHeading() const {
    return scroll_->widget()->findChild<QLabel*>(QStringLiteral("todayHeading")) != nullptr;
}

// ---- Toast -------------------------------------------------------------------------------------

void TasksView::syncToast() {
    const TaskService& service = *service_;
    const bool shown = service.notice() && !service.actionError();
    const QString shape = shown ? *service.notice() + u'\n' + (service.undo() ? service.undo()->id : QString()) : QString();
    if (shape != toastShape_) {
        toastShape_ = shape;
        rebuildToast();
    }
    toast_->setVisible(shown);
    if (shown) {
        placeToast();
        toast_->raise();
    }
}

void TasksView::rebuildToast() {
    delete toast_;
    toastUndo_ = nullptr;
    toast_ = new TasksToastPlate(listPage_);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->hide();
    if (!service_ || !service_->notice()) return;
    auto* row = new QHBoxLayout(toast_);
    row->setContentsMargins(14 + 12, 4, 14 + 4, 22);
    row->setSpacing(8);
    auto* icon = new SymbolIcon(QStringLiteral("checkmark.circle.fill"), 13, FontWeight::Regular, toast_);
    icon->setForeground(Color::themeAccent());
    row->addWidget(icon);
    QLabel* text = taskviews::text(*service_->notice(), 12, FontWeight::Regular, Ink::primary, toast_);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    if (service_->undo()) {
        toastUndo_ = taskviews::textButton(QStringLiteral("Undo"), 12, FontWeight::Medium, Ink::accent, [this] { undoFromToast(); }, toast_);
        toastUndo_->setObjectName(QStringLiteral("undo"));
        row->addWidget(toastUndo_);
    }
    QPointer<TaskService> service = service_;
    auto* dismiss = new IconButton(QStringLiteral("xmark"), Color::labelSecondary(), std::nullopt, 28,
                                   L10n::string(QStringLiteral("Dismiss notification")), [service] {
                                       if (service) service->clearMessages();
                                   }, toast_);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    row->addWidget(dismiss);
    inktext::restyle(toast_);
}

void TasksView::placeToast() {
    if (!toast_ || !scroll_) return;
    const QRect area = scroll_->geometry();
    const int height = std::max(toast_->sizeHint().height(), 62);
    toast_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

} // namespace pemmo
