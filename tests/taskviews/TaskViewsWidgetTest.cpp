// The task screens offscreen over a real task service and the development service, on a manual
// clock: completing with its pause, burst and Undo toast; the toast's lifetimes; quick add; the
// detail's edit guard, its save under the version check, checklist ticks, and what opens outside.
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Tasks.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"
#include "tasks/views/TaskDetailView.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TasksView.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using dev::Fault;

const QString kUser = QStringLiteral("dev-user-1");
const QString kWorkspace = QStringLiteral("dev-workspace-1");

// Receives what the view opens in the browser.
class WidgetURLCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

QJsonObject widgetTask(const QString& id, const QString& title, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("task_id"), id);
    extra.insert(QStringLiteral("title"), title);
    if (!extra.contains(QStringLiteral("assignee"))) extra.insert(QStringLiteral("assignee"), kUser);
    if (!extra.contains(QStringLiteral("status"))) extra.insert(QStringLiteral("status"), QStringLiteral("todo"));
    extra.insert(QStringLiteral("updated_at"), QStringLiteral("2026-01-01T09:00:00.000Z"));
    return extra;
}

class TaskViewsWidgetTest : public ::testing::Test {
protected:
    TaskViewsWidgetTest() : clock(QDateTime::currentDateTimeUtc()) {
        L10n::setLanguage(QStringLiteral("en"));
        ViewEnvironment::application().setReduceMotion(false);
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return true; });
        service = std::make_unique<TaskService>(*api, clock);
        service->bind(kUser, kWorkspace);
        user.userId = kUser;
        user.name = QStringLiteral("Dev User");
    }
    ~TaskViewsWidgetTest() override {
        view.reset();
        ViewEnvironment::application().setReduceMotion(false);
    }

    dev::TasksModule& module() { return *dev::TasksModule::of(dev.service()); }

    // The screen, shown and loaded.
    void makeView(TasksView::OpenTask onExpand = {}) {
        view = std::make_unique<TasksView>(*service, user, std::nullopt, std::move(onExpand), [](const QString&) {}, api.get(), clock);
        view->resize(380, 640);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return service->hasLoaded() && !service->isLoading(); }));
        view->sync();
    }
    bool idle() {
        return test::waitUntil([&] { return service->updating().isEmpty() && !service->isCreating() && !service->isLoadingDetail(); });
    }
    PemmoTask listed(const QString& id) {
        for (const PemmoTask& task : service->tasks()) {
            if (task.id == id) return task;
        }
        ADD_FAILURE() << id.toStdString();
        return {};
    }
    TaskDetailView* openDetail(const QString& id) {
        view->open(listed(id));
        EXPECT_TRUE(idle());
        view->sync();
        return view->detailView();
    }

    dev::DevServiceTestHarness dev;
    QString token;
    test::ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<TaskService> service;
    PemmoUser user;
    std::unique_ptr<TasksView> view;
};

TEST_F(TaskViewsWidgetTest, CompletingWaitsThenOffersUndoForItsLifetime) {
    makeView();
    const PemmoTask task = listed(QStringLiteral("dev-task-1"));
    TaskRow* row = view->row(task.id);
    ASSERT_NE(row, nullptr);
    row->checkButton()->click();
    // Shown done at once, nothing sent yet, not busy while celebrating; one of several: no burst.
    EXPECT_TRUE(view->celebrating().contains(task.id));
    EXPECT_FALSE(view->bursting());
    view->sync();
    EXPECT_TRUE(view->row(task.id)->showsDone());
    EXPECT_FALSE(view->row(task.id)->isBusy());
    row->checkButton()->click(); // a second press is ignored
    EXPECT_EQ(module().patches().size(), 0);
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_EQ(module().patches().size(), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return view->celebrating().isEmpty(); }));
    ASSERT_EQ(module().patches().size(), 1);
    EXPECT_EQ(module().patches()[0].body.value(QStringLiteral("status")).toString(), u"done");

    view->sync();
    ASSERT_TRUE(view->toast()->isVisibleTo(view.get()));
    ASSERT_NE(view->toastUndoButton(), nullptr);
    // With Undo the toast stays 8 s.
    clock.advance(std::chrono::milliseconds(7900));
    view->sync();
    EXPECT_EQ(service->notice(), u"Task completed.");
    view->toastUndoButton()->click();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(test::waitUntil([&] { return service->notice() == u"Task reopened."; }));
    EXPECT_FALSE(listed(task.id).isDone());
    view->sync();
    EXPECT_EQ(view->toastUndoButton(), nullptr);
    // Without Undo, 4 s from its own start.
    clock.advance(std::chrono::milliseconds(3900));
    EXPECT_TRUE(service->notice());
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(service->notice());
    view->sync();
    EXPECT_FALSE(view->toast()->isVisibleTo(view.get()));
}

TEST_F(TaskViewsWidgetTest, TheLastOpenTaskBurstsUnlessMotionIsReduced) {
    module().setTasks({widgetTask(QStringLiteral("only"), QStringLiteral("The only one")),
                       widgetTask(QStringLiteral("closed"), QStringLiteral("Done already"), {{QStringLiteral("status"), QStringLiteral("done")}})});
    makeView();
    view->complete(listed(QStringLiteral("only")));
    EXPECT_EQ(view->bursting(), QStringLiteral("only"));
    view->sync();
    EXPECT_TRUE(view->row(QStringLiteral("only"))->isBursting());
    clock.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(module().patches().size(), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return !view->bursting() && view->celebrating().isEmpty(); }));

    // Reopening sends at once, without a celebration.
    view->setFilter(TaskFilter::done);
    view->complete(listed(QStringLiteral("only")));
    EXPECT_TRUE(view->celebrating().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return module().patches().size() == 2; }));
    ASSERT_TRUE(idle());

    ViewEnvironment::application().setReduceMotion(true);
    view->setFilter(TaskFilter::open);
    view->complete(listed(QStringLiteral("only")));
    EXPECT_FALSE(view->bursting());
    clock.advance(std::chrono::milliseconds(120));
    ASSERT_TRUE(test::waitUntil([&] { return module().patches().size() == 3; }));
}

TEST_F(TaskViewsWidgetTest, QuickAddCreatesAndResetsOrKeepsTheDraft) {
    makeView();
    view->setFilter(TaskFilter::done);
    view->setSearch(QStringLiteral("zzz"));
    QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(view->captureField()->isFocused());

    // A title of blanks: the validation line, and the send button stays off.
    view->captureField()->setText(QStringLiteral("   "));
    view->sync();
    EXPECT_TRUE(view->validationLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->validationLine()->text(), u"Give your task a title.");
    EXPECT_FALSE(view->sendButton()->isEnabled());

    // A failed create keeps everything as typed.
    view->captureField()->setText(QStringLiteral("Call Dana"));
    view->toggleCaptureOptions();
    view->setDueInDays(1);
    view->setPriority(QStringLiteral("high"));
    const int fault = dev->injectFault(QStringLiteral("POST"), QStringLiteral("/tasks/create"), Fault::status(500));
    const TaskDraft typed = service->draft();
    QTest::keyClick(view->captureField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return service->actionError().has_value(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(service->draft(), typed);
    EXPECT_TRUE(view->expandedCapture());

    dev->clearFault(fault);
    // The field takes Return again once the view has caught up with the failed create.
    ASSERT_TRUE(test::waitUntil([&] { return view->captureField()->editor()->isEnabled(); }));
    QTest::keyClick(view->captureField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return service->notice() == u"Task added to Pemmo."; }));
    ASSERT_TRUE(test::waitUntil([&] { return service->draft() == TaskDraft(); }));
    EXPECT_EQ(module().creates().last().value(QStringLiteral("priority")).toString(), u"high");
    EXPECT_EQ(view->filter(), TaskFilter::open);
    EXPECT_TRUE(view->search().isEmpty());
    EXPECT_FALSE(view->expandedCapture());
    view->sync();
    EXPECT_TRUE(view->captureField()->text().isEmpty());
}

TEST_F(TaskViewsWidgetTest, LeavingAnEditWithChangesAsksFirst) {
    makeView();
    TaskDetailView* detail = openDetail(QStringLiteral("dev-task-15"));
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->isVisibleTo(view.get()));

    // No change: Cancel leaves at once.
    detail->beginEditing();
    detail->cancelEdit();
    EXPECT_FALSE(detail->isEditing());
    EXPECT_FALSE(detail->discardConfirmationShown());

    detail->beginEditing();
    detail->sync();
    detail->editTitle()->setText(QStringLiteral("Build the plan with the sponsor"));
    detail->sync();
    EXPECT_TRUE(detail->primaryButton()->isEnabled());
    detail->cancelEdit();
    ASSERT_TRUE(detail->discardConfirmationShown());
    // "Keep editing" keeps the draft.
    confirmOverlay(detail)->cancelButton()->click();
    EXPECT_TRUE(detail->isEditing());
    EXPECT_EQ(service->editDraft().title, u"Build the plan with the sponsor");

    // Back with changes asks too, and "Discard changes" closes the detail.
    detail->goBack();
    ASSERT_TRUE(detail->discardConfirmationShown());
    confirmOverlay(detail)->primaryButton()->click();
    EXPECT_FALSE(service->editingTask());
    EXPECT_FALSE(service->selected());
    EXPECT_EQ(module().patches().size(), 0);
}

TEST_F(TaskViewsWidgetTest, AConflictOnSaveKeepsEveryTypedValue) {
    makeView();
    TaskDetailView* detail = openDetail(QStringLiteral("dev-task-1"));
    ASSERT_NE(detail, nullptr);
    detail->beginEditing();
    detail->sync();
    detail->editTitle()->setText(QStringLiteral("Send the quote today"));
    detail->editNotes()->setText(QStringLiteral("Include the volume discount."));
    detail->setEditDueEnabled(false);
    const TaskEditDraft typed = service->editDraft();

    // Someone else changes the task meanwhile.
    QJsonObject stored = module().task(QStringLiteral("dev-task-1"));
    stored.insert(QStringLiteral("updated_at"), QStringLiteral("2030-01-01T00:00:00.000Z"));
    module().putTask(stored);
    detail->saveEdit();
    ASSERT_TRUE(test::waitUntil([&] { return service->actionError().has_value(); }));
    ASSERT_TRUE(idle());
    detail->sync();
    EXPECT_EQ(service->actionError(), u"This task changed in Pemmo. Refresh it before trying again.");
    EXPECT_TRUE(detail->isEditing());
    EXPECT_EQ(service->editDraft(), typed);
    ASSERT_NE(detail->editActionError(), nullptr);
    EXPECT_EQ(detail->editTitle()->text(), u"Send the quote today");

    // A refresh brings the newer copy: the notice shows; keeping the draft on it lets Save go through.
    detail->reload();
    ASSERT_TRUE(idle());
    view->sync();
    detail->sync();
    ASSERT_NE(detail->changedNotice(), nullptr);
    detail->keepDraftOnLatest();
    detail->sync();
    EXPECT_EQ(detail->changedNotice(), nullptr);
    EXPECT_EQ(service->editDraft(), typed);
    detail->saveEdit();
    ASSERT_TRUE(test::waitUntil([&] { return service->notice() == u"Task updated."; }));
    ASSERT_TRUE(test::waitUntil([&] { return !service->editingTask(); }));
    EXPECT_EQ(module().task(QStringLiteral("dev-task-1")).value(QStringLiteral("title")).toString(), u"Send the quote today");
    EXPECT_TRUE(module().patches().last().body.value(QStringLiteral("due_date")).isNull());
}

TEST_F(TaskViewsWidgetTest, ChecklistTicksShowAtOnceAndFailuresAreTakenBack) {
    makeView();
    TaskDetailView* detail = openDetail(QStringLiteral("dev-task-15"));
    ASSERT_NE(detail, nullptr);
    detail->sync();
    EXPECT_EQ(detail->bodyText(QStringLiteral("checklistCounter")), u"Checklist · 1/4");
    // The item without an identifier is read-only even on an editable task.
    const QList<QWidget*> rows = detail->checklistRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3]->objectName(), u"subtaskReadOnly");

    auto* tick = qobject_cast<PemmoButton*>(rows[1]);
    ASSERT_NE(tick, nullptr);
    tick->click();
    EXPECT_EQ(detail->pendingChecks().value(QStringLiteral("dev-sub-2")), true);
    EXPECT_EQ(detail->bodyText(QStringLiteral("checklistCounter")), u"Checklist · 2/4");
    ASSERT_TRUE(test::waitUntil([&] { return detail->pendingChecks().isEmpty(); }));
    ASSERT_TRUE(idle());
    view->sync();
    detail = view->detailView();
    detail->sync();
    EXPECT_EQ(detail->bodyText(QStringLiteral("checklistCounter")), u"Checklist · 2/4");
    ASSERT_EQ(module().subtaskPatches().size(), 1);
    EXPECT_EQ(module().subtaskPatches()[0].body.value(QStringLiteral("completed")), QJsonValue(true));

    // A failed tick returns the box and says so; the next tick hides the line.
    const int fault = dev->injectFault(QStringLiteral("PATCH"), QStringLiteral("/tasks/{id}/subtasks/{subtask_id}"), Fault::status(500));
    detail->toggleSubtask(QStringLiteral("dev-sub-3"), true);
    EXPECT_EQ(detail->bodyText(QStringLiteral("checklistCounter")), u"Checklist · 3/4");
    ASSERT_TRUE(test::waitUntil([&] { return detail->checklistError().has_value(); }));
    EXPECT_EQ(detail->checklistError(), u"Couldn’t update the checklist. Try again.");
    EXPECT_EQ(detail->bodyText(QStringLiteral("checklistCounter")), u"Checklist · 2/4");
    dev->clearFault(fault);
    detail->toggleSubtask(QStringLiteral("dev-sub-3"), true);
    EXPECT_FALSE(detail->checklistError());
    ASSERT_TRUE(test::waitUntil([&] { return detail->pendingChecks().isEmpty(); }));
}

TEST_F(TaskViewsWidgetTest, ATickStartedBeforeARebindSendsNothing) {
    // A sign-in whose token takes a moment to read (as from the keychain): the tick waits for it.
    auto gate = std::make_shared<AsyncEvent>();
    auto holding = std::make_shared<bool>(false);
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    APIClient slow(
        environment, HTTPSession::forService(),
        [this, gate, holding]() -> QCoro::Task<std::optional<QString>> {
            if (*holding) co_await *gate;
            co_return std::optional<QString>(token);
        },
        []() -> QCoro::Task<bool> { co_return true; });
    TaskService tasks(slow, clock);
    tasks.bind(kUser, kWorkspace);
    test::runTask(tasks.loadDetail(QStringLiteral("dev-task-15")));
    ASSERT_TRUE(tasks.selected());
    TaskDetailView detail(tasks, *tasks.selected(), user, {}, {}, &slow);

    *holding = true;
    detail.toggleSubtask(QStringLiteral("dev-sub-2"), true);
    EXPECT_TRUE(detail.pendingChecks().contains(QStringLiteral("dev-sub-2")));
    tasks.bind(QStringLiteral("dev-user-2"), kWorkspace);
    gate->set();
    ASSERT_TRUE(test::waitUntil([&] { return detail.pendingChecks().isEmpty(); }));
    EXPECT_EQ(dev->requestCount(QStringLiteral("PATCH"), QStringLiteral("/tasks/{id}/subtasks/{subtask_id}")), 0);
    EXPECT_TRUE(module().subtaskPatches().isEmpty());
}

TEST_F(TaskViewsWidgetTest, OpenInPemmoGoesToTheTaskPage) {
    WidgetURLCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    makeView();
    view->openInPemmo(listed(QStringLiteral("dev-task-1")));
    TaskDetailView* detail = openDetail(QStringLiteral("dev-task-2"));
    ASSERT_NE(detail, nullptr);
    detail->secondaryButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(browser.urls.size(), 2);
    EXPECT_EQ(browser.urls[0].path(), u"/tasks");
    EXPECT_EQ(browser.urls[0].query(), u"task_id=dev-task-1");
    EXPECT_EQ(browser.urls[1].query(), u"task_id=dev-task-2");
    EXPECT_EQ(browser.urls[0].host(), dev.webBase().host());

    // With an expand callback, the host opens it instead.
    QStringList expanded;
    view.reset();
    service->clearSelection();
    makeView([&](const QString& id) { expanded << id; });
    view->openInPemmo(listed(QStringLiteral("dev-task-3")));
    EXPECT_EQ(expanded, QStringList{QStringLiteral("dev-task-3")});
}

TEST_F(TaskViewsWidgetTest, OnlyTheRowsInViewExist) {
    QList<QJsonObject> many;
    for (int i = 0; i < 2000; ++i) many.append(widgetTask(QStringLiteral("bulk-%1").arg(i), QStringLiteral("Task number %1").arg(i)));
    module().setTasks(many);
    makeView();
    ASSERT_EQ(view->visible().size(), 2000u);
    const qsizetype first = view->rows().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);
    EXPECT_NE(view->row(view->visible()[0].id), nullptr);
    QCoreApplication::processEvents();
    view->scrollToIndex(1500);
    EXPECT_NE(view->row(view->visible()[1500].id), nullptr);
    EXPECT_EQ(view->row(view->visible()[0].id), nullptr);
    EXPECT_LT(view->rows().size(), 40);
}

} // namespace
} // namespace pemmo

#include "TaskViewsWidgetTest.moc"
