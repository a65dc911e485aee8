// The task service against the development service on loopback, signed in, on a manual clock.
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Tasks.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo {
namespace {

using dev::Fault;
using dev::Reply;

const QString kList = QStringLiteral("/tasks/list");
const QString kOne = QStringLiteral("/tasks/{id}");
const QString kUser = QStringLiteral("dev-user-1");
const QString kWorkspace = QStringLiteral("dev-workspace-1");

// The result of a task started now and finished later.
template <typename T>
struct Pending {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    T value() const { return result->value(); }
};

template <typename T>
Pending<T> start(QCoro::Task<T> task) {
    Pending<T> pending;
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r) -> QCoro::Task<void> {
        r->emplace(co_await std::move(t));
    }(std::move(task), pending.result);
    return pending;
}

Pending<bool> start(QCoro::Task<void> task) {
    Pending<bool> pending;
    [](QCoro::Task<void> t, std::shared_ptr<std::optional<bool>> r) -> QCoro::Task<void> {
        co_await std::move(t);
        r->emplace(true);
    }(std::move(task), pending.result);
    return pending;
}

QJsonObject taskJson(const QString& id, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("task_id"), id);
    if (!extra.contains(QStringLiteral("title"))) extra.insert(QStringLiteral("title"), QString(QStringLiteral("Task ") + id));
    return extra;
}

QString invalidText() {
    return APIError::invalidResponse().localizedDescription();
}

class TaskServiceTest : public ::testing::Test {
protected:
    TaskServiceTest() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return true; });
        fresh();
    }

    // A new service bound to the development user, its list not loaded.
    void fresh() {
        service.reset();
        service = std::make_unique<TaskService>(*api, clock);
        service->bind(kUser, kWorkspace);
    }
    void reload() { test::runTask(service->refresh()); }
    const PemmoTask* find(const QString& id) const {
        for (const PemmoTask& task : service->tasks()) {
            if (task.id == id) return &task;
        }
        return nullptr;
    }
    PemmoTask listed(const QString& id) const {
        const PemmoTask* task = find(id);
        EXPECT_NE(task, nullptr) << id.toStdString();
        return task ? *task : PemmoTask{};
    }
    dev::TasksModule& module() { return *dev::TasksModule::of(dev.service()); }
    int requests(const QString& method, const QString& pattern) { return dev->requestCount(method, pattern); }
    // Every request of the route waits in `held` until the test answers it.
    void hold(const QString& method, const QString& pattern) {
        dev->routeDeferred(method, pattern, [this](const dev::Request&, dev::Responder responder) { held.append(responder); });
    }
    bool waitHeld(int n) {
        return test::waitUntil([&] { return held.size() >= n; });
    }

    dev::DevServiceTestHarness dev;
    QString token;
    test::ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<TaskService> service;
    QList<dev::Responder> held;
};

TEST_F(TaskServiceTest, ReloadPublishesTheListedTasksOnce) {
    QSignalSpy changes(service.get(), &TaskService::changed);
    reload();
    // Twenty seeded tasks; the archived, the deleted and the hidden commitment are not listed.
    EXPECT_EQ(service->tasks().size(), 17u);
    for (const char* hidden : {"dev-task-8", "dev-task-9", "dev-task-10"}) EXPECT_EQ(find(QString::fromLatin1(hidden)), nullptr);
    EXPECT_TRUE(service->hasLoaded());
    EXPECT_FALSE(service->isLoading());
    EXPECT_EQ(service->lastRefreshed(), clock.now());
    EXPECT_EQ(changes.count(), 2); // loading on, then the list with loading off
    const auto request = dev->request(QStringLiteral("GET"), kList);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query.toString(QUrl::FullyDecoded),
              QStringLiteral("include_details=false&limit=200&page=1&sort_by=created_at&sort_order=desc"));
    EXPECT_FALSE(listed(QStringLiteral("dev-task-15")).raw.contains(QStringLiteral("subtasks"))); // lean

    // 450 tasks come in three pages and are still published in one assignment.
    QList<QJsonObject> many;
    for (int i = 0; i < 450; ++i)
        many.append(taskJson(QStringLiteral("m%1").arg(i), {{QStringLiteral("created_at"), QStringLiteral("2025-01-01T00:00:%1.000Z").arg(i % 60, 2, 10, QLatin1Char('0'))}}));
    module().setTasks(many);
    changes.clear();
    const int before = requests(QStringLiteral("GET"), kList);
    reload();
    EXPECT_EQ(requests(QStringLiteral("GET"), kList) - before, 3);
    EXPECT_EQ(service->tasks().size(), 450u);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(TaskServiceTest, PagingTable) {
    const auto elements = [](int from, int count, QJsonObject extra = {}) {
        QJsonArray out;
        for (int i = from; i < from + count; ++i) out.append(taskJson(QStringLiteral("p%1").arg(i), extra));
        return out;
    };
    const auto page = [](QJsonArray tasks, QJsonValue total) {
        QJsonObject reply{{QStringLiteral("tasks"), tasks}};
        if (!total.isUndefined()) reply.insert(QStringLiteral("total"), total);
        return reply;
    };
    const struct {
        const char* name;
        std::function<QJsonObject(int)> reply;
        int requests;
        std::optional<size_t> published; // absent: the reload fails
    } cases[] = {
        {"empty", [&](int) { return page({}, 0); }, 1, 0},
        {"three pages", [&](int p) { return page(elements((p - 1) * 200, p < 3 ? 200 : 50), 450); }, 3, 450},
        {"page ignored", [&](int) { return page(elements(0, 200), 450); }, 3, 200},
        {"empty page before the total", [&](int p) { return page(p == 1 ? elements(0, 200) : QJsonArray(), 300); }, 2, std::nullopt},
        {"element without title",
         [&](int p) {
             QJsonArray tasks = elements((p - 1) * 200, 200);
             if (p == 2) tasks[5] = QJsonObject{{QStringLiteral("task_id"), QStringLiteral("untitled")}};
             return page(tasks, 400);
         },
         2, std::nullopt},
        {"total as text", [&](int p) { return page(elements((p - 1) * 200, p == 1 ? 200 : 50), QStringLiteral("250")); }, 2, 250},
        {"total missing", [&](int) { return page(elements(0, 10), QJsonValue(QJsonValue::Undefined)); }, 1, std::nullopt},
        {"total never reached", [&](int p) { return page(elements((p - 1) * 200, 200), 1e9); }, TaskService::kMaxPages, std::nullopt},
        {"unlisted count towards the total",
         [&](int) {
             QJsonArray tasks = elements(0, 1);
             tasks.append(taskJson(QStringLiteral("gone"), {{QStringLiteral("status"), QStringLiteral("archived")}}));
             tasks.append(taskJson(QStringLiteral("deleted"), {{QStringLiteral("deleted_at"), QStringLiteral("2025-01-01T00:00:00Z")}}));
             return page(tasks, 3);
         },
         1, 1},
    };
    const PemmoTask keep = *PemmoTask::fromJson(JSONValue::object({{"task_id", "keep"}, {"title", "Kept"}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev->route(QStringLiteral("GET"), kList, [&](const dev::Request& request) {
            return Reply::json(c.reply(request.queryItem(QStringLiteral("page")).toInt()));
        });
        fresh();
        service->upsert(keep);
        const int before = requests(QStringLiteral("GET"), kList);
        reload();
        EXPECT_EQ(requests(QStringLiteral("GET"), kList) - before, c.requests);
        EXPECT_FALSE(service->isLoading());
        if (c.published) {
            EXPECT_EQ(service->tasks().size(), *c.published);
            EXPECT_FALSE(service->listError());
            EXPECT_TRUE(service->hasLoaded());
        } else {
            EXPECT_EQ(service->listError(), QStringLiteral("Couldn’t refresh tasks. ") + invalidText());
            ASSERT_EQ(service->tasks().size(), 1u); // the old list stays
            EXPECT_EQ(service->tasks()[0], keep);
            EXPECT_FALSE(service->hasLoaded());
        }
    }
    // A failed request publishes the server's text.
    dev->injectFault(QStringLiteral("GET"), kList, Fault::status(500, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Boom")}}));
    fresh();
    reload();
    EXPECT_EQ(service->listError(), QStringLiteral("Couldn’t refresh tasks. Boom"));
}

TEST_F(TaskServiceTest, BindingDropsWhatTheOldBindingStarted) {
    hold(QStringLiteral("GET"), kList);
    Pending<bool> first = start(service->refresh());
    ASSERT_TRUE(waitHeld(1));
    EXPECT_TRUE(service->isLoading());
    // A reload while one runs does nothing.
    EXPECT_TRUE(start(service->refresh()).done());
    // The same binding again changes nothing.
    service->bind(kUser, kWorkspace);
    EXPECT_TRUE(service->isLoading());
    // Another workspace wipes the state; the late page is dropped.
    service->bind(kUser, QStringLiteral("dev-workspace-2"));
    EXPECT_FALSE(service->isLoading());
    held.takeFirst().reply(Reply::json(QJsonObject{{QStringLiteral("tasks"), QJsonArray{taskJson(QStringLiteral("late"))}},
                                                   {QStringLiteral("total"), 1}}));
    ASSERT_TRUE(test::waitUntil([&] { return first.done(); }));
    EXPECT_TRUE(service->tasks().empty());
    EXPECT_FALSE(service->hasLoaded());
    EXPECT_FALSE(service->isLoading());

    // Signed out, a reload and a create send nothing.
    service->bind(std::nullopt, std::nullopt);
    TaskDraft draft;
    draft.title = QStringLiteral("Nothing");
    EXPECT_TRUE(start(service->refresh()).done());
    EXPECT_FALSE(test::runTask(service->create(draft)));
    EXPECT_EQ(held.size(), 0);
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")), 0);
}

TEST_F(TaskServiceTest, PollingReloadsAtOnceAndEvery30Seconds) {
    const auto listRequests = [&] { return requests(QStringLiteral("GET"), kList); };
    const auto asleep = [&] { return test::waitUntil([&] { return !service->isLoading() && clock.pendingSleeps() == 1; }); };
    service->setPolling(true);
    ASSERT_TRUE(asleep());
    EXPECT_EQ(listRequests(), 1);
    EXPECT_EQ(clock.requestedSleeps().back(), std::chrono::milliseconds(30000));
    clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(listRequests(), 1);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 2; }));
    ASSERT_TRUE(asleep());

    // Showing the popover again restarts the loop with an immediate reload; the old loop ends.
    service->setPolling(true);
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 3; }));
    ASSERT_TRUE(asleep());
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(test::waitUntil([&] { return listRequests() == 4; }));
    ASSERT_TRUE(asleep());

    // A pass that finds a write in flight skips its reload and keeps polling.
    hold(QStringLiteral("PATCH"), kOne);
    Pending<bool> write = start(service->setStatus(listed(QStringLiteral("dev-task-1")), QStringLiteral("done")));
    ASSERT_TRUE(waitHeld(1));
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(asleep());
    EXPECT_EQ(listRequests(), 4);

    // Signed out, the passes send nothing; the loop ends with the service.
    service->bind(std::nullopt, std::nullopt);
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(asleep());
    EXPECT_EQ(listRequests(), 4);
    service.reset();
    EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; }));
}

TEST_F(TaskServiceTest, DetailLoad) {
    reload();
    const QString id = QStringLiteral("dev-task-15");
    test::runTask(service->loadDetail(id, listed(id)));
    ASSERT_TRUE(service->selected());
    EXPECT_TRUE(service->selected()->raw.contains(QStringLiteral("subtasks")));
    EXPECT_FALSE(service->isLoadingDetail());
    // A lean list reload keeps the details of the selected task.
    reload();
    ASSERT_TRUE(service->selected());
    EXPECT_TRUE(service->selected()->raw.contains(QStringLiteral("comments")));

    // The selected task archived on the server: the reload closes it and says so.
    QJsonObject archived = module().task(id);
    archived.insert(QStringLiteral("status"), QStringLiteral("archived"));
    module().putTask(archived);
    reload();
    EXPECT_FALSE(service->selected());
    EXPECT_EQ(service->notice(), QStringLiteral("This task is no longer available."));

    const struct {
        const char* name;
        std::function<void()> setUp;
        QString id;
        bool removed;
        std::optional<QString> detailError;
    } cases[] = {
        {"unknown", [] {}, QStringLiteral("dev-missing"), true, std::nullopt},
        {"gone", [&] { dev->injectFault(QStringLiteral("GET"), kOne, Fault::status(410)); }, QStringLiteral("dev-task-1"), true, std::nullopt},
        {"other identifier",
         [&] { dev->script(QStringLiteral("GET"), kOne, Reply::json(QJsonObject{{QStringLiteral("task"), taskJson(QStringLiteral("dev-task-3"))}})); },
         QStringLiteral("dev-task-2"), false, QStringLiteral("Couldn’t load the full details. ") + invalidText()},
        {"server failure",
         [&] { dev->injectFault(QStringLiteral("GET"), kOne, Fault::status(500, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Boom")}})); },
         QStringLiteral("dev-task-2"), false, QStringLiteral("Couldn’t load the full details. Boom")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reload();
        c.setUp();
        test::runTask(service->loadDetail(c.id));
        EXPECT_EQ(find(c.id) == nullptr, c.removed);
        EXPECT_EQ(service->detailError(), c.detailError);
        EXPECT_FALSE(service->isLoadingDetail());
        if (c.removed) {
            EXPECT_FALSE(service->selected());
            EXPECT_EQ(service->notice(), QStringLiteral("This task is no longer available."));
        }
    }

    // A reply that arrives after the selection was closed changes nothing.
    hold(QStringLiteral("GET"), kOne);
    Pending<bool> late = start(service->loadDetail(QStringLiteral("dev-task-2"), listed(QStringLiteral("dev-task-2"))));
    ASSERT_TRUE(waitHeld(1));
    EXPECT_TRUE(service->isLoadingDetail());
    service->clearSelection();
    held.takeFirst().reply(Reply::json(QJsonObject{{QStringLiteral("task"), taskJson(QStringLiteral("dev-task-2"))}}));
    ASSERT_TRUE(test::waitUntil([&] { return late.done(); }));
    EXPECT_FALSE(service->selected());
    EXPECT_FALSE(service->isLoadingDetail());
}

TEST_F(TaskServiceTest, Create) {
    int created = 0;
    service->onCreated = [&] { ++created; };
    TaskDraft draft;
    draft.title = QStringLiteral("   ");
    EXPECT_FALSE(test::runTask(service->create(draft)));
    EXPECT_EQ(service->actionError(), QStringLiteral("Give your task a title."));
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")), 0);

    reload();
    draft.title = QStringLiteral(" Send the deck ");
    draft.tags = QStringList{QStringLiteral("q3")};
    EXPECT_TRUE(test::runTask(service->create(draft)));
    EXPECT_EQ(service->notice(), QStringLiteral("Task added to Pemmo."));
    EXPECT_FALSE(service->actionError());
    EXPECT_EQ(created, 1);
    ASSERT_EQ(service->tasks().size(), 18u);
    EXPECT_EQ(service->tasks().back().title, QStringLiteral("Send the deck"));
    EXPECT_EQ(module().creates().last().value(QStringLiteral("assignee")).toString(), kUser);
    EXPECT_EQ(service->tasks().back().string(QStringLiteral("created_by")), kUser);

    dev->injectFault(QStringLiteral("POST"), QStringLiteral("/tasks/create"),
                     Fault::status(500, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Boom")}}));
    EXPECT_FALSE(test::runTask(service->create(draft)));
    EXPECT_EQ(service->actionError(),
              QStringLiteral("Couldn’t confirm the task was saved. Your draft is here; refresh before retrying. Boom"));
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(service->isCreating());

    // A create takes over from a reload in flight, and a rebind meanwhile drops the create.
    hold(QStringLiteral("GET"), kList);
    hold(QStringLiteral("POST"), QStringLiteral("/tasks/create"));
    Pending<bool> reloading = start(service->refresh());
    ASSERT_TRUE(waitHeld(1));
    Pending<bool> creating = start(service->create(draft));
    EXPECT_FALSE(service->isLoading());
    EXPECT_TRUE(service->isCreating());
    ASSERT_TRUE(waitHeld(2));
    EXPECT_FALSE(test::runTask(service->create(draft))); // one create at a time
    held[0].reply(Reply::json(QJsonObject{{QStringLiteral("tasks"), QJsonArray()}, {QStringLiteral("total"), 0}}));
    ASSERT_TRUE(test::waitUntil([&] { return reloading.done(); }));
    EXPECT_EQ(service->tasks().size(), 18u); // the superseded reload published nothing
    service->bind(QStringLiteral("dev-user-2"), kWorkspace);
    held[1].reply(Reply::json(QJsonObject{{QStringLiteral("task"), taskJson(QStringLiteral("late"))}}));
    ASSERT_TRUE(test::waitUntil([&] { return creating.done(); }));
    EXPECT_FALSE(creating.value());
    EXPECT_TRUE(service->tasks().empty());
    EXPECT_FALSE(service->notice());
    EXPECT_FALSE(service->isCreating());
    EXPECT_EQ(created, 1);
}

TEST_F(TaskServiceTest, StatusChangeTable) {
    const QString id = QStringLiteral("dev-task-2"); // "in_progress"
    const QString generic = QStringLiteral("Couldn’t confirm the change. Refresh before retrying. ");
    const QString conflict = QStringLiteral("This task changed in Pemmo. Refresh it before trying again.");
    const QString gone = QStringLiteral("This task is no longer available.");
    const struct {
        const char* name;
        std::function<void()> setUp;
        bool result;
        std::optional<QString> statusAfter; // absent: the task left the list
        std::optional<QString> notice;
        std::optional<QString> actionError;
    } cases[] = {
        {"confirmed", [] {}, true, QStringLiteral("done"), QStringLiteral("Task completed."), std::nullopt},
        {"changed on the server",
         [&] {
             QJsonObject task = module().task(id);
             task.insert(QStringLiteral("updated_at"), QStringLiteral("2030-01-01T00:00:00.000Z"));
             module().putTask(task);
         },
         false, QStringLiteral("in_progress"), std::nullopt, conflict},
        {"not found", [&] { dev->injectFault(QStringLiteral("PATCH"), kOne, Fault::status(404)); }, false, std::nullopt, gone, std::nullopt},
        {"gone", [&] { dev->injectFault(QStringLiteral("PATCH"), kOne, Fault::status(410)); }, false, std::nullopt, gone, std::nullopt},
        {"reply without task", [&] { dev->script(QStringLiteral("PATCH"), kOne, Reply::json(QJsonObject())); }, false,
         QStringLiteral("in_progress"), std::nullopt, generic + invalidText()},
        {"reply of another task",
         [&] { dev->script(QStringLiteral("PATCH"), kOne, Reply::json(QJsonObject{{QStringLiteral("task"), taskJson(QStringLiteral("x"))}})); },
         false, QStringLiteral("in_progress"), std::nullopt, generic + invalidText()},
        {"archived reply",
         [&] {
             dev->script(QStringLiteral("PATCH"), kOne,
                         Reply::json(QJsonObject{{QStringLiteral("task"), taskJson(id, {{QStringLiteral("status"), QStringLiteral("archived")}})}}));
         },
         false, std::nullopt, gone, std::nullopt},
        {"server failure",
         [&] { dev->injectFault(QStringLiteral("PATCH"), kOne, Fault::status(500, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Boom")}})); },
         false, QStringLiteral("in_progress"), std::nullopt, generic + QStringLiteral("Boom")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module().setTasks(dev::TasksModule::seedTasks(QDate::currentDate()));
        fresh();
        reload();
        const PemmoTask before = listed(id);
        c.setUp();
        EXPECT_EQ(test::runTask(service->setStatus(before, QStringLiteral("done"))), c.result);
        const PemmoTask* after = find(id);
        EXPECT_EQ(after ? std::optional<QString>(after->status()) : std::nullopt, c.statusAfter);
        if (after && !c.result) { EXPECT_EQ(*after, before); } // the previous copy is back
        EXPECT_EQ(service->notice(), c.notice);
        EXPECT_EQ(service->actionError(), c.actionError);
        EXPECT_TRUE(service->updating().isEmpty());
        EXPECT_EQ(service->undo().has_value(), c.result);
    }
    // The version went with the change; a conflict message lasts until the next reload.
    const auto confirmed = dev->request(QStringLiteral("PATCH"), kOne, 1);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->jsonObject(),
              (QJsonObject{{QStringLiteral("status"), QStringLiteral("done")},
                           {QStringLiteral("expected_updated_at"),
                            dev::TasksModule::seedTasks(QDate::currentDate())[1].value(QStringLiteral("updated_at"))}}));
    fresh();
    reload();
    QJsonObject stale = module().task(id);
    stale.insert(QStringLiteral("updated_at"), QStringLiteral("2031-01-01T00:00:00.000Z"));
    module().putTask(stale);
    EXPECT_FALSE(test::runTask(service->setStatus(listed(id), QStringLiteral("done"))));
    EXPECT_EQ(service->actionError(), conflict);
    reload();
    EXPECT_FALSE(service->actionError());
}

TEST_F(TaskServiceTest, StatusChangeGuardsAndUndo) {
    reload();
    const QString id = QStringLiteral("dev-task-2");
    // A task that may not be changed sends nothing and keeps the messages.
    service->removeTask(QStringLiteral("nothing"));
    EXPECT_FALSE(test::runTask(service->setStatus(listed(QStringLiteral("dev-task-16")), QStringLiteral("done"))));
    EXPECT_EQ(service->notice(), QStringLiteral("This task is no longer available."));
    EXPECT_EQ(requests(QStringLiteral("PATCH"), kOne), 0);

    // Complete, then undo back to "in_progress"; the undo's reopen offers no undo of its own.
    ASSERT_TRUE(test::runTask(service->setStatus(listed(id), QStringLiteral("done"))));
    EXPECT_EQ(service->undo(), (TaskService::Undo{id, QStringLiteral("in_progress")}));
    test::runTask(service->undoLastChange());
    EXPECT_EQ(listed(id).status(), QStringLiteral("in_progress"));
    EXPECT_EQ(module().task(id).value(QStringLiteral("status")).toString(), QStringLiteral("in_progress"));
    EXPECT_EQ(service->notice(), QStringLiteral("Task reopened."));
    EXPECT_FALSE(service->undo());

    // A task without status or version: the undo restores "todo"; no version is sent.
    const PemmoTask bare = *PemmoTask::fromJson(JSONValue::object({{"task_id", "dev-bare"}, {"title", "Bare"}}));
    module().putTask(taskJson(QStringLiteral("dev-bare"), {{QStringLiteral("title"), QStringLiteral("Bare")}}));
    ASSERT_TRUE(test::runTask(service->setStatus(bare, QStringLiteral("done"))));
    EXPECT_FALSE(module().patches().last().body.contains(QStringLiteral("expected_updated_at")));
    EXPECT_EQ(service->undo(), (TaskService::Undo{QStringLiteral("dev-bare"), QStringLiteral("todo")}));
    // Once the task has left the list the undo is withdrawn, and an undo does nothing.
    service->removeTask(QStringLiteral("dev-bare"));
    EXPECT_FALSE(service->undo());
    const int patches = requests(QStringLiteral("PATCH"), kOne);
    test::runTask(service->undoLastChange());
    EXPECT_EQ(requests(QStringLiteral("PATCH"), kOne), patches);

    // A task that was not in the list and met a conflict leaves no trace.
    const PemmoTask outsider = *PemmoTask::fromJson(JSONValue::object({{"task_id", "dev-task-3"}, {"title", "Old"}, {"updated_at", "stale"}}));
    service->removeTask(QStringLiteral("dev-task-3"));
    EXPECT_FALSE(test::runTask(service->setStatus(outsider, QStringLiteral("done"))));
    EXPECT_EQ(find(QStringLiteral("dev-task-3")), nullptr);

    // A second toggle while the first is in flight sends nothing; a sign-out meanwhile drops the answer.
    hold(QStringLiteral("PATCH"), kOne);
    Pending<bool> first = start(service->setStatus(listed(id), QStringLiteral("done")));
    EXPECT_EQ(listed(id).status(), QStringLiteral("done")); // at once
    EXPECT_TRUE(service->updating().contains(id));
    EXPECT_FALSE(test::runTask(service->setStatus(listed(id), QStringLiteral("todo"))));
    ASSERT_TRUE(waitHeld(1));
    service->bind(std::nullopt, std::nullopt);
    held.takeFirst().reply(Reply::json(QJsonObject{{QStringLiteral("task"), module().task(id)}}));
    ASSERT_TRUE(test::waitUntil([&] { return first.done(); }));
    EXPECT_FALSE(first.value());
    EXPECT_TRUE(service->tasks().empty());
    EXPECT_FALSE(service->notice());
    EXPECT_TRUE(service->updating().isEmpty());
    EXPECT_EQ(held.size(), 0);
}

TEST_F(TaskServiceTest, EditUnderTheVersionCheck) {
    reload();
    const QString id = QStringLiteral("dev-task-15");
    test::runTask(service->loadDetail(id, listed(id)));
    const PemmoTask original = *service->selected();
    TaskEditDraft draft = TaskEditDraft::fromTask(original);
    EXPECT_FALSE(test::runTask(service->update(original, JSONObject())));
    draft.title = QStringLiteral("Build the plan with the sponsor");
    draft.dueDate.reset();
    ASSERT_TRUE(test::runTask(service->update(original, draft.requestBody().objectValue())));
    EXPECT_EQ(service->notice(), QStringLiteral("Task updated."));
    EXPECT_FALSE(service->undo());
    EXPECT_EQ(listed(id).title, QStringLiteral("Build the plan with the sponsor"));
    EXPECT_TRUE(service->selected()->raw.contains(QStringLiteral("subtasks"))); // details survive the reply
    const QJsonObject sent = module().patches().last().body;
    EXPECT_EQ(sent.value(QStringLiteral("expected_updated_at")).toString(), *original.updatedAt());
    EXPECT_TRUE(sent.value(QStringLiteral("due_date")).isNull());
    EXPECT_TRUE(module().task(id).value(QStringLiteral("due_date")).isNull());

    // The same edit from the stale copy meets the service's version check.
    EXPECT_FALSE(test::runTask(service->update(original, draft.requestBody().objectValue())));
    EXPECT_EQ(service->actionError(), QStringLiteral("This task changed in Pemmo. Refresh it before trying again."));
    EXPECT_EQ(listed(id).title, QStringLiteral("Build the plan with the sponsor"));
    // A fresh detail load of that task clears the conflict.
    test::runTask(service->loadDetail(id));
    EXPECT_FALSE(service->actionError());
}

TEST_F(TaskServiceTest, WebLink) {
    EXPECT_EQ(service->webURL(), dev.webUrl(QStringLiteral("/tasks")));
    EXPECT_EQ(service->webURL(QStringLiteral("a b&c=d+e/f")).toString(QUrl::FullyEncoded),
              dev.webUrl(QStringLiteral("/tasks")).toString() + QStringLiteral("?task_id=a%20b%26c%3Dd%2Be%2Ff"));
}

} // namespace
} // namespace pemmo
