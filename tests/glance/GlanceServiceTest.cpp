// The glance service against the development service: the four loads and their statuses, rebinds
// during a refresh, and the work-queue actions with their restores.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "GlanceTestSupport.h"
#include "glance/GlanceService.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::newYorkTime;

class GlanceServiceTest : public ::testing::Test, public test::GlanceServiceFixture {
protected:
    GlanceServiceTest() : GlanceServiceFixture(newYorkTime(2025, 3, 5, 10, 0)) {
        glance = std::make_unique<GlanceService>(*client, clock);
        glance->timeZone = [this] { return newYork; };
        glance->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }

    void refresh() { test::runTask(glance->refresh()); }
    template <typename Row>
    static QStringList ids(const QList<Row>& rows) {
        QStringList out;
        for (const auto& row : rows) out << row.id;
        return out;
    }
    const WorkSignal& signal(const char* id) {
        for (const auto& s : glance->signals())
            if (s.id == QLatin1String(id)) return s;
        throw std::runtime_error(id);
    }
    const WorkStep& step(const char* id) {
        for (const auto& s : glance->steps())
            if (s.id == QLatin1String(id)) return s;
        throw std::runtime_error(id);
    }

    std::unique_ptr<GlanceService> glance;
};

TEST_F(GlanceServiceTest, RefreshLoadsEverything) {
    refresh();
    ASSERT_TRUE(glance->quota());
    const QuotaSnapshot& quota = *glance->quota();
    EXPECT_EQ(quota.period, u"2025-Q1");
    EXPECT_EQ(quota.quota, 250000);
    EXPECT_EQ(quota.percent, 65);
    EXPECT_EQ(quota.pacing, u"on_track");
    EXPECT_EQ(quota.commit, 210000);
    EXPECT_EQ(quota.currency, u"USD"); // "usd" in the workspace settings
    EXPECT_EQ(ids(glance->deals()), (QStringList{"opp-2", "opp-1", "opp-3"})); // overdue first, closed-won gone
    EXPECT_EQ(glance->pipelineTotal(), 84000 + 26000 + 140000);
    EXPECT_EQ(glance->signals().size(), 7);
    EXPECT_EQ(glance->signalCount(), 7);
    EXPECT_EQ(ids(glance->steps()), (QStringList{"enr-email", "enr-call", "enr-sms", "enr-scheduled", "enr-linkedin", "enr-task"}));
    EXPECT_EQ(glance->stepsDue(), 3);
    EXPECT_TRUE(glance->dealsLoaded() && glance->signalsLoaded() && glance->stepsLoaded());
    EXPECT_EQ(glance->lastRefreshed(), clock.now());
    EXPECT_FALSE(glance->error());

    const auto attainment = dev->request("GET", "/quotas/attainment");
    EXPECT_EQ(attainment->queryItem("assignee_id"), u"dev-user-1");
    EXPECT_EQ(attainment->queryItem("assignee_type"), u"rep");
    EXPECT_EQ(dev->request("GET", "/forecasts/my")->queryItem("period"), u"2025-Q1");
    EXPECT_EQ(dev->request("GET", "/opportunities")->query.toString(QUrl::FullyDecoded), u"limit=100&paginated=true&scope=mine");
    EXPECT_EQ(dev->request("GET", "/replies/feed")->query.toString(QUrl::FullyDecoded), u"days=14&limit=60&scope=mine&state=open");
    EXPECT_EQ(dev->request("GET", "/cadences/queue")->queryItem("day_start"), u"2025-03-05T05:00:00.000Z");
}

TEST_F(GlanceServiceTest, QuotaReadings) {
    dev->state().setValue({"workspaces", "dev-workspace-1", "settings", "default_currency"}, "eur");
    module().attainment = QJsonObject{{"quota_amount", "250000"}, {"closed_amount", 125000}};
    module().forecast = QJsonObject{{"commit_amount", 5}};
    refresh();
    ASSERT_TRUE(glance->quota());
    EXPECT_EQ(glance->quota()->percent, 50);
    EXPECT_EQ(glance->quota()->gap, 125000);
    EXPECT_EQ(glance->quota()->pacing, QString());
    EXPECT_FALSE(glance->quota()->commit); // no "forecast_id"
    EXPECT_EQ(glance->quota()->currency, u"EUR");

    // A currency that is no code keeps the earlier one; non-finite amounts do not read.
    dev->state().setValue({"workspaces", "dev-workspace-1", "settings", "default_currency"}, "euro");
    module().attainment = QJsonObject{{"quota_amount", 1000}, {"closed_amount", "inf"}, {"attainment_pct", "nan"}};
    refresh();
    EXPECT_EQ(glance->quota()->currency, u"EUR");
    EXPECT_EQ(glance->quota()->closed, 0);
    EXPECT_EQ(glance->quota()->percent, 0);

    // 500 keeps, 404 clears, a quota of 0 clears.
    dev->injectFault("GET", "/quotas/attainment", dev::Fault::status(500));
    refresh();
    EXPECT_TRUE(glance->quota());
    EXPECT_FALSE(glance->error());
    dev->injectFault("GET", "/quotas/attainment", dev::Fault::status(404));
    refresh();
    EXPECT_FALSE(glance->quota());
    module().attainment = QJsonObject{{"quota_amount", 0}};
    refresh();
    EXPECT_FALSE(glance->quota());

    // Without a workspace the currency is not asked for.
    glance->bind(QStringLiteral("dev-user-1"), std::nullopt);
    module().attainment = QJsonObject{{"quota_amount", 10}};
    dev->clearLog();
    refresh();
    EXPECT_EQ(count("GET", "/workspaces/{id}/settings"), 0);
    EXPECT_EQ(glance->quota()->currency, u"USD");
}

TEST_F(GlanceServiceTest, LoadStatuses) {
    refresh();
    const int signalRows = int(glance->signals().size());

    // 404: empty without a text. 500: kept, with the text. A 2xx that is not JSON: kept, with the
    // invalid-reply text.
    dev->injectFault("GET", "/replies/feed", dev::Fault::status(404));
    dev->injectFault("GET", "/cadences/queue", dev::Fault::status(500, QJsonObject{{"detail", "Queue is down"}}));
    dev->script("GET", "/opportunities", dev::Reply::text("<html>"));
    refresh();
    EXPECT_TRUE(glance->signals().isEmpty());
    EXPECT_EQ(glance->signalCount(), 0);
    EXPECT_EQ(glance->steps().size(), 6);
    EXPECT_EQ(glance->deals().size(), 3);
    EXPECT_EQ(glance->error(), u"Queue is down");
    EXPECT_TRUE(glance->dealsLoaded() && glance->signalsLoaded() && glance->stepsLoaded());

    // The next refresh clears the old text when it starts.
    dev->script("GET", "/replies/feed", dev::Reply::text("oops"));
    refresh();
    EXPECT_EQ(glance->error(), APIError::invalidResponse().localizedDescription());
    EXPECT_TRUE(glance->signals().isEmpty());
    refresh();
    EXPECT_FALSE(glance->error());
    EXPECT_EQ(glance->signals().size(), signalRows);
}

TEST_F(GlanceServiceTest, RefreshGuardsAndRebinds) {
    // A second refresh while one runs sends nothing.
    const int deals = dev->injectFault("GET", "/opportunities", dev::Fault::hold());
    auto first = glance->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(deals) == 1; }));
    test::runTask(glance->refresh());
    dev->release(deals);
    test::runTask(std::move(first));
    EXPECT_EQ(count("GET", "/opportunities"), 1);

    // A bind while a refresh runs: the old results are dropped, a refresh asked for before the
    // old one ends does nothing, and the next one loads the new account.
    const int feed = dev->injectFault("GET", "/replies/feed", dev::Fault::hold());
    auto old = glance->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(feed) == 1; }));
    glance->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-2"));
    module().feed = QJsonArray{QJsonObject{{"id", "new-account-row"}, {"kind", "reply"}}};
    test::runTask(glance->refresh());
    EXPECT_EQ(count("GET", "/replies/feed"), 2);
    dev->release(feed);
    test::runTask(std::move(old));
    EXPECT_TRUE(glance->signals().isEmpty());
    EXPECT_FALSE(glance->lastRefreshed());
    test::runTask(glance->refresh());
    EXPECT_EQ(ids(glance->signals()), QStringList{"new-account-row"});
    EXPECT_EQ(count("GET", "/replies/feed"), 3);
    EXPECT_TRUE(glance->lastRefreshed());

    // The same binding keeps everything; signing out clears, and nobody refreshes nothing.
    glance->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-2"));
    EXPECT_EQ(glance->signals().size(), 1);
    glance->bind(std::nullopt, std::nullopt);
    EXPECT_TRUE(glance->signals().isEmpty());
    EXPECT_FALSE(glance->lastRefreshed());
    const auto before = dev->requests().size();
    test::runTask(glance->refresh());
    EXPECT_EQ(dev->requests().size(), before);
}

TEST_F(GlanceServiceTest, SignalActions) {
    refresh();
    struct Case {
        const char* row;
        bool snooze;
        const char* method;
        const char* path;
        QJsonObject body;
    };
    const Case cases[] = {
        {"sig-reply", false, "POST", "/replies/messages/msg-1/state", QJsonObject{{"state", "done"}}},
        {"sig-open", true, "POST", "/replies/messages/msg-3/state",
         QJsonObject{{"state", "snoozed"}, {"until", "2025-03-06T14:00:00.000Z"}}},
        {"sig-voicemail", false, "PATCH", "/telephony/calls/call-2/voicemail", QJsonObject{{"status", "done"}}},
        {"sig-funding", false, "POST", "/account-signals/as-1/dismiss", QJsonObject{}},
    };
    for (const Case& c : cases) {
        const int before = glance->signalCount();
        test::runTask(glance->resolveSignal(signal(c.row), c.snooze));
        EXPECT_EQ(glance->signalCount(), before - 1) << c.row;
        EXPECT_FALSE(ids(glance->signals()).contains(c.row));
        ASSERT_FALSE(module().writes().isEmpty());
        const auto& write = module().writes().last();
        EXPECT_EQ(write.method, QLatin1String(c.method)) << c.row;
        EXPECT_EQ(write.path, QLatin1String(c.path)) << c.row;
        EXPECT_EQ(write.body, c.body) << c.row;
    }
    EXPECT_TRUE(glance->busy().isEmpty());
    EXPECT_FALSE(glance->error());

    // Snooze is for replies only: a call or account signal would be ended for good.
    const int writes = int(module().writes().size());
    test::runTask(glance->resolveSignal(signal("sig-missed"), true));
    test::runTask(glance->resolveSignal(signal("sig-exec"), true));
    EXPECT_EQ(module().writes().size(), writes);
    EXPECT_TRUE(ids(glance->signals()).contains("sig-missed"));
}

TEST_F(GlanceServiceTest, SignalActionFailuresPutTheRowBack) {
    module().feed.append(QJsonObject{{"id", "no-message"}, {"kind", "reply"}, {"message_id", 7}});
    refresh();
    const QStringList before = ids(glance->signals());
    const int count = glance->signalCount();

    // Without its identifier nothing is sent and nothing vanishes.
    test::runTask(glance->resolveSignal(signal("no-message"), false));
    EXPECT_EQ(ids(glance->signals()), before);
    EXPECT_EQ(glance->error(), APIError::invalidResponse().localizedDescription());
    EXPECT_TRUE(module().writes().isEmpty());

    // A failure while two other rows leave: back at the smaller of its index and the count.
    dev->script("POST", "/replies/messages/{id}/state", dev::Reply::error(500, "Nope"));
    const int refusal = dev->injectFault("POST", "/replies/messages/{id}/state", dev::Fault::hold());
    const WorkSignal last = glance->signals().at(6);
    auto failing = glance->resolveSignal(glance->signals().at(1), false);
    EXPECT_TRUE(glance->busy().contains("sig-sms"));
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(refusal) == 1; }));
    auto second = glance->resolveSignal(glance->signals().at(0), false);
    test::runTask(std::move(second));
    test::runTask(glance->resolveSignal(last, false));
    dev->release(refusal);
    test::runTask(std::move(failing));
    EXPECT_EQ(glance->error(), u"Nope");
    EXPECT_TRUE(glance->busy().isEmpty());
    EXPECT_EQ(ids(glance->signals()).indexOf("sig-sms"), 1);
    EXPECT_EQ(glance->signalCount(), count - 2);

    // A bind during the request restores nothing.
    dev->injectFault("POST", "/replies/messages/{id}/state", dev::Fault::status(500));
    const WorkSignal sms = signal("sig-sms");
    auto orphan = glance->resolveSignal(sms, false);
    glance->bind(QStringLiteral("dev-user-2"), QStringLiteral("dev-workspace-1"));
    test::runTask(std::move(orphan));
    EXPECT_TRUE(glance->signals().isEmpty());
    EXPECT_FALSE(glance->error());
}

TEST_F(GlanceServiceTest, StepCompletion) {
    module().queue.append(QJsonObject{{"enrollment_id", "enr-text"}, {"status", "active"}, {"step_number", "3"},
                                      {"task_id", 12}, {"is_due", false}});
    refresh();
    const int due = glance->stepsDue();
    EXPECT_TRUE(test::runTask(glance->completeStep(step("enr-email"))));
    EXPECT_EQ(glance->stepsDue(), due - 1);
    EXPECT_FALSE(ids(glance->steps()).contains("enr-email"));
    EXPECT_EQ(module().writes().last().path, u"/cadences/enrollments/enr-email/complete");
    EXPECT_EQ(module().writes().last().body,
              (QJsonObject{{"outcome", "done"}, {"log_activity", true}, {"expected_step_number", 2}, {"expected_task_id", "task-enr-email"}}));

    // A string step number reads; a numeric task id is left out; a step not due keeps the count.
    EXPECT_TRUE(test::runTask(glance->completeStep(step("enr-text"))));
    EXPECT_EQ(module().writes().last().body,
              (QJsonObject{{"outcome", "done"}, {"log_activity", true}, {"expected_step_number", 3}}));
    EXPECT_EQ(glance->stepsDue(), due - 1);

    // The service moved on (409): the step comes back where it was, with the service's text.
    for (qsizetype i = 0; i < module().queue.size(); ++i) {
        QJsonObject row = module().queue[i].toObject();
        if (row.value("enrollment_id").toString() != u"enr-call") continue;
        row.insert("step_number", 9);
        module().queue[i] = row;
    }
    const WorkStep call = step("enr-call");
    const int index = int(glance->steps().indexOf(call));
    EXPECT_FALSE(test::runTask(glance->completeStep(call)));
    EXPECT_EQ(glance->steps().indexOf(call), index);
    EXPECT_EQ(glance->stepsDue(), due - 1);
    EXPECT_EQ(glance->error(), u"This step has moved on. Refresh and try again.");

    // A second completion of a busy row returns false at once.
    const int held = dev->injectFault("POST", "/cadences/enrollments/{id}/complete", dev::Fault::hold());
    const WorkStep sms = step("enr-sms");
    auto first = glance->completeStep(sms);
    EXPECT_FALSE(test::runTask(glance->completeStep(sms)));
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    dev->release(held);
    EXPECT_TRUE(test::runTask(std::move(first)));
    EXPECT_EQ(dev->requestCount("POST", "/cadences/enrollments/{id}/complete"), 4);

    // A step no longer listed is still sent; success changes no list.
    const auto steps = glance->steps();
    EXPECT_FALSE(test::runTask(glance->completeStep(sms))); // gone at the service: 404
    EXPECT_EQ(glance->steps(), steps);
}

} // namespace
} // namespace pemmo
