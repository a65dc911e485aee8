// The Pulse service's work half against the development service: the queue and the open item,
// decisions with the revision the user saw, bulk decisions, memories and follow-up drafts.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "PulseTestSupport.h"
#include "foundation/APIError.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using dev::Fault;
using dev::Reply;

class PulseWorkServiceTest : public ::testing::Test, protected test::PulseFixture {
protected:
    PulseWork item(const QString& id) {
        for (const PulseWork& w : pulse->workItems())
            if (w.id == id) return w;
        ADD_FAILURE() << "no item " << id.toStdString();
        return {};
    }
    QJsonObject lastBody(const char* pattern) {
        const auto requests = dev->requests("POST", pattern);
        return requests.isEmpty() ? QJsonObject() : requests.last().jsonObject();
    }
};

TEST_F(PulseWorkServiceTest, LoadsTheQueue) {
    run(pulse->loadWork());
    EXPECT_TRUE(pulse->workLoaded());
    EXPECT_TRUE(pulse->workCanWrite());
    EXPECT_EQ(pulse->workItems().size(), 6);
    EXPECT_EQ(pulse->decisionsWaiting(), 2) << "the e-mail and the promise; the stale proposal does not count";
    EXPECT_EQ(pulse->issueCount(), 1);
    EXPECT_FALSE(dev->request("GET", "/oru-pulse/work")->queryItem("timezone").isEmpty());

    // Loose answers: unreadable items skipped, truth values and source lists read as they come.
    struct Case {
        QJsonValue canWrite;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{{true, true}, {0.5, true}, {"YES", true}, {"no", false}, {0, false},
                                           {QJsonValue::Null, false}, {QJsonArray(), false}}) {
        dev->script("GET", "/oru-pulse/work",
                    Reply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"work_id", "w"}, {"revision", "1"}, {"title", "T"}},
                                                                 QJsonObject{{"work_id", "x"}, {"title", "T"}}}},
                                            {"can_write", c.canWrite},
                                            {"unavailable", QJsonArray{"crm", 2, QJsonValue::Null}}}));
        run(pulse->loadWork());
        EXPECT_EQ(pulse->workCanWrite(), c.expected) << c.canWrite.toVariant().toString().toStdString();
        EXPECT_EQ(pulse->workItems().size(), 1);
        EXPECT_EQ(pulse->workUnavailable(), QStringList{"crm"});
    }
}

TEST_F(PulseWorkServiceTest, QueueFailures) {
    run(pulse->loadWork());
    run(pulse->loadWorkDetail("work-email"));
    const QList<PulseWork> items = pulse->workItems();

    // A proxy's page keeps the queue and the open item, and says so.
    dev->injectFault("GET", "/oru-pulse/work", Fault::reply(Reply::html("<html>Portal</html>")));
    run(pulse->loadWork());
    EXPECT_EQ(pulse->workItems(), items);
    EXPECT_TRUE(pulse->selectedWork());
    EXPECT_EQ(pulse->workError(), APIError::invalidResponse().localizedDescription());
    dev->injectFault("GET", "/oru-pulse/work/{id}", Fault::reply(Reply::text("not json")));
    run(pulse->loadWorkDetail("work-email"));
    EXPECT_EQ(pulse->selectedWork()->id, "work-email");
    EXPECT_TRUE(pulse->workError());

    // Refused: unavailable, empty, closed; the next load brings it back.
    dev->injectFault("GET", "/oru-pulse/work", Fault::reply(Reply::error(404, "No queue here")));
    run(pulse->loadWork());
    EXPECT_FALSE(pulse->workAvailable());
    EXPECT_TRUE(pulse->workItems().isEmpty());
    EXPECT_FALSE(pulse->selectedWork());
    EXPECT_EQ(pulse->workError(), "No queue here");
    run(pulse->loadWork());
    EXPECT_TRUE(pulse->workAvailable());
    EXPECT_FALSE(pulse->workError());

    // Signed out: the detail sends nothing and says so.
    pulse->bind(std::nullopt, std::nullopt);
    run(pulse->loadWorkDetail("work-email"));
    EXPECT_FALSE(pulse->selectedWork());
    EXPECT_EQ(pulse->workError(), APIError::unauthenticated().localizedDescription());
}

TEST_F(PulseWorkServiceTest, TheOpenItemFollowsTheQueue) {
    run(pulse->loadWork());
    // Opening A then B before A's answer: B stays.
    hold("GET", "/oru-pulse/work/{id}", [this](const dev::Request& request) {
        for (const QJsonValue& w : module().work().value("items").toArray())
            if (w.toObject().value("work_id") == request.param("id")) return Reply::json(w);
        return Reply::error(404, "gone");
    });
    auto openA = pulse->loadWorkDetail("work-email");
    EXPECT_EQ(pulse->selectedWork()->id, "work-email") << "the list's copy at once";
    auto openB = pulse->loadWorkDetail("work-promise");
    ASSERT_TRUE(release());
    run(std::move(openA));
    EXPECT_EQ(pulse->selectedWork()->id, "work-promise");
    ASSERT_TRUE(release());
    run(std::move(openB));
    EXPECT_EQ(pulse->selectedWork()->id, "work-promise");

    // Closing drops an answer still in flight, and its failure (the fault answers ahead of the hold).
    dev->injectFault("GET", "/oru-pulse/work/{id}", Fault::status(500));
    auto openC = pulse->loadWorkDetail("work-failed");
    pulse->closeWork();
    run(std::move(openC));
    ASSERT_TRUE(dev.waitForRequest("GET", "/oru-pulse/work/{id}", 3));
    EXPECT_FALSE(pulse->selectedWork());
    EXPECT_FALSE(pulse->workError());
}

TEST_F(PulseWorkServiceTest, APollKeepsAnOpenItemThatLeftTheQueueOpen) {
    run(pulse->loadWork());
    run(pulse->loadWorkDetail("work-running"));
    QJsonObject queue = module().work();
    QJsonArray items = queue.value("items").toArray();
    const QJsonObject running = items[3].toObject();
    ASSERT_EQ(running.value("work_id"), "work-running");
    items.removeAt(3);
    queue.insert("items", items);
    module().setWork(queue);

    int changes = 0;
    bool everClosed = false;
    QObject::connect(pulse.get(), &PulseService::changed, [&] {
        ++changes;
        everClosed = everClosed || !pulse->selectedWork();
    });
    QJsonObject fetched = running;
    fetched.insert("status", "completed");
    hold("GET", "/oru-pulse/work/{id}", [fetched](const dev::Request&) { return Reply::json(fetched); });
    auto poll = pulse->loadWork();
    ASSERT_TRUE(waitHeld());
    EXPECT_TRUE(pulse->busy().contains("work-load"));
    // A second poll meanwhile returns at once and sends nothing.
    const int polls = count("GET", "/oru-pulse/work");
    run(pulse->loadWork());
    EXPECT_EQ(count("GET", "/oru-pulse/work"), polls);
    ASSERT_TRUE(release());
    run(std::move(poll));
    EXPECT_GT(changes, 2);
    EXPECT_FALSE(everClosed);
    EXPECT_EQ(pulse->selectedWork()->status, "completed");
    EXPECT_TRUE(pulse->busy().isEmpty());
}

TEST_F(PulseWorkServiceTest, DecisionsCarryTheRevisionSeen) {
    run(pulse->loadWork());
    const PulseWork email = item("work-email");

    // A preview changes nothing yet: no reload.
    const int loads = count("GET", "/oru-pulse/work");
    const auto preview = run(pulse->performWorkAction(email, "revise", JSONObject{{"tone", "short"}}, "Shorter please"));
    ASSERT_TRUE(preview);
    EXPECT_TRUE((*preview)["preview"].isObject());
    EXPECT_EQ(count("GET", "/oru-pulse/work"), loads);
    const QJsonObject sent = lastBody("/oru-pulse/work/{id}/actions");
    EXPECT_EQ(sent.value("revision"), "1");
    EXPECT_EQ(sent.value("params").toObject().value("tone"), "short");
    EXPECT_EQ(sent.value("instruction"), "Shorter please");

    // An approval reloads the queue and follows the new revision.
    const auto approved = run(pulse->performWorkAction(email, "approve", {}, ""));
    ASSERT_TRUE(approved);
    EXPECT_EQ(count("GET", "/oru-pulse/work"), loads + 1);
    EXPECT_EQ(item("work-email").state, "handled");

    // Deciding on the old revision: the queue reloads, then the service's text shows.
    const auto refused = run(pulse->performWorkAction(email, "approve", {}, ""));
    EXPECT_FALSE(refused);
    EXPECT_EQ(count("GET", "/oru-pulse/work"), loads + 2);
    EXPECT_EQ(pulse->workError(), "This item changed since you saw it.");
    EXPECT_TRUE(pulse->busy().isEmpty());

    // A retry names the next run.
    const auto retried = run(pulse->performWorkAction(item("work-failed"), "retry", {}, ""));
    ASSERT_TRUE(retried);
    EXPECT_TRUE((*retried)["next_work_id"].isString());

    // Guards: an unlisted action, or no write access, sends nothing.
    const int posts = count("POST", "/oru-pulse/work/{id}/actions");
    EXPECT_FALSE(run(pulse->performWorkAction(item("work-running"), "approve", {}, "")));
    dev->script("GET", "/oru-pulse/work", Reply::json(QJsonObject{{"items", module().work().value("items")}, {"can_write", false}}));
    run(pulse->loadWork());
    EXPECT_FALSE(run(pulse->performWorkAction(item("work-running"), "pause", {}, "")));
    EXPECT_FALSE(run(pulse->saveMemory(item("work-running"), "T", "C")));
    EXPECT_EQ(count("POST", "/oru-pulse/work/{id}/actions"), posts);
}

TEST_F(PulseWorkServiceTest, BulkDecisionsAndMemory) {
    run(pulse->loadWork());
    const PulseWork stale = item("work-stale");
    const PulseWork email = item("work-email");
    QList<PulseWork> tooMany;
    for (int i = 0; i < 51; ++i) tooMany << stale;
    EXPECT_FALSE(run(pulse->performBulk({}, "dismiss")));
    EXPECT_FALSE(run(pulse->performBulk(tooMany, "dismiss")));
    EXPECT_FALSE(run(pulse->performBulk({stale, item("work-running")}, "dismiss")));
    EXPECT_EQ(count("POST", "/oru-pulse/work/bulk"), 0);

    const auto outcome = run(pulse->performBulk({email, stale}, "dismiss"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ((*outcome)["completed"].intValue(), 2);
    const QJsonArray sent = lastBody("/oru-pulse/work/bulk").value("items").toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject(), (QJsonObject{{"work_id", "work-email"}, {"revision", "1"}}));
    EXPECT_EQ(item("work-stale").status, "dismissed");

    EXPECT_TRUE(run(pulse->saveMemory(item("work-running"), "Budget", "October")));
    EXPECT_EQ(lastBody("/oru-pulse/work/{id}/memory"), (QJsonObject{{"title", "Budget"}, {"content", "October"}}));
    dev->injectFault("POST", "/oru-pulse/work/{id}/memory", Fault::reply(Reply::error(500, "Memory is full")));
    EXPECT_FALSE(run(pulse->saveMemory(item("work-running"), "Budget", "again")));
    EXPECT_EQ(pulse->workError(), "Memory is full");
}

TEST_F(PulseWorkServiceTest, FollowUpDrafts) {
    run(pulse->loadWork());
    const PulseWork promise = item("work-promise");
    const JSONValue draft = run(pulse->followUpDraft(promise, false, JSONValue()));
    EXPECT_EQ(draft["revision"].stringValue(), "1");

    // Preparing against what was fetched, then against something that is no draft ("0").
    const JSONValue prepared = run(pulse->followUpDraft(promise, true, draft));
    EXPECT_EQ(prepared["revision"].stringValue(), "2");
    EXPECT_EQ(lastBody("/oru-memory/commitments/{id}/followup/draft"), (QJsonObject{{"revision", "1"}, {"task_revision", "1"}}));
    EXPECT_THROW(run(pulse->followUpDraft(promise, true, JSONValue("stale"))), APIError);
    EXPECT_EQ(lastBody("/oru-memory/commitments/{id}/followup/draft").value("revision"), "0");

    // Without a source nothing is sent; without write access the access text, not the signed-out one.
    const int sent = dev->requests().size();
    try {
        run(pulse->followUpDraft(item("work-email"), false, JSONValue()));
        ADD_FAILURE() << "no source must fail";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::InvalidResponse);
    }
    dev->script("GET", "/oru-pulse/work", Reply::json(QJsonObject{{"items", module().work().value("items")}, {"can_write", false}}));
    run(pulse->loadWork());
    try {
        run(pulse->followUpDraft(item("work-promise"), true, draft));
        ADD_FAILURE() << "no write access must fail";
    } catch (const APIError& error) {
        EXPECT_EQ(error.localizedDescription(), APIError::statusMessage(403));
    }
    EXPECT_EQ(dev->requests().size(), sent + 1) << "only the queue load";
}

} // namespace
} // namespace pemmo
