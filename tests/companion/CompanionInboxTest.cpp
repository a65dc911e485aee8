// The notifications inbox against the development service: the row functions, paging and merging,
// the unread count, realtime arrivals, read marking with its rollbacks, snoozes and links.
#include <QVariantMap>

#include "CompanionDataFixture.h"

namespace pemmo {
namespace {

const QString kNotifications = QStringLiteral("/notifications");
const QString kReadOne = QStringLiteral("/notifications/{id}/read");
const QString kReadAll = QStringLiteral("/notifications/bulk-read");

QJsonObject inboxRow(const QString& id, QJsonValue read = false) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("read"), read}};
}

std::vector<CompanionRow> inboxRows(const QStringList& ids) {
    std::vector<CompanionRow> rows;
    for (const QString& id : ids) rows.push_back(CompanionRow{id, JSONValue::object({{QStringLiteral("id"), id}})});
    return rows;
}

QStringList inboxIds(const std::vector<CompanionRow>& rows) {
    QStringList out;
    for (const CompanionRow& r : rows) out.append(r.id);
    return out;
}

TEST(CompanionRowFunctions, ReadRuleUpdatingUniqueAndFirstPageMerge) {
    struct ReadCase {
        JSONValue read;
        bool isRead;
    };
    const std::vector<ReadCase> reads{{"YES", true}, {"True", true}, {"1", true}, {0.5, true}, {true, true}, {-1, true},
                                      {"no", false}, {"false", false}, {0, false}, {JSONValue(), false}, {false, false},
                                      {JSONValue::array({true}), false}};
    for (const ReadCase& c : reads) {
        EXPECT_EQ(isReadNotification(CompanionRow{"n", JSONValue::object({{QStringLiteral("read"), c.read}})}), c.isRead)
            << writeJSON(c.read).toStdString();
    }
    EXPECT_FALSE(isReadNotification(CompanionRow{"n", JSONValue::object({})}));
    EXPECT_FALSE(isReadNotification(CompanionRow{"n", JSONValue("read")}));

    // Updating sets keys and re-reads the identity; an update that voids it changes nothing.
    const CompanionRow row{"n", JSONValue::object({{QStringLiteral("id"), "n"}})};
    EXPECT_EQ(row.updating({{QStringLiteral("read"), true}}).data["read"], JSONValue(true));
    EXPECT_EQ(row.updating({{QStringLiteral("id"), "m"}}).id, QStringLiteral("m"));
    EXPECT_EQ(row.updating({{QStringLiteral("id"), ""}}), row);
    EXPECT_EQ(CompanionRow({"x", JSONValue(3)}).updating({{QStringLiteral("task_id"), "t"}}).id, QStringLiteral("t"));

    EXPECT_EQ(inboxIds(uniqueByID(inboxRows({"a", "b", "a", "c", "b"}))), QStringList({"a", "b", "c"}));

    struct MergeCase {
        const char* name;
        QStringList fresh, existing, merged;
    };
    const std::vector<MergeCase> merges{
        // Rows before the last shared one that the page no longer holds are gone at the service.
        {"shared rows", {"n1", "n2", "n3"}, {"n1", "x", "n2", "n4", "n5"}, {"n1", "n2", "n3", "n4", "n5"}},
        {"last shared decides", {"n9", "n2"}, {"n1", "n2", "n3"}, {"n9", "n2", "n3"}},
        {"nothing shared", {"n1"}, {"a", "b"}, {"n1", "a", "b"}},
        {"empty page", {}, {"a"}, {"a"}},
    };
    for (const MergeCase& c : merges)
        EXPECT_EQ(inboxIds(mergeFirstPage(inboxRows(c.fresh), inboxRows(c.existing))), c.merged) << c.name;
}

class CompanionInboxTest : public test::CompanionDataFixture {
protected:
    void load(bool more = false) {
        run(companion->perform(QStringLiteral("inbox"), [this, more] { return companion->loadNotifications(more); }));
    }
    std::optional<CompanionRow> listed(const QString& id) {
        for (const CompanionRow& r : companion->notifications())
            if (r.id == id) return r;
        return std::nullopt;
    }
    void page(const QJsonArray& rows, std::optional<QString> cursor = std::nullopt, std::optional<int> unread = std::nullopt) {
        QJsonObject reply{{QStringLiteral("notifications"), rows}};
        if (cursor) reply.insert(QStringLiteral("next_cursor"), *cursor);
        if (unread) reply.insert(QStringLiteral("unread_count"), *unread);
        dev->script(QStringLiteral("GET"), kNotifications, dev::Reply::json(reply));
    }
};

TEST_F(CompanionInboxTest, PagesAppendAndAFirstPageMergesInFrontOfLoadedPages) {
    load();
    EXPECT_TRUE(companion->inboxLoaded());
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kNotifications)->queryItem(QStringLiteral("limit")), QStringLiteral("30"));
    EXPECT_EQ(companion->notifications().size(), 30u);
    EXPECT_EQ(companion->serverUnread(), 0);
    EXPECT_TRUE(companion->notificationsHaveMore());
    load(true);
    EXPECT_EQ(dev->request(QStringLiteral("GET"), kNotifications, 2)->queryItem(QStringLiteral("cursor")), QStringLiteral("30"));
    EXPECT_EQ(companion->notifications().size(), 35u);
    EXPECT_FALSE(companion->notificationsHaveMore());

    // A reloaded first page sharing rows, with a cursor still: the further page stays behind it,
    // and the rows the service no longer lists before the last shared one go.
    page({inboxRow("new"), inboxRow("notif-01"), inboxRow("notif-03")}, QStringLiteral("3"));
    load();
    const QStringList ids = inboxIds(companion->notifications());
    EXPECT_EQ(ids.mid(0, 4), QStringList({"new", "notif-01", "notif-03", "notif-04"}));
    EXPECT_FALSE(ids.contains(QStringLiteral("notif-02")));
    EXPECT_EQ(ids.size(), 35);

    // A further page repeating listed rows appends only the new ones.
    page({inboxRow("notif-35"), inboxRow("tail")});
    load(true);
    EXPECT_EQ(companion->notifications().size(), 36u);

    // A first page sharing nothing replaces the list, paged or not.
    page({inboxRow("only")}, QStringLiteral("c"));
    load();
    EXPECT_EQ(inboxIds(companion->notifications()), QStringList({"only"}));
}

TEST_F(CompanionInboxTest, UnreadCountFollowsTheServiceUnlessASnoozeRuns) {
    page({inboxRow("a"), inboxRow("b", "yes")}, QStringLiteral("next"), 7);
    load();
    EXPECT_EQ(companion->unreadCount(), 7);
    // A running snooze of a row no longer listed: the local count.
    companion->snoozeNotification(QStringLiteral("gone"), std::nullopt);
    EXPECT_EQ(companion->unreadCount(), 1);
    clock.advance(std::chrono::hours(1) + std::chrono::seconds(1));
    EXPECT_EQ(companion->unreadCount(), 7);

    // The whole inbox in one page and no count: the local count is exact.
    page({inboxRow("a"), inboxRow("b"), inboxRow("c", 1)});
    load();
    EXPECT_FALSE(companion->serverUnread());
    EXPECT_EQ(companion->unreadCount(), 2);
}

TEST_F(CompanionInboxTest, KeptCountsMatchARecountAfterEveryChangeAndWhenASnoozeEnds) {
    // The counts are kept between changes (a new row on top updates them in place): after each
    // step they equal the rows counted afresh.
    page({inboxRow("a"), inboxRow("b", true), inboxRow("s")}, QStringLiteral("more"));
    load();
    auto recount = [&](const char* step) {
        EXPECT_EQ(companion->unsnoozedCount(), int(companion->unsnoozedNotifications().size())) << step;
        EXPECT_EQ(companion->unreadUnsnoozedCount(), int(companion->unreadNotifications().size())) << step;
        EXPECT_EQ(companion->snoozedCount(), int(companion->snoozedNotifications().size())) << step;
    };
    recount("loaded");
    EXPECT_EQ(companion->unreadUnsnoozedCount(), 2);
    companion->snoozeNotification(QStringLiteral("s"), clock.now().addSecs(60));
    recount("snoozed");
    EXPECT_EQ(companion->snoozedCount(), 1);
    struct Arrival {
        const char* name;
        QJsonObject payload;
    };
    const std::vector<Arrival> arrivals{{"new unread", inboxRow("n1")},
                                        {"new read", inboxRow("n2", true)},
                                        {"listed read, now unread", inboxRow("b")},
                                        {"listed unread, now read", inboxRow("a", "yes")},
                                        {"snoozed row again, read", inboxRow("s", true)},
                                        {"snoozed row again, unread", inboxRow("s")},
                                        {"same frame again", inboxRow("n1")}};
    for (const Arrival& arrival : arrivals) {
        companion->receiveNotification(JSONValue::fromAny(arrival.payload));
        recount(arrival.name);
    }
    EXPECT_EQ(companion->unreadUnsnoozedCount(), 2); // n1 and b
    // The snooze ends with no change at all: the kept counts do not outlive it.
    clock.advance(std::chrono::seconds(61));
    recount("snooze ended");
    EXPECT_EQ(companion->snoozedCount(), 0);
    EXPECT_EQ(companion->unreadUnsnoozedCount(), 3);
    companion->removeNotifications({QStringLiteral("n1")});
    recount("removed");
    EXPECT_EQ(companion->unreadUnsnoozedCount(), 2);
}

TEST_F(CompanionInboxTest, AReplyThatIsNoObjectKeepsTheInbox) {
    load();
    const auto before = companion->notifications();
    for (const dev::Reply& reply : {dev::Reply::html("<html>proxy</html>"), dev::Reply::text("")}) {
        dev->script(QStringLiteral("GET"), kNotifications, reply);
        load();
        EXPECT_EQ(companion->notifications(), before);
        EXPECT_EQ(companion->serverUnread(), 0);
        EXPECT_TRUE(companion->notificationsHaveMore());
        EXPECT_EQ(errorOf("inbox"), APIError::invalidResponse().errorDescription());
    }
    // An object without the array is an empty page.
    page({});
    dev->script(QStringLiteral("GET"), kNotifications, dev::Reply::json(QJsonObject{{"unread_count", 0}}));
    load();
    EXPECT_TRUE(companion->notifications().empty());
}

TEST_F(CompanionInboxTest, RealtimeArrivalsCountOnlyNewUnreadRows) {
    page({inboxRow("a"), inboxRow("r", true)}, QStringLiteral("more"), 4);
    load();
    struct Case {
        const char* name;
        QJsonObject payload;
        qint64 unread;
    };
    const std::vector<Case> cases{
        {"new id", inboxRow("n1"), 5},
        {"same frame again", inboxRow("n1"), 5},
        {"listed unread again", inboxRow("a"), 5},
        {"listed read, now unread", inboxRow("r"), 6},
        {"new but read", inboxRow("n2", true), 6},
        {"no id", QJsonObject{{"read", false}}, 6},
    };
    for (const Case& c : cases) {
        companion->receiveNotification(JSONValue::fromAny(c.payload));
        EXPECT_EQ(companion->serverUnread(), c.unread) << c.name;
    }
    EXPECT_EQ(inboxIds(companion->notifications()), QStringList({"n2", "r", "a", "n1"}));
    companion->removeNotifications({QStringLiteral("a"), QStringLiteral("zz")});
    EXPECT_EQ(inboxIds(companion->notifications()), QStringList({"n2", "r", "n1"}));
    EXPECT_EQ(companion->serverUnread(), 6);

    companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("w2"));
    companion->receiveNotification(JSONValue::fromAny(inboxRow("x")));
    EXPECT_FALSE(companion->serverUnread());
}

TEST_F(CompanionInboxTest, AFailedMarkingRollsBackOnlyRowsNothingElseChanged) {
    page({inboxRow("a"), inboxRow("b")}, QStringLiteral("more"), 2);
    load();
    dev->injectFault(QStringLiteral("PATCH"), kReadOne, dev::Fault::status(500), dev::Times::once());
    run(companion->perform(QStringLiteral("read-a"), [this] { return companion->markRead(*listed(QStringLiteral("a"))); }));
    EXPECT_FALSE(isReadNotification(*listed(QStringLiteral("a"))));
    EXPECT_EQ(companion->serverUnread(), 2);
    EXPECT_FALSE(errorOf("read-a").isEmpty());

    // A row an event replaced while the request was out stays as the event left it; the count
    // still comes back.
    hold(QStringLiteral("PATCH"), kReadOne);
    auto marking = companion->perform(QStringLiteral("read-b"), [this] { return companion->markRead(*listed(QStringLiteral("b"))); });
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(companion->serverUnread(), 1);
    companion->receiveNotification(JSONValue::fromAny(QJsonObject{{"id", "b"}, {"read", true}, {"title", "edited"}}));
    held[0].reply(dev::Reply::error(500, QStringLiteral("Boom")));
    run(std::move(marking));
    EXPECT_EQ(listed(QStringLiteral("b"))->data["title"].stringValue(), QStringLiteral("edited"));
    EXPECT_EQ(companion->serverUnread(), 2);

    // Success reloads the inbox.
    dev->script(QStringLiteral("PATCH"), kReadOne, dev::Reply::json(QJsonObject{}));
    run(companion->perform(QStringLiteral("read-a"), [this] { return companion->markRead(*listed(QStringLiteral("a"))); }));
    EXPECT_EQ(requests(QStringLiteral("GET"), kNotifications), 2);
    EXPECT_EQ(companion->notifications().size(), 30u);
}

TEST_F(CompanionInboxTest, MarkAllReadSendsTheUnsnoozedUnreadAndRollsBackOnlyUnchangedRows) {
    page({inboxRow("a"), inboxRow("b"), inboxRow("c", true), inboxRow("s")}, QStringLiteral("more"), 0);
    load();
    companion->snoozeNotification(QStringLiteral("s"), std::nullopt);

    // A failure: a row an event changed meanwhile keeps its new state; the count of 0 stays 0.
    hold(QStringLiteral("POST"), kReadAll);
    auto marking = companion->markAllRead();
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(body(QStringLiteral("POST"), kReadAll), (QJsonObject{{"notification_ids", QJsonArray{"a", "b"}}}));
    companion->receiveNotification(JSONValue::fromAny(QJsonObject{{"id", "b"}, {"read", true}, {"title", "seen elsewhere"}}));
    held[0].reply(dev::Reply::error(500, QStringLiteral("Boom")));
    run(std::move(marking));
    EXPECT_FALSE(isReadNotification(*listed(QStringLiteral("a"))));
    EXPECT_TRUE(isReadNotification(*listed(QStringLiteral("b"))));
    EXPECT_TRUE(isReadNotification(*listed(QStringLiteral("c"))));
    EXPECT_EQ(companion->serverUnread(), 0);
    EXPECT_EQ(errorOf("read-all"), QStringLiteral("Boom"));

    // Only read or snoozed rows left: nothing is sent.
    companion->removeNotifications({QStringLiteral("a")});
    run(companion->markAllRead());
    EXPECT_EQ(requests(QStringLiteral("POST"), kReadAll), 1);
}

TEST_F(CompanionInboxTest, SnoozesAreStoredWithoutEndedEntries) {
    const QString key = companion->snoozeKey();
    const double now = double(clock.now().toSecsSinceEpoch());
    companion->snoozeNotification(QStringLiteral("a"), std::nullopt);
    EXPECT_EQ(defaults->value(key).toMap().value(QStringLiteral("a")).toDouble(), now + 3600);
    companion->snoozeNotification(QStringLiteral("b"), clock.now().addSecs(60));
    EXPECT_EQ(companion->snoozedCount(), 0); // neither is listed
    clock.advance(std::chrono::minutes(2));
    // "b" ended: the next write leaves it out.
    companion->snoozeNotification(QStringLiteral("c"), clock.now().addSecs(600));
    EXPECT_EQ(defaults->value(key).toMap().keys(), QStringList({"a", "c"}));

    page({inboxRow("a"), inboxRow("c"), inboxRow("d")});
    load();
    EXPECT_EQ(inboxIds(companion->snoozedNotifications()), QStringList({"c", "a"}));
    EXPECT_EQ(inboxIds(companion->unsnoozedNotifications()), QStringList({"d"}));
    EXPECT_EQ(inboxIds(companion->unreadNotifications()), QStringList({"d"}));

    companion->unsnoozeNotification(QStringLiteral("nothing"));
    companion->unsnoozeNotification(QStringLiteral("a"));
    companion->unsnoozeNotification(QStringLiteral("c"));
    EXPECT_FALSE(defaults->contains(key));
}

TEST_F(CompanionInboxTest, AnEndingSnoozeShowsItsRowAgainWithoutAPoll) {
    page({inboxRow("a"), inboxRow("b"), inboxRow("c")});
    load();
    companion->snoozeNotification(QStringLiteral("a"), clock.now().addSecs(60));
    companion->snoozeNotification(QStringLiteral("b"), clock.now().addSecs(600));
    int changes = 0;
    QObject::connect(companion.get(), &WorkspaceCompanion::changed, [&] { ++changes; });

    clock.advance(std::chrono::seconds(61));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(inboxIds(companion->unsnoozedNotifications()), QStringList({"a", "c"}));
    EXPECT_EQ(defaults->value(companion->snoozeKey()).toMap().keys(), QStringList({"b"}));

    // Ending the last snooze by hand leaves no wake behind.
    companion->unsnoozeNotification(QStringLiteral("b"));
    changes = 0;
    clock.advance(std::chrono::minutes(20));
    EXPECT_EQ(changes, 0);
}

TEST_F(CompanionInboxTest, LinksOpenOnlyOnTheWebApplication) {
    struct Case {
        const char* name;
        QJsonObject data;
        QString url;
    };
    const std::vector<Case> cases{
        {"own link", QJsonObject{{"id", "n"}, {"action_url", "/chat?c=1&m=2"}}, "/chat?c=1&m=2"},
        {"other host, then a navigate action",
         QJsonObject{{"id", "n"}, {"action_url", "https://evil.example/x"},
                     {"actions", QJsonArray{QJsonObject{{"action_type", "open"}, {"url", "/a"}},
                                            QJsonObject{{"action_type", "navigate"}, {"url", "/deals/7"}}}}},
         "/deals/7"},
        {"nothing acceptable", QJsonObject{{"id", "n"}, {"action_url", "https://evil.example/x"}}, "/notifications"},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = companion->notificationURL(row(c.data));
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(url->host(), dev.webBase().host()) << c.name;
        EXPECT_EQ(url->port(), dev.webBase().port()) << c.name;
        EXPECT_EQ(url->toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), c.url) << c.name;
    }
}

} // namespace
} // namespace pemmo
