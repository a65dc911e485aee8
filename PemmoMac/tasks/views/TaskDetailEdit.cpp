// The task detail's edit form, its save and its guard against losing unsaved edits.
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "tasks/TaskService.h"
#include "tasks/model/TaskLabels.h"
#include "tasks/views/TaskDetailView.h"
#include "tasks/views/TaskMessage.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TaskViewKit.h"
#include "ui/ComposerField.h"
#include "ui/PemmoConfirm.h"
#include "ui/ReadingPreferences.h"
#include "ui/SwitchToggle.h"

namespace pemmo {

using taskviews::Ink;

namespace {

QCoro::Task<void> detailSave(QPointer<TaskService> service, PemmoTask task, JSONObject fields) {
    if (!service) co_return;
    QCoro::Task<bool> update = service->update(std::move(task), std::move(fields));
    const bool saved = co_await std::move(update);
    if (saved && service) service->setEditingTask(std::nullopt);
}

} // namespace

void TaskDetailView::setEditDraft(const std::function<void(TaskEditDraft&)>& change) {
    if (!service_) return;
    TaskEditDraft draft = service_->editDraft();
    change(draft);
    service_->setEditDraft(std::move(draft));
}

void TaskDetailView::buildEditForm() {
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("editForm"));
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(14);

    column->addWidget(taskviews::text(L10n::string(QStringLiteral("Edit task")), 18, FontWeight::Medium, Ink::primary, form_));

    editTitle_ = new ComposerField(L10n::string(QStringLiteral("Task title")), {1, 4}, 14, FontWeight::Regular,
                                   ComposerField::Chrome::native, L10n::string(QStringLiteral("Task title")), form_);
    editTitle_->setObjectName(QStringLiteral("editTitle"));
    connect(editTitle_, &ComposerField::textChanged, this, [this](const QString& text) {
        setEditDraft([&](TaskEditDraft& draft) { draft.title = text; });
    });
    column->addWidget(editTitle_);

    auto* priorityRow = new QHBoxLayout;
    priorityRow->addWidget(taskviews::text(L10n::string(QStringLiteral("Priority")), 13, FontWeight::Regular, Ink::primary, form_));
    editPriority_ = new QComboBox(form_);
    editPriority_->setObjectName(QStringLiteral("editPriority"));
    for (const QString& priority : {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")})
        editPriority_->addItem(taskPriorityLabel(priority), priority);
    editPriority_->setFont(readingFont(this, 13, FontWeight::Regular));
    connect(editPriority_, &QComboBox::activated, this, [this](int index) {
        const QString priority = editPriority_->itemData(index).toString();
        setEditDraft([&](TaskEditDraft& draft) { draft.priority = priority; });
    });
    priorityRow->addWidget(editPriority_);
    priorityRow->addStretch(1);
    column->addLayout(priorityRow);

    editDue_ = new SwitchToggle(L10n::string(QStringLiteral("Due date")), std::nullopt, form_);
    editDue_->setObjectName(QStringLiteral("editDue"));
    connect(editDue_, &QAbstractButton::clicked, this, [this](bool on) { setEditDueEnabled(on); });
    column->addWidget(editDue_);

    editDueRows_ = new QWidget(form_);
    auto* dueColumn = new QVBoxLayout(editDueRows_);
    dueColumn->setContentsMargins(0, 0, 0, 0);
    dueColumn->setSpacing(14);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(taskviews::text(L10n::string(QStringLiteral("Due")), 13, FontWeight::Regular, Ink::primary, editDueRows_));
    editDate_ = new QDateEdit(editDueRows_);
    editDate_->setObjectName(QStringLiteral("editDate"));
    editDate_->setCalendarPopup(true);
    editDate_->setFont(readingFont(this, 13, FontWeight::Regular));
    connect(editDate_, &QDateEdit::userDateChanged, this, [this](const QDate& date) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime base = TaskRow::now().toTimeZone(zone);
        setEditDraft([&](TaskEditDraft& draft) {
            if (draft.dueDate && draft.dueDate->toTimeZone(zone).date() == date) return;
            draft.dueDate = QDateTime(date, base.time(), zone).toUTC();
        });
    });
    dateRow->addWidget(editDate_);
    dateRow->addStretch(1);
    dueColumn->addLayout(dateRow);
    auto* shortcuts = new QHBoxLayout;
    shortcuts->setSpacing(8);
    PemmoButton* today = taskviews::softButton(L10n::string(QStringLiteral("Today")), [this] { setEditDueInDays(0); }, editDueRows_);
    today->setObjectName(QStringLiteral("editToday"));
    shortcuts->addWidget(today);
    PemmoButton* tomorrow = taskviews::softButton(L10n::string(QStringLiteral("Tomorrow")), [this] { setEditDueInDays(1); }, editDueRows_);
    tomorrow->setObjectName(QStringLiteral("editTomorrow"));
    shortcuts->addWidget(tomorrow);
    shortcuts->addStretch(1);
    dueColumn->addLayout(shortcuts);
    column->addWidget(editDueRows_);

    column->addWidget(taskviews::text(L10n::string(QStringLiteral("Notes")), 12, FontWeight::Medium, Ink::secondary, form_));
    editNotes_ = new ComposerField(L10n::string(QStringLiteral("Add a note or a little context…")), {4, 12}, 13, FontWeight::Regular,
                                   ComposerField::Chrome::native, L10n::string(QStringLiteral("Task notes")), form_);
    editNotes_->setObjectName(QStringLiteral("editNotes"));
    // Notes are prose: Return starts a new line here rather than sending anything.
    editNotes_->onSubmit = [this] { if (editNotes_) editNotes_->editor()->insertPlainText(QStringLiteral("\n")); };
    connect(editNotes_, &ComposerField::textChanged, this, [this](const QString& text) {
        setEditDraft([&](TaskEditDraft& draft) { draft.notes = text; });
    });
    column->addWidget(editNotes_);

    validation_ = taskviews::text(QString(), 12, FontWeight::Regular, Ink::warning, form_);
    validation_->setObjectName(QStringLiteral("validation"));
    validation_->setWordWrap(true);
    column->addWidget(validation_);
    editMessages_ = new QVBoxLayout;
    editMessages_->setSpacing(14);
    column->addLayout(editMessages_);
    editMessageShape_ = QStringLiteral("\x1f");
    column->addStretch(1);
    inktext::restyle(form_);

    QWidget* old = scroll_->takeWidget();
    if (old) old->deleteLater();
    body_ = nullptr;
    scroll_->setWidget(form_);
    form_->setAutoFillBackground(false);
}

void TaskDetailView::syncEditForm() {
    const TaskEditDraft& draft = service_->editDraft();
    if (editTitle_->text() != draft.title) editTitle_->setText(draft.title);
    if (editNotes_->text() != draft.notes) editNotes_->setText(draft.notes);
    const int priority = editPriority_->findData(draft.priority);
    if (priority >= 0) editPriority_->setCurrentIndex(priority);
    editDue_->setChecked(draft.dueDate.has_value());
    editDueRows_->setVisible(draft.dueDate.has_value());
    const QDate shown = draft.dueDate.value_or(TaskRow::now()).toTimeZone(QTimeZone::systemTimeZone()).date();
    if (editDate_->date() != shown) {
        const QSignalBlocker block(editDate_);
        editDate_->setDate(shown);
    }
    const std::optional<QString> validation = draft.validationMessage();
    validation_->setVisible(validation.has_value());
    validation_->setText(validation.value_or(QString()));
    form_->setEnabled(!saving());

    const bool changed = changedUnderEdit(service_->editingTask(), task_);
    const QString shape = service_->actionError().value_or(QString()) + u'\x1f' + (changed ? u'1' : u'0');
    if (shape != editMessageShape_) {
        editMessageShape_ = shape;
        inktext::clearLayout(editMessages_);
        editError_ = nullptr;
        changedNotice_ = nullptr;
        if (const auto& error = service_->actionError()) {
            editError_ = new TaskMessage(*error, QStringLiteral("exclamationmark.circle"), true, std::nullopt, {}, form_);
            editError_->setObjectName(QStringLiteral("actionError"));
            editMessages_->addWidget(editError_);
        }
        if (changed) {
            changedNotice_ = new QWidget(form_);
            changedNotice_->setObjectName(QStringLiteral("changedNotice"));
            auto* column = new QVBoxLayout(changedNotice_);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            QLabel* text = taskviews::text(
                L10n::string(QStringLiteral("This task changed while you were editing. Your draft is kept; refresh the task before saving again.")),
                12, FontWeight::Regular, Ink::warning, changedNotice_);
            text->setWordWrap(true);
            column->addWidget(text);
            PemmoButton* keep = taskviews::softButton(L10n::string(QStringLiteral("Keep my draft on the latest version")),
                                                      [this] { keepDraftOnLatest(); }, changedNotice_);
            keep->setObjectName(QStringLiteral("keepDraft"));
            column->addWidget(keep, 0, Qt::AlignLeft);
            inktext::restyle(changedNotice_);
            editMessages_->addWidget(changedNotice_);
        }
    }
}

void TaskDetailView::setEditDueEnabled(bool on) {
    const QDateTime moment = TaskRow::now();
    setEditDraft([&](TaskEditDraft& draft) {
        if (on) draft.dueDate = moment;
        else draft.dueDate.reset();
    });
}

void TaskDetailView::setEditDueInDays(int days) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime moment = TaskRow::now().toTimeZone(zone).addDays(days).toUTC();
    setEditDraft([&](TaskEditDraft& draft) { draft.dueDate = moment; });
}

void TaskDetailView::saveEdit() {
    if (!service_ || !service_->editingTask() || service_->editDraft().validationMessage() || saving()) return;
    const JSONValue body = service_->editDraft().requestBody();
    JSONObject fields = body.objectValue();
    spawn(service_, detailSave(service_, *service_->editingTask(), std::move(fields)), "task edit save");
}

void TaskDetailView::cancelEdit() {
    if (!service_) return;
    if (hasUnsavedChanges(service_->editingTask(), service_->editDraft())) {
        confirmDiscard(false);
        return;
    }
    service_->setEditingTask(std::nullopt);
}

void TaskDetailView::confirmDiscard(bool closing) {
    closingAfterDiscard_ = closing;
    PemmoConfirm request(L10n::string(QStringLiteral("Discard your changes?")), QString(),
                         L10n::string(QStringLiteral("Discard changes")), L10n::string(QStringLiteral("Keep editing")),
                         QStringLiteral("exclamationmark.triangle"), true, std::nullopt, {}, [self = QPointer<TaskDetailView>(this)] {
                             if (self) self->discardEdit();
                         });
    confirmOverlay(this)->setRequest(std::move(request));
}

bool TaskDetailView::discardConfirmationShown() const {
    const auto* overlay = findChild<PemmoConfirmOverlay*>();
    return overlay && overlay->request().has_value();
}

void TaskDetailView::discardEdit() {
    if (!service_) return;
    service_->setEditingTask(std::nullopt);
    if (closingAfterDiscard_) service_->clearSelection();
}

void TaskDetailView::keepDraftOnLatest() {
    if (!service_) return;
    service_->setEditingTask(task_);
    service_->clearMessages();
}

} // namespace pemmo
