#pragma once
// One task's screen: a header (back, Edit, refresh, expand), a scrolling body and a bottom bar.
// The body is the task laid out in sections (title and chips, messages, people and due day,
// reschedule, notes, linked meeting, checklist, dependencies, tags, comments, attachments) or,
// while the service has a task in edit, the edit form. The mode lives in the service
// (editingTask), so every view on the same service agrees on it.
//
// The view shows the task it was given (setTask replaces it; another id ends an edit without
// asking). Checklist ticks show at once as pending and go out through the task service, so a
// tick started under one sign-in is dropped if the binding changes before it is sent; after a
// confirmed tick the task is reloaded. Leaving an edit with changes asks "Discard your changes?".
// Main thread only.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/JSONValue.h"
#include "foundation/PemmoUser.h"
#include "tasks/model/PemmoTask.h"
#include "tasks/model/TaskDraft.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class AccentButton;
class APIClient;
class ComposerField;
class IconButton;
class PemmoButton;
class SwitchToggle;
class TaskMessage;
class TaskService;

class TaskDetailView final : public QWidget {
    Q_OBJECT

public:
    using OpenID = std::function<void(const QString&)>;

    // `api` only decides whether checklist items may be ticked.
    TaskDetailView(TaskService& service, PemmoTask task, PemmoUser user, OpenID onOpenMeeting, OpenID onExpand,
                   APIClient* api, QWidget* parent = nullptr);
    ~TaskDetailView() override;

    // ---- What the view decides, as plain functions.
    // The comments in ascending "created_at" text (a comment without one first), stable.
    static std::vector<JSONValue> sortedComments(const JSONValue& comments);
    // "You" for the user's own comment, else the author's name, else "Teammate".
    static QString commentAuthor(const JSONValue& comment, const QString& userID);
    static bool isAssignedToMe(const PemmoTask& task, const PemmoUser& user);
    // The user's name, the assignee's name, "Assigned teammate" or "Unassigned".
    static QString assigneeName(const PemmoTask& task, const PemmoUser& user);
    static std::optional<QString> assigneePicture(const PemmoTask& task, const PemmoUser& user);
    // An item's stored done state ("completed": a bool, a non-zero number, "true"/"1"/"yes").
    static bool isSubtaskDone(const JSONValue& item);
    // The item's identifier when it has a non-empty one.
    static std::optional<QString> subtaskID(const JSONValue& item);
    struct ChecklistCount {
        int done = 0;
        int total = 0;
        bool operator==(const ChecklistCount&) const = default;
    };
    // Items shown done (pending ticks first) out of every element.
    static ChecklistCount checklistCount(const JSONValue& subtasks, const QHash<QString, bool>& pending);
    // An edit whose draft differs from the values it started from.
    static bool hasUnsavedChanges(const std::optional<PemmoTask>& editingTask, const TaskEditDraft& draft);
    // The shown task's version differs from the one the edit started from.
    static bool changedUnderEdit(const std::optional<PemmoTask>& editingTask, const PemmoTask& task);
    // "1 attachment · available in Pemmo" or the count filled in.
    static QString attachmentsText(qsizetype count);

    const PemmoTask& task() const { return task_; }
    // Shows a newer copy (another id ends an edit without asking and clears the checklist error).
    void setTask(const PemmoTask& task);

    // ---- Actions (the controls run these).
    void goBack();
    void beginEditing();
    void reload();
    void openDependency(const PemmoTask& task);
    void reschedule(int days);
    void toggleStatus();
    void openInPemmo();
    void saveEdit();
    void cancelEdit();
    void discardEdit();
    void keepDraftOnLatest();
    void toggleSubtask(const QString& id, bool done);
    // The edit form's due-date controls.
    void setEditDueEnabled(bool on);
    void setEditDueInDays(int days);

    // ---- What is shown (for checks).
    bool isEditing() const;
    const QHash<QString, bool>& pendingChecks() const { return pendingChecks_; }
    const std::optional<QString>& checklistError() const { return checklistError_; }
    bool discardConfirmationShown() const;
    PemmoButton* editButton() const { return edit_; }
    IconButton* refreshButton() const { return refresh_; }
    IconButton* expandButton() const { return expand_; }
    PemmoButton* backButton() const { return back_; }
    // The bar's buttons: read mode "Open in Pemmo" and the status toggle; edit mode Cancel and Save.
    PemmoButton* secondaryButton() const { return secondary_; }
    AccentButton* primaryButton() const { return primary_; }
    QWidget* body() const { return body_; }
    // A body label by object name ("dueText", "assignee", "notes", "checklistCounter", ...).
    QString bodyText(const QString& name) const;
    bool hasSection(const QString& name) const;
    // The checklist rows, in order; a tickable one is a button.
    QList<QWidget*> checklistRows() const;
    ComposerField* editTitle() const { return editTitle_; }
    ComposerField* editNotes() const { return editNotes_; }
    QLabel* validationLine() const { return validation_; }
    QWidget* changedNotice() const { return changedNotice_; }
    TaskMessage* editActionError() const { return editError_; }

    // Applies the service's state now (it is otherwise applied on the next event-loop turn).
    void sync();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleSync();
    QWidget* buildHeader();
    void syncHeader();
    void syncBar();
    void rebuildRead();
    void buildEditForm();
    void syncEditForm();
    QWidget* checklistSection(bool canToggle, QWidget* parent);
    QWidget* peopleCard(QWidget* parent);
    void confirmDiscard(bool closing);
    void setEditDraft(const std::function<void(TaskEditDraft&)>& change);
    bool saving() const;
    bool editable() const { return task_.canEdit(); }

    QPointer<TaskService> service_;
    PemmoTask task_;
    PemmoUser user_;
    OpenID onOpenMeeting_;
    OpenID onExpand_;
    QPointer<APIClient> api_;
    bool hasAPI_;
    QHash<QString, bool> pendingChecks_;
    std::optional<QString> checklistError_;
    bool closingAfterDiscard_ = false;
    bool syncPending_ = false;
    QString readShape_;

    PemmoButton* back_ = nullptr;
    PemmoButton* edit_ = nullptr;
    QWidget* headerSpinner_ = nullptr;
    IconButton* expand_ = nullptr;
    IconButton* refresh_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* bar_ = nullptr;
    PemmoButton* secondary_ = nullptr;
    AccentButton* primary_ = nullptr;
    // Edit form.
    ComposerField* editTitle_ = nullptr;
    QComboBox* editPriority_ = nullptr;
    SwitchToggle* editDue_ = nullptr;
    QWidget* editDueRows_ = nullptr;
    QDateEdit* editDate_ = nullptr;
    ComposerField* editNotes_ = nullptr;
    QLabel* validation_ = nullptr;
    QVBoxLayout* editMessages_ = nullptr;
    TaskMessage* editError_ = nullptr;
    QWidget* changedNotice_ = nullptr;
    QString editMessageShape_;
};

} // namespace pemmo
