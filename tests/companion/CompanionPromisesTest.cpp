// Promises against the development service: paging and its limits, the list filter, the opened
// promise and its follow-up, review bodies and races, draft generation and the copy's refusals.
#include "CompanionDataFixture.h"

namespace pemmo {
namespace {

const QString kCommitments = QStringLiteral("/oru-memory/commitments");
const QString kFollowup = QStringLiteral("/oru-memory/commitments/{id}/followup");
const QString kDraft = QStringLiteral("/oru-memory/commitments/{id}/followup/draft");
const QString kPromise = QStringLiteral("/oru-memory/commitments/{id}");

class CompanionPromisesTest : public test::CompanionDataFixture {
protected:
    void load() { run(companion->perform(QStringLiteral("promises"), [this] { return companion->loadPromises(); })); }
    CompanionRow promise(const QString& id) {
        for (const CompanionRow& r : companion->promises())
            if (r.id == id) return r;
        ADD_FAILURE() << "no promise " << id.toStdString();
        return {};
    }
    void open(const QString& id) { run(companion->openPromise(promise(id))); }
};

TEST_F(CompanionPromisesTest, PagesThroughEveryCursorAndListsOnlyWhatIsOpen) {
    load();
    // Two per page: the second asks with the first page's cursor; "done" is left out.
    EXPECT_EQ(requests(QStringLiteral("GET"), kCommitments), 2);
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kCommitments, 1)->query.isEmpty(), true);
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kCommitments, 2)->queryItem(QStringLiteral("cursor")), QStringLiteral("2"));
    EXPECT_EQ(ids(companion->promises()), QStringList({"promise-1", "promise-2", "promise-3"}));

    // Only "done" and "archived" exactly; a row without identity is skipped.
    dev->script(QStringLiteral("GET"), kCommitments, dev::Reply::json(QJsonObject{{QStringLiteral("items"), QJsonArray{
        QJsonObject{{"id", "a"}, {"status", "Done"}}, QJsonObject{{"id", "b"}, {"status", "archived"}},
        QJsonObject{{"id", "c"}}, QJsonObject{{"status", "open"}}, QJsonObject{{"id", "d"}, {"status", 3}}}}}));
    load();
    EXPECT_EQ(ids(companion->promises()), QStringList({"a", "c", "d"}));
}

TEST_F(CompanionPromisesTest, BadPagingFailsWithoutPublishing) {
    load();
    const auto before = companion->promises();
    struct Case {
        const char* name;
        std::function<void()> script;
        int pages;
    };
    int counter = 0;
    const std::vector<Case> cases{
        {"repeated cursor", [&] {
             dev->script(QStringLiteral("GET"), kCommitments, {dev::Reply::json(QJsonObject{{"items", QJsonArray()}, {"next_cursor", "x"}}),
                                                               dev::Reply::json(QJsonObject{{"items", QJsonArray()}, {"next_cursor", "x"}})});
         }, 2},
        // A service inventing cursors forever is cut off after fifty pages.
        {"endless cursors", [&] {
             dev->route(QStringLiteral("GET"), kCommitments, [&counter](const dev::Request&) {
                 return dev::Reply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "z"}}}}, {"next_cursor", QString::number(++counter)}});
             });
         }, 50},
        // A proxy's page is not an empty list.
        {"not an object", [&] { dev->script(QStringLiteral("GET"), kCommitments, dev::Reply::html("<html>gateway</html>")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        c.script();
        load();
        EXPECT_EQ(requests(QStringLiteral("GET"), kCommitments), c.pages);
        EXPECT_EQ(errorOf("promises"), APIError::invalidResponse().errorDescription());
        EXPECT_EQ(companion->promises(), before);
    }
}

TEST_F(CompanionPromisesTest, A404EmptiesEverythingWithoutAnError) {
    load();
    open(QStringLiteral("promise-2"));
    dev->script(QStringLiteral("GET"), kCommitments, dev::Reply::error(404, QStringLiteral("gone")));
    load();
    EXPECT_TRUE(companion->promises().empty());
    EXPECT_FALSE(companion->selectedPromise());
    EXPECT_TRUE(companion->followup().isNull());
    EXPECT_TRUE(companion->errors().isEmpty());
}

TEST_F(CompanionPromisesTest, OpeningLoadsTheFollowupUnlessUnderReviewAndAReloadRefreshesTheSelection) {
    load();
    open(QStringLiteral("promise-1"));
    EXPECT_EQ(requests(QStringLiteral("GET"), kFollowup), 0);
    EXPECT_EQ(companion->pane(), QStringLiteral("promises"));
    EXPECT_EQ(companion->selectedPromise()->id, QStringLiteral("promise-1"));

    open(QStringLiteral("promise-2"));
    EXPECT_EQ(companion->followup()["draft"]["revision"].stringValue(), QStringLiteral("d1"));
    EXPECT_EQ(companion->selectedPromise()->data["title"].stringValue(), QStringLiteral("Share the security review"));

    // Still listed: fresh data, follow-up kept. Gone: no selection, no follow-up.
    QJsonObject changed = data().promises[1].toObject();
    changed.insert(QStringLiteral("title"), QStringLiteral("Renamed"));
    data().promises[1] = changed;
    load();
    EXPECT_EQ(companion->selectedPromise()->data["title"].stringValue(), QStringLiteral("Renamed"));
    EXPECT_FALSE(companion->followup().isNull());
    changed.insert(QStringLiteral("status"), QStringLiteral("done"));
    data().promises[1] = changed;
    load();
    EXPECT_FALSE(companion->selectedPromise());
    EXPECT_TRUE(companion->followup().isNull());
}

TEST_F(CompanionPromisesTest, OpeningAnotherWhileAFollowupLoadsDoesNothing) {
    load();
    hold(QStringLiteral("GET"), kFollowup);
    auto first = companion->openPromise(promise(QStringLiteral("promise-2")));
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    run(companion->openPromise(promise(QStringLiteral("promise-3"))));
    EXPECT_EQ(companion->selectedPromise()->id, QStringLiteral("promise-2"));
    held[0].reply(dev::Reply::json(QJsonObject{{"promise", data().promises[1]}, {"draft", QJsonObject{{"revision", "d7"}}}}));
    run(std::move(first));
    EXPECT_EQ(companion->followup()["draft"]["revision"].stringValue(), QStringLiteral("d7"));
}

TEST_F(CompanionPromisesTest, ReviewSendsTheActionsBodyThenReloadsTheList) {
    load();
    open(QStringLiteral("promise-1"));
    run(companion->reviewPromise(QStringLiteral("approve"), QDate(2024, 3, 5), QStringLiteral("Sam")));
    EXPECT_EQ(body(QStringLiteral("PATCH"), kPromise),
              (QJsonObject{{"revision", "r1"}, {"action", "approve"}, {"due_date", "2024-03-05"}, {"party", "Sam"}}));
    EXPECT_FALSE(companion->selectedPromise());
    EXPECT_EQ(requests(QStringLiteral("GET"), kCommitments), 4);
    EXPECT_EQ(promise(QStringLiteral("promise-1")).data["status"].stringValue(), QStringLiteral("open"));

    open(QStringLiteral("promise-2"));
    run(companion->reviewPromise(QStringLiteral("complete"), std::nullopt, std::nullopt));
    EXPECT_EQ(body(QStringLiteral("PATCH"), kPromise, 2), (QJsonObject{{"revision", "r1"}, {"action", "complete"}}));
    EXPECT_EQ(ids(companion->promises()), QStringList({"promise-1", "promise-3"}));

    // Tomorrow on the companion's clock, as a day.
    EXPECT_EQ(formatDayDate(companion->tomorrow()), QStringLiteral("2026-01-06"));
}

TEST_F(CompanionPromisesTest, ReviewRefusalsKeepTheSelection) {
    load();
    // Without a selection: nothing at all.
    run(companion->reviewPromise(QStringLiteral("complete"), std::nullopt, std::nullopt));
    EXPECT_TRUE(companion->errors().isEmpty());

    // A stale revision: the service's 409 under "review", nothing reloaded.
    open(QStringLiteral("promise-3"));
    data().promises[2] = QJsonObject{{"id", "promise-3"}, {"status", "open"}, {"revision", "r9"}};
    run(companion->reviewPromise(QStringLiteral("complete"), std::nullopt, std::nullopt));
    EXPECT_EQ(errorOf("review"), QStringLiteral("The promise changed since you saw it."));
    EXPECT_EQ(companion->selectedPromise()->id, QStringLiteral("promise-3"));
    EXPECT_EQ(requests(QStringLiteral("GET"), kCommitments), 2);

    // A revision that is no text: nothing sent, and the user is told.
    run(companion->openPromise(row(QJsonObject{{"id", "n"}, {"status", "review"}, {"revision", 4}})));
    run(companion->reviewPromise(QStringLiteral("complete"), std::nullopt, std::nullopt));
    EXPECT_EQ(requests(QStringLiteral("PATCH"), kPromise), 1);
    EXPECT_EQ(errorOf("review"), APIError::invalidResponse().errorDescription());
}

TEST_F(CompanionPromisesTest, GeneratingADraftSendsTheFreshRevisionsAndDropsAReplyForAnotherPromise) {
    load();
    open(QStringLiteral("promise-2"));
    run(companion->generateDraft());
    EXPECT_EQ(body(QStringLiteral("POST"), kDraft), (QJsonObject{{"revision", "d1"}, {"task_revision", "r1"}}));
    EXPECT_EQ(companion->followup()["draft"]["revision"].stringValue(), QStringLiteral("d2"));
    EXPECT_EQ(companion->followup()["promise"]["id"].stringValue(), QStringLiteral("promise-2"));

    // Promise B opened before A's draft arrives: A's draft is dropped.
    hold(QStringLiteral("POST"), kDraft);
    auto generating = companion->generateDraft();
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    companion->closePromise();
    open(QStringLiteral("promise-3"));
    held[0].reply(dev::Reply::json(QJsonObject{{"revision", "d9"}, {"body", "late"}}));
    run(std::move(generating));
    EXPECT_EQ(companion->selectedPromise()->id, QStringLiteral("promise-3"));
    EXPECT_FALSE(companion->followup()["draft"]["body"].stringValue() == QStringLiteral("late"));
}

TEST_F(CompanionPromisesTest, CopyPutsOnlyTheDraftTheUserSaw) {
    load();
    open(QStringLiteral("promise-2"));
    run(companion->copyDraft());
    ASSERT_EQ(copied, QStringList({"Security review\n\nHi Sam, here is the review we promised."}));

    struct Case {
        const char* name;
        QJsonObject draft;
        bool copies;
        QString text;
    };
    const std::vector<Case> cases{
        {"stale as text", QJsonObject{{"revision", "d1"}, {"body", "b"}, {"stale", "YES"}}, false, {}},
        {"rewritten meanwhile", QJsonObject{{"revision", "d2"}, {"body", "b"}}, false, {}},
        {"no body", QJsonObject{{"revision", "d1"}, {"subject", "s"}}, false, {}},
        {"no subject", QJsonObject{{"revision", "d1"}, {"body", "b"}, {"stale", 0}}, true, QStringLiteral("\n\nb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copied.clear();
        // What the user saw is revision d1; asked again, the service answers with the case's draft.
        QJsonObject seen = c.draft;
        seen.insert(QStringLiteral("revision"), QStringLiteral("d1"));
        data().followups.insert(QStringLiteral("promise-2"), QJsonObject{{"draft", seen}});
        run(companion->openPromise(promise(QStringLiteral("promise-2"))));
        dev->script(QStringLiteral("GET"), kFollowup,
                    dev::Reply::json(QJsonObject{{"promise", data().promises[1]}, {"draft", QJsonObject(c.draft)}}));
        run(companion->copyDraft());
        EXPECT_EQ(companion->followup()["draft"], JSONValue::fromAny(c.draft));
        if (c.copies) {
            EXPECT_EQ(copied, QStringList({c.text}));
            EXPECT_TRUE(companion->errors().isEmpty());
        } else {
            EXPECT_TRUE(copied.isEmpty());
            EXPECT_EQ(errorOf("draft"), APIError::invalidResponse().errorDescription());
        }
    }

    // Neither draft with a revision: null equals null.
    data().followups.insert(QStringLiteral("promise-2"), QJsonObject{{"draft", QJsonObject{{"body", "b"}}}});
    run(companion->openPromise(promise(QStringLiteral("promise-2"))));
    copied.clear();
    run(companion->copyDraft());
    EXPECT_EQ(copied, QStringList({"\n\nb"}));
}

} // namespace
} // namespace pemmo
