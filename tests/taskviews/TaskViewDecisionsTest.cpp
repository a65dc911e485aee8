// What the task screens decide, without pixels: scope, filters, search and order; counts, toast
// identity and empty states; comment order and authors, the assignee, the checklist count and
// done reading, the edit form's derived values; the row's due text and menu; the inline message.
#include <QMenu>
#include <gtest/gtest.h>

#include "foundation/L10n.h"
#include "tasks/views/TaskDetailView.h"
#include "tasks/views/TaskMessage.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TasksView.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

JSONValue decisionJSON(const QString& text) {
    return parseJSON(text.toUtf8()).value_or(JSONValue());
}

PemmoTask decisionTask(const QString& json) {
    std::optional<PemmoTask> task = PemmoTask::fromJson(decisionJSON(json));
    EXPECT_TRUE(task) << json.toStdString();
    return task.value_or(PemmoTask{});
}

QStringList decisionIDs(const std::vector<PemmoTask>& tasks) {
    QStringList ids;
    for (const PemmoTask& task : tasks) ids << task.id;
    return ids;
}

// Monday 5 January 2026, 09:00 UTC (the run's zone).
const QDateTime kNow(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());

class TaskViewDecisionsTest : public ::testing::Test {
protected:
    TaskViewDecisionsTest() { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(TaskViewDecisionsTest, ScopeKeepsTheUsersOwnTasks) {
    const std::vector<PemmoTask> tasks{
        decisionTask(R"({"task_id": "mine", "title": "a", "assignee": "u1"})"),
        decisionTask(R"({"task_id": "theirs-i-made", "title": "b", "assignee": "u2", "created_by": "u1"})"),
        decisionTask(R"({"task_id": "unassigned-mine", "title": "c", "created_by": "u1"})"),
        decisionTask(R"({"task_id": "empty-assignee-mine", "title": "d", "assignee": "", "created_by": "u1"})"),
        decisionTask(R"({"task_id": "number-assignee-mine", "title": "e", "assignee": 7, "created_by": "u1"})"),
        decisionTask(R"({"task_id": "unassigned-theirs", "title": "f", "created_by": "u2"})"),
    };
    EXPECT_EQ(decisionIDs(TasksView::scopedTasks(tasks, QStringLiteral("u1"), false)),
              (QStringList{"mine", "unassigned-mine", "empty-assignee-mine", "number-assignee-mine"}));
    EXPECT_TRUE(TasksView::scopedTasks(tasks, std::nullopt, false).empty());
    EXPECT_EQ(TasksView::scopedTasks(tasks, std::nullopt, true).size(), tasks.size());
}

TEST_F(TaskViewDecisionsTest, FiltersSearchAndOrder) {
    const std::vector<PemmoTask> tasks{
        decisionTask(R"({"task_id": "undated", "title": "Undated"})"),
        decisionTask(R"({"task_id": "t10", "title": "task 10", "due_date": "2026-01-06"})"),
        decisionTask(R"({"task_id": "t2", "title": "Task 2", "due_date": "2026-01-06"})"),
        decisionTask(R"({"task_id": "high", "title": "Zed", "due_date": "2026-01-06", "priority": "high"})"),
        decisionTask(R"({"task_id": "low", "title": "Alpha", "due_date": "2026-01-06", "priority": "low"})"),
        decisionTask(R"({"task_id": "yesterday", "title": "Late", "due_date": "2026-01-04", "description": "Call Müller"})"),
        decisionTask(R"({"task_id": "today", "title": "Now", "due_date": "2026-01-05T15:00:00Z", "tags": ["pilot"]})"),
        decisionTask(R"({"task_id": "meeting", "title": "Recap", "type": "meeting", "meeting_title": "Contoso Discovery"})"),
        decisionTask(R"({"task_id": "done-today", "title": "Done", "status": "done", "due_date": "2026-01-05", "updated_at": "2026-01-02"})"),
        decisionTask(R"({"task_id": "done-later", "title": "Done 2", "status": "done", "updated_at": "2026-01-03"})"),
        decisionTask(R"({"task_id": "done-never", "title": "Done 3", "status": "done"})"),
    };
    // Dated by day, then on the same day by priority (missing reads medium), then titles by
    // number and without case; undated last.
    EXPECT_EQ(decisionIDs(TasksView::visibleTasks(tasks, TaskFilter::open, QString(), kNow)),
              (QStringList{"yesterday", "today", "high", "t2", "t10", "low", "meeting", "undated"}));
    EXPECT_EQ(decisionIDs(TasksView::visibleTasks(tasks, TaskFilter::today, QString(), kNow)),
              (QStringList{"yesterday", "today"}));
    EXPECT_EQ(decisionIDs(TasksView::visibleTasks(tasks, TaskFilter::done, QString(), kNow)),
              (QStringList{"done-later", "done-today", "done-never"}));

    const struct {
        const char* search;
        QStringList ids;
    } searches[] = {
        {"  \n ", {"yesterday", "today", "high", "t2", "t10", "low", "meeting", "undated"}},
        {"TASK", {"t2", "t10"}},
        {"müller", {"yesterday"}},
        {"contoso", {"meeting"}},
        {"pilot", {}},
    };
    for (const auto& c : searches)
        EXPECT_EQ(decisionIDs(TasksView::visibleTasks(tasks, TaskFilter::open, QString::fromUtf8(c.search), kNow)), c.ids) << c.search;
}

TEST_F(TaskViewDecisionsTest, HeaderToastAndEmptyState) {
    const std::vector<PemmoTask> tasks{
        decisionTask(R"({"task_id": "a", "title": "a", "due_date": "2026-01-04"})"),
        decisionTask(R"({"task_id": "b", "title": "b", "due_date": "2026-01-05"})"),
        decisionTask(R"({"task_id": "c", "title": "c"})"),
        decisionTask(R"({"task_id": "d", "title": "d", "status": "done", "due_date": "2026-01-01"})"),
    };
    EXPECT_EQ(TasksView::headerCounts(tasks, kNow), (TasksView::Counts{3, 1}));
    EXPECT_EQ(TasksView::subtitle(true, {3, 1}), u"3 open · 1 overdue");
    EXPECT_EQ(TasksView::subtitle(false, {3, 1}), u"A little less on your mind.");

    EXPECT_EQ(TasksView::toastKey(std::nullopt, std::nullopt), u"|");
    EXPECT_EQ(TasksView::toastKey(QStringLiteral("Task completed."), TaskService::Undo{QStringLiteral("t1"), QStringLiteral("todo")}),
              u"Task completed.|t1");

    const struct {
        TaskFilter filter;
        const char* search;
        const char* title;
        const char* symbol;
    } empties[] = {
        {TaskFilter::done, " ", "No matching tasks", "magnifyingglass"},
        {TaskFilter::done, "", "Your wins will live here", "checkmark.seal"},
        {TaskFilter::today, "", "A clear day ahead", "checkmark.seal"},
        {TaskFilter::open, "", "Room for what’s next", "checkmark.seal"},
    };
    for (const auto& c : empties) {
        const TasksView::EmptyText text = TasksView::emptyState(c.filter, QString::fromUtf8(c.search));
        EXPECT_EQ(text.title, QString::fromUtf8(c.title));
        EXPECT_EQ(text.symbol, QString::fromUtf8(c.symbol));
    }

    using std::chrono::milliseconds;
    EXPECT_EQ(TasksView::celebrationDelay(false, false), milliseconds(200));
    EXPECT_EQ(TasksView::celebrationDelay(true, false), milliseconds(600));
    EXPECT_EQ(TasksView::celebrationDelay(true, true), milliseconds(120));
}

TEST_F(TaskViewDecisionsTest, CommentsInOrderWithTheirAuthors) {
    const JSONValue comments = decisionJSON(R"([
        {"content": "second", "created_at": "2024-05-02T10:00:00Z", "author_id": "u2", "author": {"name": "Jordan"}},
        {"content": "undated", "author": {"name": 5}},
        {"content": "first", "created_at": "2024-05-01T10:00:00Z", "author_id": "u1", "author": {"name": "Someone"}},
        "bare"])");
    const std::vector<JSONValue> sorted = TaskDetailView::sortedComments(comments);
    ASSERT_EQ(sorted.size(), 4u);
    // Elements without "created_at" come first, in the server's order.
    EXPECT_EQ(sorted[0]["content"].stringValue(), u"undated");
    EXPECT_TRUE(sorted[1].isString());
    EXPECT_EQ(sorted[2]["content"].stringValue(), u"first");
    EXPECT_EQ(sorted[3]["content"].stringValue(), u"second");

    EXPECT_EQ(TaskDetailView::commentAuthor(sorted[2], QStringLiteral("u1")), u"You");
    EXPECT_EQ(TaskDetailView::commentAuthor(sorted[3], QStringLiteral("u1")), u"Jordan");
    EXPECT_EQ(TaskDetailView::commentAuthor(sorted[0], QStringLiteral("u1")), u"Teammate");
    EXPECT_EQ(TaskDetailView::commentAuthor(sorted[1], QStringLiteral("u1")), u"Teammate");
}

TEST_F(TaskViewDecisionsTest, Assignee) {
    PemmoUser user;
    user.userId = QStringLiteral("u1");
    user.name = QStringLiteral("Alex Morgan");
    user.profileImage = QStringLiteral("https://pictures.example/alex.png");
    const struct {
        const char* json;
        const char* name;
        std::optional<QString> picture;
    } cases[] = {
        {R"({"task_id": "a", "title": "a", "assignee": "u1", "assignee_details": {"name": "Other", "profile_image": "https://x/o.png"}})",
         "Alex Morgan", QStringLiteral("https://pictures.example/alex.png")},
        {R"({"task_id": "a", "title": "a", "assignee": "u2", "assignee_details": {"name": "", "profile_image": "https://x/j.png"}})", "",
         QStringLiteral("https://x/j.png")},
        {R"({"task_id": "a", "title": "a", "assignee": "u2"})", "Assigned teammate", std::nullopt},
        {R"({"task_id": "a", "title": "a", "assignee_details": {"name": "Ghost"}})", "Ghost", std::nullopt},
        {R"({"task_id": "a", "title": "a"})", "Unassigned", std::nullopt},
    };
    for (const auto& c : cases) {
        const PemmoTask task = decisionTask(QString::fromUtf8(c.json));
        EXPECT_EQ(TaskDetailView::assigneeName(task, user), QString::fromUtf8(c.name)) << c.json;
        EXPECT_EQ(TaskDetailView::assigneePicture(task, user), c.picture) << c.json;
    }
}

TEST_F(TaskViewDecisionsTest, ChecklistCountAndDoneReading) {
    const struct {
        const char* completed;
        bool done;
    } readings[] = {
        {"true", true}, {"\"TRUE\"", true}, {"\"1\"", true}, {"\"Yes\"", true}, {"-2", true},
        {"false", false}, {"0", false}, {"\"no\"", false}, {"\"done\"", false}, {"null", false},
    };
    for (const auto& r : readings) {
        const JSONValue item = decisionJSON(QStringLiteral(R"({"subtask_id": "s", "completed": %1})").arg(QString::fromUtf8(r.completed)));
        EXPECT_EQ(TaskDetailView::isSubtaskDone(item), r.done) << r.completed;
    }
    EXPECT_FALSE(TaskDetailView::isSubtaskDone(decisionJSON(R"({"subtask_id": "s"})")));

    const JSONValue items = decisionJSON(R"([{"subtask_id": "a", "completed": true}, {"subtask_id": "b"},
                                             {"subtask_id": "", "completed": true}, "loose"])");
    EXPECT_EQ(TaskDetailView::checklistCount(items, {}), (TaskDetailView::ChecklistCount{2, 4}));
    // A pending tick counts as sent, either way.
    EXPECT_EQ(TaskDetailView::checklistCount(items, {{QStringLiteral("b"), true}}), (TaskDetailView::ChecklistCount{3, 4}));
    EXPECT_EQ(TaskDetailView::checklistCount(items, {{QStringLiteral("a"), false}}), (TaskDetailView::ChecklistCount{1, 4}));
    EXPECT_FALSE(TaskDetailView::subtaskID(items[2]));
    EXPECT_EQ(TaskDetailView::attachmentsText(1), u"1 attachment · available in Pemmo");
    EXPECT_EQ(TaskDetailView::attachmentsText(3), u"3 attachments · available in Pemmo");
}

TEST_F(TaskViewDecisionsTest, EditFormDerivedValues) {
    const PemmoTask task = decisionTask(R"({"task_id": "a", "title": "Call", "updated_at": "2026-01-01T00:00:00Z"})");
    TaskEditDraft draft = TaskEditDraft::fromTask(task);
    EXPECT_FALSE(TaskDetailView::hasUnsavedChanges(std::nullopt, draft));
    EXPECT_FALSE(TaskDetailView::hasUnsavedChanges(task, draft));
    draft.title = QStringLiteral("Call back");
    EXPECT_TRUE(TaskDetailView::hasUnsavedChanges(task, draft));
    draft.title = QStringLiteral("Call"); // typed and reverted
    EXPECT_FALSE(TaskDetailView::hasUnsavedChanges(task, draft));

    const PemmoTask newer = decisionTask(R"({"task_id": "a", "title": "Call", "updated_at": "2026-01-02T00:00:00Z"})");
    const PemmoTask unversioned = decisionTask(R"({"task_id": "a", "title": "Call"})");
    EXPECT_TRUE(TaskDetailView::changedUnderEdit(task, newer));
    EXPECT_TRUE(TaskDetailView::changedUnderEdit(task, unversioned));
    EXPECT_FALSE(TaskDetailView::changedUnderEdit(unversioned, unversioned));
    EXPECT_FALSE(TaskDetailView::changedUnderEdit(std::nullopt, newer));
}

TEST_F(TaskViewDecisionsTest, RowDueTextAndMenu) {
    const PemmoTask late = decisionTask(R"({"task_id": "a", "title": "a", "due_date": "2026-01-04", "priority": "HIGH"})");
    const std::optional<TaskRow::Due> due = TaskRow::dueLabel(late, kNow);
    ASSERT_TRUE(due);
    EXPECT_TRUE(due->overdue);
    EXPECT_TRUE(due->text.startsWith(u"Overdue · ")) << due->text.toStdString();
    const PemmoTask doneLate = decisionTask(R"({"task_id": "a", "title": "a", "due_date": "2026-01-04", "status": "done"})");
    EXPECT_FALSE(TaskRow::dueLabel(doneLate, kNow)->overdue);
    EXPECT_EQ(TaskRow::dueLabel(decisionTask(R"({"task_id": "a", "title": "a", "due_date": "2026-01-05"})"), kNow)->text, u"Today");
    EXPECT_FALSE(TaskRow::dueLabel(decisionTask(R"({"task_id": "a", "title": "a", "due_date": "soon"})"), kNow));

    TaskRow::setNowForTesting(kNow);
    TaskRow row(late, false, false, false, {}, {}, {});
    EXPECT_FALSE(row.showsPriorityFlag()); // "HIGH" is not "high"
    QMenu menu;
    row.fillContextMenu(menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), u"Complete task");

    // Not editable: no tick and no complete item. Busy: both disabled.
    TaskRow readOnly(decisionTask(R"({"task_id": "b", "title": "b", "can_edit": "no", "priority": "high"})"), false, false, false, {}, {}, {});
    EXPECT_TRUE(readOnly.showsPriorityFlag());
    EXPECT_FALSE(readOnly.checkButton()->isEnabled());
    QMenu readOnlyMenu;
    readOnly.fillContextMenu(readOnlyMenu);
    ASSERT_EQ(readOnlyMenu.actions().size(), 2);
    EXPECT_EQ(readOnlyMenu.actions()[0]->text(), u"Open task");
    TaskRow busy(decisionTask(R"({"task_id": "c", "title": "c", "can_edit": "YES"})"), true, false, false, {}, {}, {});
    EXPECT_FALSE(busy.checkButton()->isEnabled());
    QMenu busyMenu;
    busy.fillContextMenu(busyMenu);
    EXPECT_FALSE(busyMenu.actions()[0]->isEnabled());
    TaskRow::setNowForTesting(std::nullopt);
}

TEST_F(TaskViewDecisionsTest, MessageRetryButton) {
    TaskMessage noRetry(QStringLiteral("x"), QStringLiteral("info.circle"), false, QStringLiteral("Again"));
    EXPECT_EQ(noRetry.retryButton(), nullptr);
    int pressed = 0;
    TaskMessage retry(QStringLiteral("x"), QStringLiteral("info.circle"), true, std::nullopt, [&] { ++pressed; });
    ASSERT_NE(retry.retryButton(), nullptr);
    EXPECT_EQ(retry.retryButton()->text(), u"Retry");
    retry.retryButton()->click();
    EXPECT_EQ(pressed, 1);
}

} // namespace
} // namespace pemmo
