#include "tasks/views/TaskDetailView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "tasks/TaskService.h"
#include "tasks/model/DayDate.h"
#include "tasks/model/TaskLabels.h"
#include "tasks/views/TaskMessage.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TaskViewKit.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/ClearScrollArea.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoConfirm.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using taskviews::Ink;

namespace {

// A rounded card filled with a colour at a low opacity.
class TaskDetailCard final : public QWidget {
public:
    TaskDetailCard(std::function<QColor(const QWidget*)> fill, QWidget* parent) : QWidget(parent), fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_(this));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    std::function<QColor(const QWidget*)> fill_;
};

QColor detailFaintFill(const QWidget* widget) {
    return Kit::withOpacity(Color::textPrimary().resolve(widget), 0.035);
}

// A chip: a symbol and a label on a capsule tinted with their colour.
class TaskDetailChip final : public QWidget {
public:
    TaskDetailChip(const QString& symbol, const QString& text, Ink ink, QWidget* parent) : QWidget(parent), ink_(ink) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->addWidget(taskviews::symbolLabel(symbol, text, 11, FontWeight::Medium, ink, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Kit::withOpacity(inktext::inkColor(ink_, this), 0.08));
        painter.drawPath(Kit::capsule(QRectF(rect())));
    }

private:
    Ink ink_;
};

QLabel* detailHeading(const QString& key, QWidget* parent) {
    return taskviews::text(L10n::string(key), 11, FontWeight::Medium, Ink::secondary, parent);
}

QVBoxLayout* detailSection(QVBoxLayout* body, const QString& name, int spacing, QWidget** section) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    body->addWidget(widget);
    *section = widget;
    return column;
}

QCoro::Task<void> detailIgnore(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

TaskDetailView::TaskDetailView(TaskService& service, PemmoTask task, PemmoUser user, OpenID onOpenMeeting, OpenID onExpand,
                               APIClient* api, QWidget* parent)
    : QWidget(parent), service_(&service), task_(std::move(task)), user_(std::move(user)),
      onOpenMeeting_(std::move(onOpenMeeting)), onExpand_(std::move(onExpand)), api_(api), hasAPI_(api != nullptr) {
    setObjectName(QStringLiteral("TaskDetailView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    bar_ = new TaskDetailCard([](const QWidget* w) { return Kit::withOpacity(Color::textPrimary().resolve(w), 0.025); }, this);
    bar_->setObjectName(QStringLiteral("actionBar"));
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(14, 10, 14, 10);
    column->addWidget(bar_);

    connect(&service, &TaskService::changed, this, &TaskDetailView::scheduleSync);
    sync();
}

TaskDetailView::~TaskDetailView() = default;

void TaskDetailView::scheduleSync() {
    if (syncPending_) return;
    syncPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (syncPending_) sync();
    });
}

void TaskDetailView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        readShape_.clear();
        scheduleSync();
    }
}

void TaskDetailView::setTask(const PemmoTask& task) {
    if (task.id != task_.id) {
        checklistError_.reset();
        pendingChecks_.clear();
        task_ = task;
        if (service_) service_->setEditingTask(std::nullopt);
    } else {
        task_ = task;
    }
    scheduleSync();
}

bool TaskDetailView::isEditing() const {
    return service_ && service_->editingTask().has_value();
}

bool TaskDetailView::saving() const {
    return service_ && service_->updating().contains(task_.id);
}

void TaskDetailView::sync() {
    syncPending_ = false;
    if (!service_) return;
    if (isEditing()) {
        if (!form_) {
            readShape_.clear();
            buildEditForm();
        }
        syncEditForm();
    } else {
        if (form_) {
            form_ = nullptr;
            editTitle_ = editNotes_ = nullptr;
            validation_ = nullptr;
            editError_ = nullptr;
            changedNotice_ = nullptr;
        }
        rebuildRead();
    }
    syncHeader();
    syncBar();
}

// ---- Header ------------------------------------------------------------------------------------

QWidget* TaskDetailView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 2, 8, 2);
    row->setSpacing(0);
    QWidget* backContent = taskviews::symbolLabel(QStringLiteral("chevron.left"), L10n::string(QStringLiteral("Tasks")), 12,
                                                  FontWeight::Medium, Ink::accent, nullptr);
    back_ = new PemmoButton([this] { goBack(); }, backContent, header);
    back_->setObjectName(QStringLiteral("back"));
    back_->setToolTip(L10n::string(QStringLiteral("Back to tasks")));
    row->addWidget(back_);
    row->addStretch(1);
    edit_ = taskviews::softButton(L10n::string(QStringLiteral("Edit")), [this] { beginEditing(); }, header);
    edit_->setObjectName(QStringLiteral("edit"));
    row->addWidget(edit_);
    row->addSpacing(4);
    headerSpinner_ = new taskviews::Spinner(18, header);
    row->addWidget(headerSpinner_);
    row->addSpacing(6);
    if (onExpand_) {
        expand_ = new IconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), Color::labelSecondary(), std::nullopt, 28,
                                 L10n::string(QStringLiteral("Expand task")), [this] { if (onExpand_) onExpand_(task_.id); }, header);
        expand_->setObjectName(QStringLiteral("expand"));
        row->addWidget(expand_);
    }
    refresh_ = new IconButton(QStringLiteral("arrow.clockwise"), Color::labelSecondary(), std::nullopt, 28,
                              L10n::string(QStringLiteral("Refresh task details")), [this] { reload(); }, header);
    refresh_->setObjectName(QStringLiteral("refresh"));
    row->addWidget(refresh_);
    inktext::restyle(header);
    return header;
}

void TaskDetailView::syncHeader() {
    const bool blocked = saving() || service_->isLoadingDetail();
    edit_->setVisible(!isEditing() && editable());
    edit_->setEnabled(!blocked);
    headerSpinner_->setVisible(service_->isLoadingDetail());
    refresh_->setEnabled(!blocked);
}

// ---- Bottom bar --------------------------------------------------------------------------------

void TaskDetailView::syncBar() {
    const bool editing = isEditing();
    const bool busy = saving();
    const QString shape = QStringLiteral("%1%2").arg(editing).arg(bool(secondary_));
    if (!secondary_ || secondary_->property("editing").toBool() != editing) {
        inktext::clearLayout(bar_->layout());
        secondary_ = nullptr;
        primary_ = nullptr;
        auto* row = static_cast<QHBoxLayout*>(bar_->layout());
        if (editing) {
            secondary_ = taskviews::softButton(L10n::string(QStringLiteral("Cancel")), [this] { cancelEdit(); }, bar_);
            primary_ = new AccentButton(QString(), QStringLiteral("checkmark"), false, true, false, false, [this] { saveEdit(); }, bar_);
        } else {
            QWidget* content = taskviews::symbolLabel(QStringLiteral("arrow.up.right"), L10n::string(QStringLiteral("Open in Pemmo")),
                                                      12, FontWeight::Medium, Ink::primary, nullptr);
            secondary_ = new PemmoButton([this] { openInPemmo(); }, content, bar_);
            secondary_->setButtonStyle(inktext::compactSoftStyle());
            primary_ = new AccentButton(QString(), QStringLiteral("checkmark"), false, true, false, false, [this] { toggleStatus(); }, bar_);
        }
        secondary_->setObjectName(QStringLiteral("secondary"));
        secondary_->setProperty("editing", editing);
        primary_->setObjectName(QStringLiteral("primary"));
        row->addWidget(secondary_);
        row->addStretch(1);
        row->addWidget(primary_);
        inktext::restyle(bar_);
    }
    Q_UNUSED(shape);
    const QString savingText = L10n::string(QStringLiteral("Saving…"));
    if (editing) {
        secondary_->setEnabled(!busy);
        primary_->setTitle(busy ? savingText : L10n::string(QStringLiteral("Save changes")));
        const bool valid = !service_->editDraft().validationMessage();
        primary_->setEnabled(!busy && valid && hasUnsavedChanges(service_->editingTask(), service_->editDraft()));
    } else {
        const bool done = task_.isDone();
        primary_->setTitle(busy ? savingText : L10n::string(done ? QStringLiteral("Reopen task") : QStringLiteral("Complete")));
        primary_->setToolTip(L10n::string(editable() ? QStringLiteral("Sync this change to Pemmo") : QStringLiteral("This task is read-only")));
        primary_->setEnabled(!busy && editable() && !service_->isLoadingDetail());
    }
}

// ---- Read body ---------------------------------------------------------------------------------

void TaskDetailView::rebuildRead() {
    const TaskService& service = *service_;
    // What the body depends on; an unchanged shape keeps the widgets (and the reader's scroll).
    QStringList parts{writeJSON(task_.raw), service.actionError().value_or(QString()), service.notice().value_or(QString()),
                      service.detailError().value_or(QString()), saving() ? QStringLiteral("1") : QStringLiteral("0"),
                      service.isLoadingDetail() ? QStringLiteral("1") : QStringLiteral("0"), checklistError_.value_or(QString())};
    for (auto it = pendingChecks_.cbegin(); it != pendingChecks_.cend(); ++it) parts << it.key() + (it.value() ? u"+" : u"-");
    if (task_.raw["depends_on"].isArray()) {
        for (const PemmoTask& t : service.tasks()) parts << t.id + t.title + t.status();
    }
    const QString shape = parts.join(u'\x1f');
    if (shape == readShape_ && body_) return;
    readShape_ = shape;
    const int scrollValue = body_ ? scroll_->verticalScrollBar()->value() : 0;

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("readBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(16);
    QWidget* section = nullptr;

    // 1. Title block.
    {
        QVBoxLayout* block = detailSection(column, QStringLiteral("titleBlock"), 8, &section);
        QLabel* kicker = taskviews::text(task_.sourceLabel().toUpper(), 10, FontWeight::Semibold, Ink::accent, section);
        kicker->setObjectName(QStringLiteral("kicker"));
        kicker->setWordWrap(true);
        block->addWidget(kicker);
        QLabel* title = taskviews::text(task_.title, 20, FontWeight::Medium, Ink::primary, section);
        title->setObjectName(QStringLiteral("title"));
        title->setWordWrap(true);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        block->addWidget(title);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        const bool done = task_.isDone();
        auto* status = new TaskDetailChip(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dotted"),
                                          taskStatusLabel(task_.status()), Ink::secondary, section);
        status->setObjectName(QStringLiteral("statusChip"));
        chips->addWidget(status);
        auto* priority = new TaskDetailChip(QStringLiteral("flag"), taskPriorityLabel(task_.priority()),
                                            task_.string(QStringLiteral("priority")) == u"high" ? Ink::warning : Ink::secondary, section);
        priority->setObjectName(QStringLiteral("priorityChip"));
        chips->addWidget(priority);
        chips->addStretch(1);
        block->addLayout(chips);
    }
    // 2. Message slot.
    if (const auto& error = service.actionError()) {
        auto* message = new TaskMessage(*error, QStringLiteral("exclamationmark.circle"), true, std::nullopt, {}, body_);
        message->setObjectName(QStringLiteral("actionError"));
        column->addWidget(message);
    } else if (const auto& notice = service.notice()) {
        QWidget* line = taskviews::symbolLabel(QStringLiteral("checkmark.circle.fill"), *notice, 12, FontWeight::Regular, Ink::accent, body_);
        line->setObjectName(QStringLiteral("notice"));
        column->addWidget(line);
    }
    // 3. Load failure.
    if (const auto& error = service.detailError()) {
        auto* message = new TaskMessage(*error, QStringLiteral("wifi.exclamationmark"), true, std::nullopt, [this] { reload(); }, body_);
        message->setObjectName(QStringLiteral("detailError"));
        column->addWidget(message);
    }
    // 4. People.
    column->addWidget(peopleCard(body_));
    // 5. Reschedule.
    if (editable() && !task_.isDone()) {
        auto* widget = new QWidget(body_);
        widget->setObjectName(QStringLiteral("reschedule"));
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(taskviews::text(L10n::string(QStringLiteral("Reschedule")), 12, FontWeight::Regular, Ink::secondary, widget));
        PemmoButton* today = taskviews::softButton(L10n::string(QStringLiteral("Today")), [this] { reschedule(0); }, widget);
        today->setObjectName(QStringLiteral("rescheduleToday"));
        row->addWidget(today);
        PemmoButton* tomorrow = taskviews::softButton(L10n::string(QStringLiteral("Tomorrow")), [this] { reschedule(1); }, widget);
        tomorrow->setObjectName(QStringLiteral("rescheduleTomorrow"));
        row->addWidget(tomorrow);
        row->addStretch(1);
        widget->setEnabled(!saving() && !service.isLoadingDetail());
        column->addWidget(widget);
    }
    // 6. Notes.
    {
        QVBoxLayout* notes = detailSection(column, QStringLiteral("notesSection"), 7, &section);
        notes->addWidget(detailHeading(QStringLiteral("Notes"), section));
        const std::optional<QString> description = task_.string(QStringLiteral("description"));
        const bool has = description && !description->isEmpty();
        QLabel* text = taskviews::text(has ? *description : L10n::string(QStringLiteral("No notes added yet.")), 13,
                                       FontWeight::Regular, has ? Ink::primary : Ink::secondary, section);
        text->setObjectName(QStringLiteral("notes"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notes->addWidget(text);
    }
    // 7. Linked meeting.
    if (const std::optional<QString> event = task_.eventID()) {
        auto* card = new TaskDetailCard([](const QWidget*) {
            return Kit::withOpacity(Color::fromHex(ThemePalette::current().primaryHex), 0.11);
        }, nullptr);
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* icon = new SymbolIcon(QStringLiteral("calendar"), 14, FontWeight::Regular, card);
        icon->setForeground(Color::themeAccent());
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(taskviews::text(L10n::string(QStringLiteral("Linked meeting")), 11, FontWeight::Regular, Ink::secondary, card));
        QLabel* title = taskviews::text(task_.meetingTitle().value_or(L10n::string(QStringLiteral("Open meeting in Pemmo"))), 12,
                                        FontWeight::Medium, Ink::primary, card);
        title->setObjectName(QStringLiteral("meetingTitle"));
        title->setWordWrap(true);
        texts->addWidget(title);
        row->addLayout(texts, 1);
        auto* arrow = new SymbolIcon(QStringLiteral("arrow.up.right"), 10, FontWeight::Regular, card);
        arrow->setForeground(Ink::secondary);
        row->addWidget(arrow);
        inktext::restyle(card);
        const QString id = *event;
        auto* button = new PemmoButton([this, id] { if (onOpenMeeting_) onOpenMeeting_(id); }, card, body_);
        button->setObjectName(QStringLiteral("meeting"));
        column->addWidget(button);
    }
    // 8. Checklist.
    if (const JSONValue::Array* items = task_.raw["subtasks"].asArray(); items && !items->empty())
        column->addWidget(checklistSection(hasAPI_ && editable(), body_));
    // 9. Dependencies.
    if (const JSONValue::Array* deps = task_.raw["depends_on"].asArray(); deps && !deps->empty()) {
        QVBoxLayout* list = detailSection(column, QStringLiteral("dependencies"), 8, &section);
        list->addWidget(detailHeading(QStringLiteral("Dependencies"), section));
        for (const JSONValue& dep : *deps) {
            const std::optional<QString> id = dep.stringValue();
            if (!id) continue;
            const auto it = std::find_if(service.tasks().begin(), service.tasks().end(), [&](const PemmoTask& t) { return t.id == *id; });
            if (it != service.tasks().end()) {
                const PemmoTask dependency = *it;
                QWidget* content = taskviews::symbolLabel(dependency.isDone() ? QStringLiteral("checkmark.circle") : QStringLiteral("hourglass"),
                                                          dependency.title, 12, FontWeight::Regular, Ink::primary, nullptr);
                if (auto* label = content->findChild<QLabel*>(QStringLiteral("text"))) label->setWordWrap(true);
                auto* button = new PemmoButton([this, dependency] { openDependency(dependency); }, content, section);
                button->setObjectName(QStringLiteral("dependency"));
                list->addWidget(button);
            } else {
                QLabel* text = taskviews::text(L10n::string(QStringLiteral("A linked task · view in Pemmo")), 11, FontWeight::Regular,
                                               Ink::secondary, section);
                text->setObjectName(QStringLiteral("unknownDependency"));
                list->addWidget(text);
            }
        }
    }
    // 10. Tags.
    if (const QStringList tags = task_.tags(); !tags.isEmpty()) {
        QVBoxLayout* list = detailSection(column, QStringLiteral("tags"), 7, &section);
        list->addWidget(detailHeading(QStringLiteral("Tags"), section));
        QLabel* text = taskviews::text(tags.join(QStringLiteral(" · ")), 12, FontWeight::Regular, Ink::secondary, section);
        text->setObjectName(QStringLiteral("tagsText"));
        text->setWordWrap(true);
        list->addWidget(text);
    }
    // 11. Comments.
    if (const JSONValue::Array* comments = task_.raw["comments"].asArray(); comments && !comments->empty()) {
        QVBoxLayout* list = detailSection(column, QStringLiteral("comments"), 10, &section);
        list->addWidget(detailHeading(QStringLiteral("Comments"), section));
        for (const JSONValue& comment : sortedComments(task_.raw["comments"])) {
            auto* card = new TaskDetailCard(detailFaintFill, section);
            card->setObjectName(QStringLiteral("comment"));
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(10, 10, 10, 10);
            cardColumn->setSpacing(5);
            auto* first = new QHBoxLayout;
            QLabel* author = taskviews::text(commentAuthor(comment, user_.userId), 11, FontWeight::Medium, Ink::secondary, card);
            author->setObjectName(QStringLiteral("author"));
            first->addWidget(author);
            first->addStretch(1);
            if (const std::optional<QDateTime> created = parseISODate(comment["created_at"].stringValue())) {
                QLabel* date = taskviews::text(relativeDayLabel(*created, TaskRow::now()), 11, FontWeight::Medium, Ink::secondary, card);
                date->setObjectName(QStringLiteral("date"));
                first->addWidget(date);
            }
            cardColumn->addLayout(first);
            QLabel* content = taskviews::text(comment["content"].stringValue().value_or(QString()), 12, FontWeight::Regular, Ink::primary, card);
            content->setObjectName(QStringLiteral("content"));
            content->setWordWrap(true);
            content->setTextInteractionFlags(Qt::TextSelectableByMouse);
            cardColumn->addWidget(content);
            list->addWidget(card);
        }
    }
    // 12. Attachments.
    if (const JSONValue::Array* files = task_.raw["attachments"].asArray(); files && !files->empty()) {
        QWidget* line = taskviews::symbolLabel(QStringLiteral("paperclip"), attachmentsText(qsizetype(files->size())), 11,
                                               FontWeight::Regular, Ink::secondary, body_);
        line->setObjectName(QStringLiteral("attachments"));
        column->addWidget(line);
    }
    column->addStretch(1);
    inktext::restyle(body_);
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(body_);
    clearBackground(*scroll_);
    if (old) old->deleteLater();
    QTimer::singleShot(0, this, [this, scrollValue] { if (!isEditing()) scroll_->verticalScrollBar()->setValue(scrollValue); });
}

QWidget* TaskDetailView::peopleCard(QWidget* parent) {
    auto* card = new TaskDetailCard(detailFaintFill, parent);
    card->setObjectName(QStringLiteral("people"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* assignee = new QHBoxLayout;
    assignee->setSpacing(6);
    assignee->addWidget(taskviews::symbolLabel(QStringLiteral("person"), L10n::string(QStringLiteral("Assigned to")), 12,
                                               FontWeight::Regular, Ink::secondary, card));
    assignee->addStretch(1);
    const QString name = assigneeName(task_, user_);
    // The picture comes from service data: only the kit's avatar fetches it (https or loopback).
    assignee->addWidget(new Avatar(name, assigneePicture(task_, user_), 20, card));
    QLabel* who = taskviews::text(isAssignedToMe(task_, user_) ? L10n::string(QStringLiteral("You")) : name, 12,
                                  FontWeight::Regular, Ink::primary, card);
    who->setObjectName(QStringLiteral("assignee"));
    assignee->addWidget(who);
    column->addLayout(assignee);

    auto* due = new QHBoxLayout;
    due->setSpacing(6);
    due->addWidget(taskviews::symbolLabel(QStringLiteral("calendar"), L10n::string(QStringLiteral("Due date")), 12,
                                          FontWeight::Regular, Ink::secondary, card));
    due->addStretch(1);
    const QDateTime now = TaskRow::now();
    const bool overdue = task_.isOverdue(now);
    const std::optional<QDateTime> day = task_.dueDate();
    QLabel* dueText = taskviews::text(day ? relativeDayLabel(*day, now) : L10n::string(QStringLiteral("No due date")), 12,
                                      FontWeight::Regular, overdue ? Ink::warning : Ink::primary, card);
    dueText->setObjectName(QStringLiteral("dueText"));
    due->addWidget(dueText);
    if (overdue) {
        QLabel* badge = taskviews::text(L10n::string(QStringLiteral("Overdue")), 12, FontWeight::Regular, Ink::warning, card);
        badge->setObjectName(QStringLiteral("overdue"));
        due->addWidget(badge);
    }
    column->addLayout(due);
    return card;
}

QString TaskDetailView::bodyText(const QString& name) const {
    QWidget* root = scroll_ ? scroll_->widget() : nullptr;
    if (!root) return QString();
    if (auto* label = root->findChild<QLabel*>(name)) return label->text();
    if (auto* widget = root->findChild<QWidget*>(name)) {
        if (auto* label = widget->findChild<QLabel*>(QStringLiteral("text"))) return label->text();
    }
    return QString();
}

bool TaskDetailView::hasSection(const QString& name) const {
    QWidget* root = scroll_ ? scroll_->widget() : nullptr;
    return root && root->findChild<QWidget*>(name) != nullptr;
}

// ---- Checklist ---------------------------------------------------------------------------------

QWidget* TaskDetailView::checklistSection(bool canToggle, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("checklist"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    const JSONValue& subtasks = task_.raw["subtasks"];
    const ChecklistCount count = checklistCount(subtasks, pendingChecks_);
    auto* header = new QHBoxLayout;
    QLabel* counter = taskviews::text(L10n::format(L10n::string(QStringLiteral("Checklist · %lld/%lld")),
                                                   {taskviews::count(count.done), taskviews::count(count.total)}),
                                      11, FontWeight::Medium, Ink::secondary, section);
    counter->setObjectName(QStringLiteral("checklistCounter"));
    header->addWidget(counter);
    header->addStretch(1);
    PemmoButton* manage = taskviews::textButton(L10n::string(QStringLiteral("Manage in Pemmo")), 12, FontWeight::Medium, Ink::accent,
                                                [this] { openInPemmo(); }, section);
    manage->setObjectName(QStringLiteral("manage"));
    header->addWidget(manage);
    column->addLayout(header);

    auto* items = new QVBoxLayout;
    items->setSpacing(canToggle ? 0 : 8);
    for (const JSONValue& item : *subtasks.asArray()) {
        const std::optional<QString> id = item.isObject() ? subtaskID(item) : std::nullopt;
        const bool done = id && pendingChecks_.contains(*id) ? pendingChecks_.value(*id) : isSubtaskDone(item);
        const QString title = item.isObject() ? item["title"].stringValue().value_or(L10n::string(QStringLiteral("Untitled item")))
                                              : L10n::string(QStringLiteral("Untitled item"));
        const QString value = L10n::string(done ? QStringLiteral("Done") : QStringLiteral("To do"));
        if (canToggle && id) {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 6, 0, 6);
            row->setSpacing(8);
            auto* box = new SymbolIcon(done ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 13, FontWeight::Regular, content);
            if (done) box->setForeground(Color::themeAccent());
            else box->setForeground(Ink::secondary);
            row->addWidget(box, 0, Qt::AlignTop);
            QLabel* text = taskviews::text(title, 12, FontWeight::Regular, done ? Ink::secondary : Ink::primary, content);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            inktext::restyle(content);
            if (done) {
                QFont font = text->font();
                font.setStrikeOut(true);
                text->setFont(font);
            }
            const QString sid = *id;
            auto* button = new PemmoButton([this, sid, done] { toggleSubtask(sid, !done); }, content, section);
            button->setObjectName(QStringLiteral("subtask:") + sid);
            button->setMinimumHeight(28);
            KitAccessibility::setName(button, title);
            KitAccessibility::setDescription(button, value);
            button->setProperty("checked", done);
            button->setEnabled(!pendingChecks_.contains(sid));
            items->addWidget(button);
        } else {
            auto* row = new QWidget(section);
            row->setObjectName(QStringLiteral("subtaskReadOnly"));
            row->setProperty("checked", done);
            KitAccessibility::setName(row, title);
            KitAccessibility::setDescription(row, value);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* markHolder = new QWidget(row);
            markHolder->setFixedSize(14, 16);
            auto* markLayout = new QHBoxLayout(markHolder);
            markLayout->setContentsMargins(0, 0, 0, 0);
            auto* mark = new SymbolIcon(done ? QStringLiteral("checkmark") : QStringLiteral("circle.fill"), done ? 10 : 5,
                                        FontWeight::Semibold, markHolder);
            if (done) mark->setForeground(Color::themeAccent());
            else mark->setForeground(Ink::secondary);
            markLayout->addWidget(mark, 0, Qt::AlignCenter);
            layout->addWidget(markHolder, 0, Qt::AlignTop);
            QLabel* text = taskviews::text(title, 12, FontWeight::Regular, done ? Ink::secondary : Ink::primary, row);
            text->setWordWrap(true);
            layout->addWidget(text, 1);
            items->addWidget(row);
        }
    }
    column->addLayout(items);
    if (checklistError_) {
        auto* message = new TaskMessage(*checklistError_, QStringLiteral("exclamationmark.circle"), true, std::nullopt, {}, section);
        message->setObjectName(QStringLiteral("checklistError"));
        column->addWidget(message);
    }
    return section;
}

QList<QWidget*> TaskDetailView::checklistRows() const {
    QList<QWidget*> out;
    QWidget* root = scroll_ ? scroll_->widget() : nullptr;
    QWidget* section = root ? root->findChild<QWidget*>(QStringLiteral("checklist")) : nullptr;
    if (!section) return out;
    for (QWidget* child : section->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().startsWith(u"subtask")) out.append(child);
    }
    return out;
}

namespace {

QCoro::Task<void> detailTick(QPointer<TaskService> service, QPointer<TaskDetailView> view, QString taskID, QString path,
                             bool done, std::function<void(bool)> settle) {
    bool ok = false;
    if (service) {
        try {
            QCoro::Task<JSONValue> send = service->requestJSON(path, QStringLiteral("PATCH"), {}, JSONValue(JSONObject{{QStringLiteral("completed"), done}}));
            co_await std::move(send);
            ok = true;
        } catch (const Failure&) {
        } catch (const Cancelled&) {
        }
    }
    if (ok && service && service->selected() && service->selected()->id == taskID) {
        const PemmoTask selected = *service->selected();
        QCoro::Task<void> load = service->loadDetail(taskID, selected);
        co_await std::move(load);
    }
    if (view) settle(ok);
}

} // namespace

void TaskDetailView::toggleSubtask(const QString& id, bool done) {
    if (!hasAPI_ || !service_ || pendingChecks_.contains(id)) return;
    pendingChecks_.insert(id, done);
    checklistError_.reset();
    const QString path = QStringLiteral("/tasks/") + pathSegment(task_.id) + QStringLiteral("/subtasks/") + pathSegment(id);
    QPointer<TaskDetailView> self(this);
    spawn(service_, detailTick(service_, self, task_.id, path, done, [self, id](bool ok) {
              if (!self) return;
              self->pendingChecks_.remove(id);
              if (!ok) self->checklistError_ = L10n::string(QStringLiteral("Couldn’t update the checklist. Try again."));
              self->sync();
          }),
          "task checklist tick");
    sync();
}

// ---- Actions -----------------------------------------------------------------------------------

void TaskDetailView::goBack() {
    if (!service_ || saving()) return;
    if (hasUnsavedChanges(service_->editingTask(), service_->editDraft())) {
        confirmDiscard(true);
        return;
    }
    service_->setEditingTask(std::nullopt);
    service_->clearSelection();
}

void TaskDetailView::beginEditing() {
    if (!service_) return;
    service_->setEditingTask(task_);
    service_->setEditDraft(TaskEditDraft::fromTask(task_));
    service_->clearMessages();
    sync();
}

void TaskDetailView::reload() {
    if (service_) spawn(service_, service_->loadDetail(task_.id, task_), "task detail reload");
}

void TaskDetailView::openDependency(const PemmoTask& task) {
    if (service_) spawn(service_, service_->loadDetail(task.id, task), "task dependency");
}

void TaskDetailView::reschedule(int days) {
    if (!service_) return;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime date = TaskRow::now().toTimeZone(zone).addDays(days);
    if (!date.isValid()) return;
    TaskEditDraft day;
    day.dueDate = date;
    const JSONValue body = day.requestBody(zone);
    JSONObject fields{{QStringLiteral("due_date"), body["due_date"]}};
    spawn(service_, detailIgnore(service_->update(task_, std::move(fields))), "task reschedule");
}

void TaskDetailView::toggleStatus() {
    if (!service_) return;
    spawn(service_, detailIgnore(service_->setStatus(task_, task_.isDone() ? QStringLiteral("todo") : QStringLiteral("done"))),
          "task status");
}

void TaskDetailView::openInPemmo() {
    if (onExpand_) onExpand_(task_.id);
    else if (service_) QDesktopServices::openUrl(service_->webURL(task_.id));
}

} // namespace pemmo
