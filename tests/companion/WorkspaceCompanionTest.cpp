// The workspace companion against the development service on a manual clock: binding, keyed jobs,
// the requests and their binding, set-up, quick actions, the brief, polling and the web addresses.
#include <QJsonDocument>
#include <QSignalSpy>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Companion.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

const QString kUser = QStringLiteral("dev-user-1");
const QString kWorkspace = QStringLiteral("dev-workspace-1");
const QString kSetup = QStringLiteral("/auth/native/companion");
const QString kBrief = QStringLiteral("/oru-memory/morning-brief/preview");

class WorkspaceCompanionTest : public ::testing::Test {
protected:
    WorkspaceCompanionTest() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
    }

    void bound() { companion->bind(kUser, kWorkspace); }
    dev::CompanionModule& module() { return *dev::CompanionModule::of(dev.service()); }
    int requests(const QString& method, const QString& pattern) { return dev->requestCount(method, pattern); }
    void hold(const QString& method, const QString& pattern) {
        dev->routeDeferred(method, pattern, [this](const dev::Request&, dev::Responder responder) { held.append(responder); });
    }
    void runSetup() {
        test::runTask(companion->perform(QStringLiteral("setup"), [this] { return companion->setup(); }));
    }
    QString errorOf(const char* key) const { return companion->errors().value(QString::fromLatin1(key)); }

    dev::DevServiceTestHarness dev;
    QString token;
    test::TempDefaults defaults;
    test::ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<WorkspaceCompanion> companion;
    QList<dev::Responder> held;
};

TEST_F(WorkspaceCompanionTest, BindingResetsOnlyOnAChangeAndReadsTheSnoozesOfTheNewPair) {
    defaults->set(QStringLiteral("pemmo.inbox.snooze.dev-user-1.dev-workspace-1"), QVariantMap{{QStringLiteral("n1"), 1.7e9}});
    defaults->set(QStringLiteral("pemmo.inbox.snooze.dev-user-1.w2"),
                  QVariantMap{{QStringLiteral("n2"), 1.7e9}, {QStringLiteral("n3"), QStringLiteral("soon")}});
    bound();
    EXPECT_EQ(companion->snoozed().value(QStringLiteral("n1")), 1.7e9);
    companion->setTab(QStringLiteral("Inbox"));
    QSignalSpy changes(companion.get(), &WorkspaceCompanion::changed);
    bound();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(companion->tab(), QStringLiteral("Inbox"));

    // Another workspace: everything resets; one value that is no number voids its whole map.
    companion->bind(kUser, QStringLiteral("w2"));
    EXPECT_EQ(companion->tab(), QStringLiteral("Meetings"));
    EXPECT_EQ(companion->workspaceID(), QStringLiteral("w2"));
    EXPECT_TRUE(companion->snoozed().isEmpty());

    companion->bind(std::nullopt, std::nullopt);
    EXPECT_EQ(companion->snoozeKey(), QStringLiteral("pemmo.inbox.snooze.."));
    bool ran = false;
    test::runTask(companion->perform(QStringLiteral("x"), [&ran]() -> QCoro::Task<void> { ran = true; co_return; }));
    EXPECT_FALSE(ran);
    EXPECT_THROW(test::runTask(companion->getJSON(kSetup)), APIError);
    EXPECT_EQ(requests(QStringLiteral("GET"), kSetup), 0);
}

TEST_F(WorkspaceCompanionTest, JobsKeepTheirKeyBusyAndReportFailuresButNotCancellations) {
    bound();
    auto fail = []() -> QCoro::Task<void> { throw APIError::http(500, R"({"detail":"Boom"})"); co_return; };
    auto cancel = []() -> QCoro::Task<void> { throw Cancelled(); co_return; };
    test::runTask(companion->perform(QStringLiteral("a"), fail));
    test::runTask(companion->perform(QStringLiteral("b"), cancel));
    EXPECT_EQ(errorOf("a"), QStringLiteral("Boom"));
    EXPECT_FALSE(companion->errors().contains(QStringLiteral("b")));
    EXPECT_TRUE(companion->busy().isEmpty());

    // While "setup" waits for its reply, a second "setup" does not start and sends nothing.
    hold(QStringLiteral("GET"), kSetup);
    auto first = companion->perform(QStringLiteral("setup"), [this] { return companion->setup(); });
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(companion->busy().contains(QStringLiteral("setup")));
    test::runTask(companion->perform(QStringLiteral("setup"), [this] { return companion->setup(); }));
    EXPECT_EQ(requests(QStringLiteral("GET"), kSetup), 1);
    // The next job under "a" clears its old text as it starts.
    test::runTask(companion->perform(QStringLiteral("a"), []() -> QCoro::Task<void> { co_return; }));
    EXPECT_FALSE(companion->errors().contains(QStringLiteral("a")));

    // A re-binding while it waits: the late reply is dropped, and it touches neither the new
    // binding's busy keys nor its errors.
    companion->bind(kUser, QStringLiteral("w2"));
    auto other = companion->perform(QStringLiteral("setup"), []() -> QCoro::Task<void> { co_return; });
    held.first().reply(dev::Reply::json(QJsonObject{{QStringLiteral("workspace_id"), kWorkspace}, {QStringLiteral("student"), true}}));
    test::runTask(std::move(first));
    test::runTask(std::move(other));
    EXPECT_FALSE(companion->student());
    EXPECT_TRUE(companion->errors().isEmpty());
    EXPECT_TRUE(companion->busy().isEmpty());
}

TEST_F(WorkspaceCompanionTest, RequestsReadJSONAndRefuseBodiesJSONCannotCarry) {
    bound();
    dev->route(QStringLiteral("*"), QStringLiteral("/echo"), [](const dev::Request& request) {
        if (request.method == u"GET") return dev::Reply::html("<html>hi</html>");
        return dev::Reply::json(request.json().value_or(QJsonValue()));
    });
    EXPECT_TRUE(test::runTask(companion->getJSON(QStringLiteral("/echo"))).isNull());
    const JSONValue echoed = test::runTask(companion->sendJSON(QStringLiteral("/echo"), QStringLiteral("POST"), {},
                                                               JSONObject{{QStringLiteral("n"), 2.5}}));
    EXPECT_EQ(echoed["n"].asNumber(), 2.5);

    const int before = requests(QStringLiteral("POST"), QStringLiteral("/echo"));
    JSONObject nested{{QStringLiteral("list"), JSONValue::array({1, std::numeric_limits<double>::quiet_NaN()})}};
    for (const JSONObject& body : {JSONObject{{QStringLiteral("x"), std::nan("")}}, nested}) {
        EXPECT_THROW(test::runTask(companion->sendJSON(QStringLiteral("/echo"), QStringLiteral("POST"), {}, body)), APIError);
    }
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/echo")), before);
}

TEST_F(WorkspaceCompanionTest, SetupReadsTheStudentFlagAndTheChatbot) {
    const struct {
        QJsonValue student;
        bool expected;
    } cases[] = {
        {QStringLiteral("YES"), true}, {QStringLiteral("1"), true}, {2.5, true},  {true, true},
        {QStringLiteral("no"), false}, {0, false},                  {-0.0, false}, {QJsonValue(), false},
        {QJsonArray{1}, false},        {QJsonValue(QJsonValue::Undefined), false},
    };
    for (const auto& c : cases) {
        companion->bind(std::nullopt, std::nullopt);
        bound();
        QJsonObject reply{{QStringLiteral("workspace_id"), kWorkspace}, {QStringLiteral("oru_chatbot_id"), QString()}};
        if (!c.student.isUndefined()) reply.insert(QStringLiteral("student"), c.student);
        dev->script(QStringLiteral("GET"), kSetup, dev::Reply::json(reply));
        runSetup();
        EXPECT_EQ(companion->student(), c.expected) << QJsonDocument(reply).toJson().toStdString();
        EXPECT_EQ(companion->chatbotID(), QString()); // an empty id is still an id
    }
}

TEST_F(WorkspaceCompanionTest, SetupStopsAtAnotherWorkspaceOrAReplyThatIsNoObject) {
    bound();
    int workspaceChanges = 0;
    companion->onWorkspaceChanged = [&] { ++workspaceChanges; };
    module().workspaceOverride = QStringLiteral("w9");
    runSetup();
    EXPECT_EQ(workspaceChanges, 1);
    EXPECT_FALSE(companion->chatbotID());
    EXPECT_TRUE(companion->errors().isEmpty());

    for (const dev::Reply& reply : {dev::Reply::html("<html>Sign in</html>"), dev::Reply::text("")}) {
        dev->script(QStringLiteral("GET"), kSetup, reply);
        runSetup();
        EXPECT_EQ(workspaceChanges, 1);
        EXPECT_FALSE(companion->chatbotID());
        EXPECT_EQ(errorOf("setup"), APIError::invalidResponse().localizedDescription());
    }

    module().workspaceOverride.reset();
    runSetup();
    EXPECT_EQ(companion->chatbotID(), QStringLiteral("oru-dev"));
    EXPECT_FALSE(companion->student());
    EXPECT_TRUE(companion->errors().isEmpty());
}

TEST_F(WorkspaceCompanionTest, StartersKeepWellFormedActionsOnceAndRotateByThree) {
    bound();
    module().quickActions = QJsonArray{
        QJsonObject{{QStringLiteral("label"), QStringLiteral("A")}, {QStringLiteral("message"), QStringLiteral("a")}},
        QJsonObject{{QStringLiteral("label"), QString()}, {QStringLiteral("message"), QStringLiteral("b")}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("C")}},
        7,
        QJsonObject{{QStringLiteral("label"), QStringLiteral("D")}, {QStringLiteral("message"), QStringLiteral("d")}},
    };
    test::runTask(companion->loadStarters()); // no chatbot known yet: nothing is asked
    EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/chatbots/{id}")), 0);
    runSetup();
    test::runTask(companion->loadStarters());
    ASSERT_EQ(companion->starters().size(), 2u);
    EXPECT_EQ(companion->starters()[0], (OruStarter{QStringLiteral("A"), QStringLiteral("a")}));
    EXPECT_EQ(companion->starters()[1], (OruStarter{QStringLiteral("D"), QStringLiteral("d")}));
    EXPECT_EQ(companion->starterOffset(), 0);
    companion->rotateStarters();
    EXPECT_EQ(companion->starterOffset(), 0);
    test::runTask(companion->loadStarters());
    EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/chatbots/{id}")), 1);

    // Five seeded actions: a window of three that wraps.
    module().quickActions = dev::CompanionModule(dev.service()).quickActions;
    companion->bind(kUser, QStringLiteral("w2"));
    module().workspaceOverride = QStringLiteral("w2");
    runSetup();
    test::runTask(companion->loadStarters());
    ASSERT_EQ(companion->starters().size(), 5u);
    EXPECT_GE(companion->starterOffset(), 0);
    EXPECT_LT(companion->starterOffset(), 5);
    while (companion->starterOffset() != 3) companion->rotateStarters(); // 3 is coprime with 5: every offset comes round
    const std::vector<OruStarter> visible = companion->visibleStarters();
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0], companion->starters()[3]);
    EXPECT_EQ(visible[1], companion->starters()[4]);
    EXPECT_EQ(visible[2], companion->starters()[0]);
    companion->rotateStarters();
    EXPECT_EQ(companion->starterOffset(), 1);
}

TEST_F(WorkspaceCompanionTest, BriefMissingIsNoFailureButAServerErrorKeepsTheLastBrief) {
    bound();
    test::runTask(companion->refresh());
    EXPECT_TRUE(companion->briefLoaded());
    EXPECT_EQ(companion->brief()["notice"].stringValue(), QStringLiteral("Two more meetings later today."));

    dev->script(QStringLiteral("GET"), kBrief, dev::Reply::error(500, QStringLiteral("Brief engine down")));
    test::runTask(companion->refresh());
    EXPECT_EQ(errorOf("brief"), QStringLiteral("Brief engine down"));
    EXPECT_FALSE(companion->brief().isNull());

    module().briefAvailable = false;
    test::runTask(companion->refresh());
    EXPECT_TRUE(companion->brief().isNull());
    EXPECT_TRUE(companion->briefLoaded());
    EXPECT_FALSE(companion->errors().contains(QStringLiteral("brief")));
}

TEST_F(WorkspaceCompanionTest, RefreshForAStudentLoadsOnlyTheInbox) {
    bound();
    int inboxLoads = 0;
    int promiseLoads = 0;
    companion->inboxLoad = [&]() -> QCoro::Task<void> { ++inboxLoads; co_return; };
    companion->promisesLoad = [&]() -> QCoro::Task<void> { ++promiseLoads; co_return; };
    module().student = true;
    runSetup();
    test::runTask(companion->refresh());
    test::runTask(companion->loadStarters());
    EXPECT_EQ(inboxLoads, 1);
    EXPECT_EQ(promiseLoads, 0);
    EXPECT_EQ(requests(QStringLiteral("GET"), kBrief), 0);
    EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/chatbots/{id}")), 0);
}

TEST_F(WorkspaceCompanionTest, PollingRestartsWithEachOpening) {
    bound();
    int polls = 0;
    companion->inboxLoad = [&]() -> QCoro::Task<void> { ++polls; co_return; };
    companion->setInboxPolling(true);
    clock.advance(std::chrono::seconds(20));
    companion->setInboxPolling(true);
    clock.advance(std::chrono::seconds(20)); // 40 s after the first opening, 20 s after the second
    EXPECT_EQ(polls, 0);
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(test::waitUntil([&] { return polls == 1; }));
    clock.advance(std::chrono::seconds(30));
    EXPECT_TRUE(test::waitUntil([&] { return polls == 2; }));
    companion->setInboxPolling(false);
    EXPECT_FALSE(companion->isInboxPolling());
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(polls, 2);
}

TEST_F(WorkspaceCompanionTest, AppLinksStayOnTheWebApplication) {
    const QUrl base = dev.webBase();
    const QString port = QString::number(base.port());
    const struct {
        std::optional<QString> link;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("/notifications"), QStringLiteral("http://127.0.0.1:%1/notifications").arg(port)},
        {QStringLiteral("deals/7?tab=a"), QStringLiteral("http://127.0.0.1:%1/deals/7?tab=a").arg(port)},
        {QStringLiteral("http://127.0.0.1:%1/tasks").arg(port), QStringLiteral("http://127.0.0.1:%1/tasks").arg(port)},
        {QStringLiteral("http://evil.example:%1/tasks").arg(port), std::nullopt},
        {QStringLiteral("http://127.0.0.1:1/tasks"), std::nullopt},
        {QStringLiteral("http://127.0.0.1/tasks"), std::nullopt},
        {QStringLiteral("https://127.0.0.1:%1/tasks").arg(port), std::nullopt},
        {QStringLiteral("http://me:pw@127.0.0.1:%1/tasks").arg(port), std::nullopt},
        {QStringLiteral("//evil.example/x"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = companion->appURL(c.link);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.expected) << c.link.value_or(QStringLiteral("<nil>")).toStdString();
    }
    EXPECT_EQ(companion->webURL(QStringLiteral("/notifications"), {{QStringLiteral("id"), QStringLiteral("a b")}}).toString().toStdString(),
              QStringLiteral("http://127.0.0.1:%1/notifications?id=a b").arg(port).toStdString());
}

TEST(CompanionRow, IdentityIsTheFirstStringOfItsKeys) {
    const struct {
        const char* json;
        std::optional<QString> id;
    } cases[] = {
        {R"({"id": "", "task_id": "t1"})", std::nullopt},
        {R"({"id": 7, "task_id": "t1"})", QStringLiteral("t1")},
        {R"({"conversation_id": "c1", "notification_id": "n1"})", QStringLiteral("n1")},
        {R"({"id": "a", "task_id": "t1"})", QStringLiteral("a")},
        {R"({"id": null})", std::nullopt},
        {R"(["a"])", std::nullopt},
        {R"("a")", std::nullopt},
    };
    for (const auto& c : cases) {
        const JSONValue json = parseJSON(QByteArray(c.json)).value();
        const auto row = CompanionRow::fromJson(json);
        EXPECT_EQ(row ? std::optional<QString>(row->id) : std::nullopt, c.id) << c.json;
        if (row) { EXPECT_EQ(row->data, json); }
    }
}

} // namespace
} // namespace pemmo
