// The Pulse service's feed half against the development service: binding and generations, busy
// keys, the feed's answers and failures, live updates folded into one reload, and topic actions.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "PulseTestSupport.h"
#include "foundation/APIError.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using dev::Fault;
using dev::Reply;

QStringList topicIds(const QList<PulseTopic>& topics) {
    QStringList ids;
    for (const PulseTopic& t : topics) ids << t.id + ":" + t.status;
    return ids;
}

QJsonObject feedWith(const QJsonObject& members) {
    QJsonObject feed{{"topics", QJsonArray{QJsonObject{{"topic_id", "a"}, {"title", "A"}, {"horizon", "today"}, {"status", "seen"}}}}};
    for (auto it = members.begin(); it != members.end(); ++it) feed.insert(it.key(), it.value());
    return feed;
}

class PulseServiceTest : public ::testing::Test, protected test::PulseFixture {};

TEST_F(PulseServiceTest, LoadsTheSeededFeed) {
    int changes = 0;
    QObject::connect(pulse.get(), &PulseService::changed, [&] { ++changes; });
    run(pulse->load(true));
    EXPECT_TRUE(pulse->loaded());
    EXPECT_EQ(pulse->topics().size(), 5);
    EXPECT_EQ(pulse->state(), PulseState::news);
    EXPECT_EQ(pulse->headline(), "One call ahead and two customers waiting");
    EXPECT_TRUE(pulse->lastRefreshAt());
    EXPECT_EQ(pulse->sections().size(), 4);
    EXPECT_EQ(pulse->newCount(), 1);
    EXPECT_EQ(pulse->whisperLine(), pulse->headline());
    EXPECT_TRUE(pulse->busy().isEmpty());
    EXPECT_GT(changes, 0);
    const auto request = dev->request("GET", "/oru-pulse");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->queryItem("timezone").isEmpty());
    EXPECT_EQ(count("POST", "/oru-pulse/refresh"), 0) << "the seeded feed is not stale";
}

TEST_F(PulseServiceTest, ReadsFeedAnswers) {
    struct Case {
        const char* name;
        QJsonObject feed;
        bool enabled;
        bool canWrite;
        PulseState state;
    };
    const std::vector<Case> cases{
        {"enabled no", feedWith({{"enabled", "no"}}), false, true, PulseState::quiet},
        {"enabled null", feedWith({{"enabled", QJsonValue::Null}}), true, true, PulseState::calm},
        {"can_write 0", feedWith({{"can_write", 0}}), true, false, PulseState::calm},
        {"can_write []", feedWith({{"can_write", QJsonArray()}}), true, true, PulseState::calm},
        {"agent thinking", feedWith({{"agent", QJsonObject{{"state", "thinking"}}}}), true, true, PulseState::thinking},
        {"unknown state", feedWith({{"agent", QJsonObject{{"state", "Thinking"}}}}), true, true, PulseState::calm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pulse->bind(std::nullopt, std::nullopt);
        pulse->bind(kUser, kWorkspace);
        dev->script("GET", "/oru-pulse", Reply::json(c.feed));
        run(pulse->load(false));
        EXPECT_EQ(pulse->enabled(), c.enabled);
        EXPECT_EQ(pulse->canWrite(), c.canWrite);
        EXPECT_EQ(pulse->state(), c.state);
        EXPECT_TRUE(pulse->loaded());
        EXPECT_FALSE(pulse->error());
    }
}

TEST_F(PulseServiceTest, AStaleFeedIsRebuiltAndThinkingIsRestored) {
    // "y" is not a truth value; TRUE and 2 are; a load without refreshIfStale never rebuilds.
    dev->script("GET", "/oru-pulse", Reply::json(feedWith({{"stale", "y"}})));
    run(pulse->load(true));
    dev->script("GET", "/oru-pulse", Reply::json(feedWith({{"stale", 2}})));
    run(pulse->load(false));
    EXPECT_EQ(count("POST", "/oru-pulse/refresh"), 0);

    QList<PulseState> seen;
    QObject::connect(pulse.get(), &PulseService::changed, [&] {
        if (seen.isEmpty() || seen.last() != pulse->state()) seen << pulse->state();
    });
    dev->script("GET", "/oru-pulse", Reply::json(feedWith({{"stale", "TRUE"}})));
    // The rebuild's answer switches the feed off: it names no state, so the former one returns.
    dev->script("POST", "/oru-pulse/refresh", Reply::json(QJsonObject{{"enabled", false}}));
    run(pulse->load(true));
    EXPECT_EQ(count("POST", "/oru-pulse/refresh"), 1);
    EXPECT_EQ(seen, (QList<PulseState>{PulseState::calm, PulseState::thinking, PulseState::calm}));
    EXPECT_FALSE(pulse->enabled());
    EXPECT_TRUE(pulse->busy().isEmpty());

    // No rebuild without write access.
    dev->script("GET", "/oru-pulse", Reply::json(feedWith({{"stale", true}, {"can_write", false}})));
    run(pulse->load(true));
    EXPECT_EQ(count("POST", "/oru-pulse/refresh"), 1);
}

TEST_F(PulseServiceTest, FeedFailures) {
    run(pulse->load(false));
    const auto topics = pulse->topics();
    const auto headline = pulse->headline();

    // Switched off for the workspace: no text, headline and write flag kept.
    dev->injectFault("GET", "/oru-pulse", Fault::status(503));
    run(pulse->load(false));
    EXPECT_FALSE(pulse->enabled());
    EXPECT_TRUE(pulse->topics().isEmpty());
    EXPECT_TRUE(pulse->loaded());
    EXPECT_FALSE(pulse->error());
    EXPECT_EQ(pulse->headline(), headline);

    // A 403 takes the write flag away, without a text.
    dev->injectFault("GET", "/oru-pulse", Fault::status(403));
    run(pulse->load(false));
    EXPECT_FALSE(pulse->canWrite());
    EXPECT_FALSE(pulse->error());

    // A proxy's page in place of the feed is no feed: the text shows, the topics stay.
    run(pulse->load(false));
    ASSERT_EQ(pulse->topics(), topics);
    dev->injectFault("GET", "/oru-pulse", Fault::reply(Reply::html("<html>Sign in to the network</html>")));
    run(pulse->load(false));
    EXPECT_EQ(pulse->topics(), topics);
    EXPECT_EQ(pulse->error(), APIError::invalidResponse().localizedDescription());

    // Other errors show their text; the next load clears it.
    dev->injectFault("GET", "/oru-pulse", Fault::reply(Reply::error(500, "Feed is down")));
    run(pulse->load(false));
    EXPECT_EQ(pulse->error(), "Feed is down");
    run(pulse->load(false));
    EXPECT_FALSE(pulse->error());
}

TEST_F(PulseServiceTest, BusyKeysAndGenerations) {
    hold("GET", "/oru-pulse", [this](const dev::Request&) { return Reply::json(module().feed()); });
    auto first = pulse->load(false);
    ASSERT_TRUE(waitHeld());
    EXPECT_TRUE(pulse->busy().contains("load"));
    // A second load returns at once and sends nothing.
    run(pulse->load(false));
    EXPECT_EQ(count("GET", "/oru-pulse"), 1);

    // Binding the same account changes nothing; another one starts a new generation, and the
    // first answer, arriving then, is dropped.
    pulse->bind(kUser, kWorkspace);
    EXPECT_TRUE(pulse->busy().contains("load"));
    pulse->bind(kUser, "dev-workspace-2");
    EXPECT_TRUE(pulse->busy().isEmpty());
    ASSERT_TRUE(release());
    run(std::move(first));
    EXPECT_TRUE(pulse->topics().isEmpty());
    EXPECT_FALSE(pulse->loaded());
    EXPECT_TRUE(pulse->busy().isEmpty());

    // Signed out: nothing is sent.
    pulse->bind(std::nullopt, std::nullopt);
    run(pulse->load(false));
    run(pulse->loadWork());
    EXPECT_EQ(count("GET", "/oru-pulse"), 1);
    EXPECT_FALSE(pulse->workLoaded());
}

TEST_F(PulseServiceTest, LiveUpdatesFoldIntoOneReload) {
    // Another workspace's update changes nothing and schedules nothing.
    pulse->applyLiveUpdate(JSONValue::object({{"workspace_id", "dev-workspace-9"}, {"agent", JSONValue::object({{"state", "speaking"}})}}));
    EXPECT_EQ(pulse->state(), PulseState::quiet);
    EXPECT_EQ(clock.pendingSleeps(), 0);

    pulse->applyLiveUpdate(JSONValue::object({{"workspace_id", kWorkspace},
                                              {"agent", JSONValue::object({{"state", "listening"}, {"headline", "Fresh news"}})},
                                              {"fresh", JSONValue::array({"t1", 2, "t2"})}}));
    EXPECT_EQ(pulse->state(), PulseState::listening);
    EXPECT_EQ(pulse->headline(), "Fresh news");
    EXPECT_EQ(pulse->fresh(), (QSet<QString>{"t1", "t2"}));
    EXPECT_EQ(pulse->newCount(), 2);
    clock.advance(500ms);
    // Not an object: only the reload; an empty headline leaves the headline.
    pulse->applyLiveUpdate(JSONValue("ping"));
    pulse->applyLiveUpdate(JSONValue::object({{"agent", JSONValue::object({{"headline", ""}})}}));
    EXPECT_EQ(pulse->headline(), "Fresh news");
    clock.advance(799ms);
    test::roundTrip(*api);
    EXPECT_EQ(count("GET", "/oru-pulse"), 0);
    clock.advance(1ms);
    ASSERT_TRUE(dev.waitForRequest("GET", "/oru-pulse/work"));
    test::roundTrip(*api);
    EXPECT_EQ(count("GET", "/oru-pulse"), 1);
    EXPECT_EQ(count("GET", "/oru-pulse/work"), 1);
    EXPECT_LT(dev->request("GET", "/oru-pulse")->id, dev->request("GET", "/oru-pulse/work")->id);

    // A new binding cancels a pending reload.
    pulse->applyLiveUpdate(JSONValue::object({}));
    pulse->bind(kUser, "dev-workspace-2");
    clock.advance(1s);
    test::roundTrip(*api);
    EXPECT_EQ(count("GET", "/oru-pulse"), 1);
    pulse->clearFresh();
    EXPECT_TRUE(pulse->fresh().isEmpty());
}

// ---- Topic actions ----------------------------------------------------------------------------

class PulseTopicActionTest : public PulseServiceTest {
protected:
    void SetUp() override {
        run(pulse->load(false));
        ASSERT_EQ(pulse->topics().size(), 5);
    }
    PulseTopic topic(const QString& id) {
        for (const PulseTopic& t : pulse->topics())
            if (t.id == id) return t;
        ADD_FAILURE() << "no topic " << id.toStdString();
        return {};
    }
    QJsonObject lastTopicBody(int n) { return dev->request("POST", "/oru-pulse/topics/{id}", n)->jsonObject(); }
};

TEST_F(PulseTopicActionTest, DoneLeavesAtOnceAndComesBackHandledInPlace) {
    const PulseTopic waiting = topic("topic-waiting");
    hold("POST", "/oru-pulse/topics/{id}", [](const dev::Request&) {
        return Reply::json(QJsonObject{{"topic", QJsonObject{{"topic_id", "topic-waiting"}, {"title", "W"}, {"status", "done"},
                                                             {"horizon", "today"}, {"version", 2}}}});
    });
    auto action = pulse->performTopicAction(waiting, "done");
    EXPECT_FALSE(topicIds(pulse->topics()).join(',').contains("topic-waiting"));
    EXPECT_TRUE(pulse->busy().contains("act-topic-waiting"));
    ASSERT_TRUE(release());
    run(std::move(action));
    EXPECT_EQ(topicIds(pulse->topics()).at(1), "topic-waiting:done");
    EXPECT_EQ(pulse->state(), PulseState::attention) << "derived again from the topics";
    const QJsonObject body = lastTopicBody(1);
    EXPECT_EQ(body.value("action"), "done");
    EXPECT_EQ(body.value("version"), 1);
    EXPECT_FALSE(body.contains("until"));
}

TEST_F(PulseTopicActionTest, FailuresPutTheTopicBack) {
    const QStringList before = topicIds(pulse->topics());
    const PulseTopic waiting = topic("topic-waiting");
    dev->injectFault("POST", "/oru-pulse/topics/{id}", Fault::reply(Reply::error(500, "Try later")));
    run(pulse->performTopicAction(waiting, "dismiss", std::nullopt, QString("not_relevant")));
    EXPECT_EQ(topicIds(pulse->topics()), before);
    EXPECT_EQ(pulse->error(), "Try later");
    EXPECT_EQ(lastTopicBody(1).value("reason"), "not_relevant");

    // A conflict reloads the feed, without a text.
    const int loads = count("GET", "/oru-pulse");
    PulseTopic outdated = waiting;
    outdated.version = 9;
    run(pulse->performTopicAction(outdated, "snooze", QDateTime(QDate(2026, 1, 6), QTime(9, 0), Qt::UTC)));
    EXPECT_EQ(count("GET", "/oru-pulse"), loads + 1);
    EXPECT_FALSE(pulse->error());
    EXPECT_EQ(topicIds(pulse->topics()), before);
    EXPECT_EQ(lastTopicBody(2).value("until"), "2026-01-06T09:00:00.000Z");

    // A 403 takes the write flag away; nothing more is sent then.
    dev->injectFault("POST", "/oru-pulse/topics/{id}", Fault::status(403));
    run(pulse->performTopicAction(waiting, "done"));
    EXPECT_FALSE(pulse->canWrite());
    EXPECT_FALSE(pulse->error());
    run(pulse->performTopicAction(waiting, "done"));
    pulse->markSeen(waiting);
    EXPECT_EQ(count("POST", "/oru-pulse/topics/{id}"), 3);
}

TEST_F(PulseTopicActionTest, ATopicGoneMeanwhileIsNotAddedBack) {
    PulseTopic gone = topic("topic-quiet");
    gone.id = "topic-elsewhere";
    dev->script("POST", "/oru-pulse/topics/{id}",
                Reply::json(QJsonObject{{"topic", QJsonObject{{"topic_id", "topic-elsewhere"}, {"title", "E"}, {"status", "snoozed"}}}}));
    const QStringList before = topicIds(pulse->topics());
    run(pulse->performTopicAction(gone, "snooze", QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(topicIds(pulse->topics()), before);

    // "undo" on a handled topic whose answer is open again: back in the open lists, in place.
    const PulseTopic done = topic("topic-done");
    run(pulse->performTopicAction(done, "undo"));
    EXPECT_EQ(topicIds(pulse->topics()).at(4), "topic-done:seen");
    EXPECT_EQ(pulse->openTopics().size(), 5);
}

TEST_F(PulseTopicActionTest, ActionsWaitForTheSeenMarking) {
    const PulseTopic waiting = topic("topic-waiting");
    hold("POST", "/oru-pulse/topics/{id}", [this](const dev::Request& request) {
        // The development module's answer, for the body as sent.
        const QJsonObject body = request.jsonObject();
        const QString action = body.value("action").toString();
        return Reply::json(QJsonObject{{"topic", QJsonObject{{"topic_id", "topic-waiting"}, {"title", "W"}, {"horizon", "today"},
                                                             {"status", action == "seen" ? "seen" : "done"},
                                                             {"version", body.value("version").toInt() + 1}}}});
    });
    pulse->markSeen(waiting);
    pulse->markSeen(waiting); // one marking at a time
    pulse->markSeen(topic("topic-prep")); // not new: nothing
    ASSERT_TRUE(waitHeld());
    EXPECT_TRUE(pulse->busy().contains("seen-topic-waiting"));

    auto done = pulse->performTopicAction(waiting, "done");
    auto again = pulse->performTopicAction(waiting, "dismiss"); // dropped: an action runs
    run(std::move(again));
    test::roundTrip(*api);
    EXPECT_EQ(held.size(), 1) << "the action waits for the marking";
    ASSERT_TRUE(release());
    ASSERT_TRUE(waitHeld());
    EXPECT_EQ(held.first().request.jsonObject().value("action"), "done");
    ASSERT_TRUE(release());
    run(std::move(done));
    EXPECT_EQ(count("POST", "/oru-pulse/topics/{id}"), 2);
    EXPECT_EQ(lastTopicBody(1).value("action"), "seen");
    EXPECT_EQ(topicIds(pulse->topics()).at(1), "topic-waiting:done");
    EXPECT_TRUE(pulse->busy().isEmpty());
}

TEST_F(PulseTopicActionTest, AFailedSeenMarkingIsQuietAndMayRunAgain) {
    const PulseTopic waiting = topic("topic-waiting");
    dev->injectFault("POST", "/oru-pulse/topics/{id}", Fault::reply(Reply::error(500, "Nope")));
    pulse->markSeen(waiting);
    ASSERT_TRUE(test::waitUntil([&] { return pulse->busy().isEmpty(); }));
    EXPECT_FALSE(pulse->error());
    pulse->markSeen(waiting);
    ASSERT_TRUE(test::waitUntil([&] { return topic("topic-waiting").status == "seen"; }));
    EXPECT_EQ(count("POST", "/oru-pulse/topics/{id}"), 2);
}

} // namespace
} // namespace pemmo
