// The palette on a manual clock against the development service on loopback, signed in: rows and
// highlight for each kind of line, the record search's pause, staleness and failures, the rows'
// texts, and the service actions (channels, messages, companies, recent views).
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "palette/CommandPalette.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/CommandBar.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using dev::Fault;
using dev::Reply;
namespace G = CommandGrammar;

QStringList idsOf(const QList<PaletteRow>& rows) {
    QStringList ids;
    for (const PaletteRow& row : rows) ids.append(row.id);
    return ids;
}

QJsonObject channelJson(const QString& id, const QString& name) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

class CommandPaletteTest : public ::testing::Test {
protected:
    CommandPaletteTest() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        palette = std::make_unique<CommandPalette>(*api, clock);
    }

    dev::CommandBarModule& bar() { return *dev::CommandBarModule::of(dev.service()); }
    int requestCount(const char* method, const char* path) {
        return int(dev->requests(QString::fromLatin1(method), QString::fromLatin1(path)).size());
    }
    // Lets the scheduled record search go out and waits until its result is applied.
    void settleSearch() {
        clock.advance(CommandPalette::kSearchPause);
        ASSERT_TRUE(test::waitUntil([&] { return !palette->searching(); }));
    }
    QString highlightedID() const {
        const int i = palette->highlighted();
        return i >= 0 && i < palette->rows().size() ? palette->rows()[i].id : QString();
    }
    const PaletteRow* row(const QString& id) const {
        for (const PaletteRow& r : palette->rows()) {
            if (r.id == id) return &r;
        }
        return nullptr;
    }

    dev::DevServiceTestHarness dev;
    QString token;
    std::unique_ptr<APIClient> api;
    test::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    std::unique_ptr<CommandPalette> palette;
};

TEST_F(CommandPaletteTest, showsRowsAndHighlightForEachKindOfLine) {
    test::runTask(palette->loadRecents());
    struct Case {
        const char* line;
        bool student;
        bool hasThread;
        QStringList ids;
        const char* highlighted;
    };
    const Case cases[] = {
        {"", false, false,
         {"recent:account/acct-acme", "recent:deal/deal-1", "recent:contact/ct-2", "recent:meeting/mtg-1", "recent:task/task-1"},
         "recent:account/acct-acme"},
        {"", false, true, {}, ""},
        // Two characters: no search row; verbs follow the destinations.
        {"ca", false, false, {"ask", "dest:calendar", "dest:outreach", "dest:calls", "dest:whiteboards", "verb:call"}, "ask"},
        {"zzz", false, false, {"ask", "search"}, "ask"},
        {"zzz", false, true, {"ask", "search"}, "ask"},
        {"ca", false, true, {"ask", "dest:calendar", "dest:outreach", "dest:calls", "dest:whiteboards"}, "ask"},
        // Student mode without a conversation: no ask row.
        {"zzz", true, false, {"search"}, "search"},
        {"li", true, false, {"dest:library"}, "dest:library"},
        {"zzz", true, true, {"ask", "search"}, "ask"},
        // Four words and no question mark: the quick task closes the list.
        {"send the zzz deck", false, false, {"ask", "search", "quicktask"}, "ask"},
        {"send the zzz deck?", false, false, {"ask", "search"}, "ask"},
        // Navigate: destinations first; nothing found while searching: the lookup row.
        {"open pipeline", false, false, {"dest:pipeline", "ask"}, "dest:pipeline"},
        {"open zzz", false, false, {"cmd:open", "ask"}, "cmd:open"},
        // Other commands lead with their row; the search command has no second search row.
        {"call 555-1234", false, false, {"cmd:call", "ask", "search"}, "cmd:call"},
        {"find zzz", false, false, {"cmd:search", "ask"}, "cmd:search"},
        // Without a record term, destinations are matched against the whole line.
        {"msg #sales hi", false, false, {"cmd:msg", "ask", "search"}, "cmd:msg"},
    };
    for (const Case& c : cases) {
        palette->reset(c.student);
        test::runTask(palette->loadRecents());
        palette->update(QString::fromUtf8(c.line), c.hasThread);
        EXPECT_EQ(idsOf(palette->rows()), c.ids) << "line '" << c.line << "' student " << c.student << " thread " << c.hasThread;
        EXPECT_EQ(highlightedID(), QString::fromUtf8(c.highlighted)) << "line '" << c.line << "'";
        if (c.hasThread && row(QStringLiteral("ask"))) { EXPECT_EQ(row(QStringLiteral("ask"))->title, QStringLiteral("Reply to Oru")); }
    }
    palette->update(QStringLiteral("open zzz"), false);
    EXPECT_EQ(row(QStringLiteral("cmd:open"))->title, QStringLiteral("Looking for \u201Czzz\u201D\u2026"));
    settleSearch();
    EXPECT_EQ(row(QStringLiteral("cmd:open"))->title, QStringLiteral("No page or record matches \u201Czzz\u201D"));
}

TEST_F(CommandPaletteTest, transcriptLinesShowTheHitsOfTheInstalledSearch) {
    palette->update(QStringLiteral("said pricing"), false);
    EXPECT_EQ(idsOf(palette->rows()), QStringList{QStringLiteral("cmd:transcript")});
    EXPECT_EQ(palette->rows()[0].subtitle, QStringLiteral("No live meeting"));

    QStringList asked;
    QList<CommandPalette::TranscriptHit> hits;
    palette->transcriptSearch = [&](const QString& query) {
        asked.append(query);
        return hits;
    };
    palette->update(QStringLiteral("said pricing"), false);
    EXPECT_EQ(palette->rows()[0].subtitle, QStringLiteral("No line says that yet"));
    EXPECT_EQ(palette->highlighted(), 0);

    hits = {{QStringLiteral("h1"), QStringLiteral("Ann"), QStringLiteral("our pricing is fair"), QStringLiteral("12:04")},
            {QStringLiteral("h2"), QStringLiteral("Bo"), QStringLiteral("pricing later"), QStringLiteral("15:30")}};
    palette->setHighlighted(0); // a pick does not keep the highlight off the first hit
    palette->update(QStringLiteral("/find  pricing"), false);
    EXPECT_EQ(idsOf(palette->rows()), (QStringList{QStringLiteral("cmd:transcript"), QStringLiteral("hit:h1"), QStringLiteral("hit:h2")}));
    EXPECT_EQ(palette->highlighted(), 1);
    EXPECT_EQ(palette->rows()[1].subtitle, QStringLiteral("Ann \u00B7 12:04"));
    EXPECT_EQ(asked.last(), QStringLiteral("pricing"));
    EXPECT_EQ(requestCount("GET", "/search"), 0);
}

TEST_F(CommandPaletteTest, keepsThePickAcrossRecordsAndTrailingSpacesButNotANewLine) {
    palette->update(QStringLiteral("acme"), false);
    ASSERT_EQ(highlightedID(), QStringLiteral("ask"));
    palette->setHighlighted(1); // "search"
    ASSERT_EQ(highlightedID(), QStringLiteral("search"));
    EXPECT_TRUE(palette->picked());

    settleSearch();
    ASSERT_TRUE(row(QStringLiteral("rec:acct-acme")));
    EXPECT_EQ(highlightedID(), QStringLiteral("search"));

    palette->update(QStringLiteral("acme "), false);
    EXPECT_EQ(highlightedID(), QStringLiteral("search"));
    palette->update(QStringLiteral("acm"), false);
    EXPECT_FALSE(palette->picked());
    EXPECT_EQ(highlightedID(), QStringLiteral("ask"));
    // The records found so far stay, filtered by the new term, while its search runs.
    EXPECT_TRUE(row(QStringLiteral("rec:acct-acme")));
    palette->update(QStringLiteral("a"), false);
    EXPECT_TRUE(palette->records().isEmpty());
    EXPECT_FALSE(palette->busy());
}

TEST_F(CommandPaletteTest, sendsOneSearchPerBurstOfKeystrokes) {
    for (const char* line : {"ac", "acm", "acme", "acme"}) {
        palette->update(QString::fromLatin1(line), false);
        clock.advance(100ms);
    }
    EXPECT_EQ(requestCount("GET", "/search"), 0);
    settleSearch();
    const auto searches = dev->requests(QStringLiteral("GET"), QStringLiteral("/search"));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].queryItem(QStringLiteral("q")), QStringLiteral("acme"));
    EXPECT_EQ(searches[0].queryItem(QStringLiteral("types")), QStringLiteral("accounts,contacts,deals,tasks,meetings"));
    EXPECT_EQ(searches[0].queryItem(QStringLiteral("limit")), QStringLiteral("8"));
    EXPECT_FALSE(palette->busy());
    // Task and message lines have no record term: nothing is searched, records go.
    palette->update(QStringLiteral("task call acme"), false);
    EXPECT_TRUE(palette->records().isEmpty());
    EXPECT_FALSE(palette->searching());
}

TEST_F(CommandPaletteTest, dropsAStaleSearchReplyAndKeepsBusy) {
    const int first = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/search"), Fault::hold());
    palette->update(QStringLiteral("acme"), false);
    clock.advance(CommandPalette::kSearchPause);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(first) == 1; }));
    EXPECT_TRUE(palette->busy());

    palette->update(QStringLiteral("globex"), false);
    // The first reply arrives; its term is gone.
    dev->release(first);
    test::roundTrip(*api);
    EXPECT_TRUE(palette->busy());
    EXPECT_TRUE(palette->records().isEmpty());

    settleSearch();
    EXPECT_FALSE(palette->busy());
    QStringList records;
    for (const CompanionRow& r : palette->records()) records.append(r.id);
    EXPECT_EQ(records, (QStringList{QStringLiteral("acct-globex"), QStringLiteral("deal-2")}));

    // A reset drops a search under way as well.
    const int dropped = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/search"), Fault::hold());
    palette->update(QStringLiteral("acme"), false);
    clock.advance(CommandPalette::kSearchPause);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(dropped) == 1; }));
    palette->reset(false);
    dev->release(dropped);
    test::roundTrip(*api);
    EXPECT_TRUE(palette->records().isEmpty());
}

TEST_F(CommandPaletteTest, readsRecordsInTypeOrderAndReportsAFailedSearch) {
    const QJsonObject results{
        {QStringLiteral("meetings"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("type"), QStringLiteral("meeting")}, {QStringLiteral("title"), QStringLiteral("Acme sync")}}}},
        {QStringLiteral("widgets"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("w1")}}}},
        {QStringLiteral("deals"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("")}, {QStringLiteral("task_id"), QStringLiteral("t")}},
                                             QJsonObject{{QStringLiteral("title"), QStringLiteral("no id")}},
                                             QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}, {QStringLiteral("type"), QStringLiteral("Account")}, {QStringLiteral("title"), QStringLiteral("Acme deal")}}}},
    };
    dev->script(QStringLiteral("GET"), QStringLiteral("/search"), Reply::json(QJsonObject{{QStringLiteral("results"), results}}));
    palette->update(QStringLiteral("acme"), false);
    settleSearch();
    EXPECT_EQ(idsOf(palette->rows()).filter(QStringLiteral("rec:")), (QStringList{QStringLiteral("rec:d1"), QStringLiteral("rec:m1")}));
    const PaletteRow* deal = row(QStringLiteral("rec:d1"));
    EXPECT_EQ(deal->symbol, QStringLiteral("doc"));
    EXPECT_EQ(deal->subtitle, QStringLiteral("Record"));
    EXPECT_EQ(row(QStringLiteral("rec:m1"))->symbol, QStringLiteral("calendar"));
    EXPECT_EQ(row(QStringLiteral("rec:m1"))->subtitle, QStringLiteral("Meeting"));


    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/search"), Fault::status(500));
    palette->update(QStringLiteral("open acme"), false);
    settleSearch();
    EXPECT_TRUE(palette->records().isEmpty());
    EXPECT_EQ(palette->searchError(), QStringLiteral("Couldn\u2019t search records. Try again."));
    EXPECT_EQ(idsOf(palette->rows()), (QStringList{QStringLiteral("cmd:open"), QStringLiteral("ask"), QStringLiteral("search:error")}));
    EXPECT_EQ(row(QStringLiteral("cmd:open"))->title, QStringLiteral("Record search is unavailable"));
    EXPECT_EQ(highlightedID(), QStringLiteral("cmd:open"));
    // A retry keeps the error until its result is applied.
    palette->update(palette->rawQuery(), false);
    EXPECT_TRUE(palette->searchError());
    settleSearch();
    EXPECT_FALSE(palette->searchError());
}

// A record the service sends without a title, or with a blank one, reads as its kind.
TEST_F(CommandPaletteTest, anUntitledRecordReadsAsItsKind) {
    const QJsonObject results{
        {QStringLiteral("contacts"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}, {QStringLiteral("type"), QStringLiteral("contact")}},
                                                QJsonObject{{QStringLiteral("id"), QStringLiteral("c2")}, {QStringLiteral("type"), QStringLiteral("contact")},
                                                            {QStringLiteral("title"), QStringLiteral("  ")}, {QStringLiteral("subtitle"), QStringLiteral("Acme")}}}},
    };
    dev->script(QStringLiteral("GET"), QStringLiteral("/search"), Reply::json(QJsonObject{{QStringLiteral("results"), results}}));
    palette->update(QStringLiteral("acme"), false);
    settleSearch();
    ASSERT_TRUE(row(QStringLiteral("rec:c1")));
    EXPECT_EQ(row(QStringLiteral("rec:c1"))->title, QStringLiteral("Contact"));
    EXPECT_EQ(row(QStringLiteral("rec:c1"))->subtitle, std::nullopt);
    ASSERT_TRUE(row(QStringLiteral("rec:c2")));
    EXPECT_EQ(row(QStringLiteral("rec:c2"))->title, QStringLiteral("Contact"));
    EXPECT_EQ(row(QStringLiteral("rec:c2"))->subtitle, QStringLiteral("Acme"));
}

TEST_F(CommandPaletteTest, labelsTheReturnAction) {
    struct Case {
        const char* id;
        PaletteRow::Kind kind;
        bool fill;
        const char* label;
    };
    using K = PaletteRow::Kind;
    const Case cases[] = {
        {"cmd:task", K::Command, false, "Create task"},   {"quicktask", K::Command, false, "Create task"},
        {"cmd:msg", K::Command, false, "Send message"},   {"cmd:msg", K::Hint, false, "Choose an action"},
        {"cmd:focus", K::Command, false, "Start focus"},  {"cmd:call", K::Command, false, "Open dialer"},
        {"cmd:company", K::Command, false, "Add company"}, {"verb:task", K::Command, true, "Fill in"},
        {"verb:x", K::Command, false, "Run"},             {"dest:kb", K::Destination, false, "Open in Pemmo"},
        {"rec:1", K::Record, false, "Open in Pemmo"},     {"recent:a/1", K::Recent, false, "Open in Pemmo"},
        {"ask", K::Ask, false, "Ask Oru"},                {"search", K::Search, false, "Search Pemmo"},
        {"hit:1", K::Transcript, false, "Show transcript match"},
    };
    for (const Case& c : cases) {
        PaletteRow r;
        r.id = QString::fromLatin1(c.id);
        r.kind = c.kind;
        if (c.fill) r.fill = QStringLiteral("task ");
        EXPECT_EQ(r.actionLabel(), QString::fromUtf8(c.label)) << c.id;
    }
    PaletteRow a;
    a.id = QStringLiteral("x");
    a.title = QStringLiteral("t");
    PaletteRow b = a;
    b.symbol = QStringLiteral("other");
    b.kind = K::Hint;
    EXPECT_EQ(a, b);
    b.subtitle = QString();
    EXPECT_NE(a, b);
}

TEST_F(CommandPaletteTest, buildsCommandRows) {
    const QDateTime tomorrow(QDate(2026, 3, 5), QTime(15, 0), Qt::UTC);
    struct Case {
        G::Command command;
        const char* id;
        PaletteRow::Kind kind;
        const char* title;
        std::optional<const char*> subtitle;
    };
    using K = PaletteRow::Kind;
    const Case cases[] = {
        {G::Task{}, "cmd:task", K::Command, "Create a task", "Return to add"},
        {G::Task{QStringLiteral("Ship"), tomorrow, QStringLiteral("high"), {QStringLiteral("acme"), QStringLiteral("q3")}},
         "cmd:task", K::Command, "Create task: Ship", "Tomorrow \u00B7 High priority \u00B7 #acme #q3"},
        {G::Task{QStringLiteral("Ship"), std::nullopt, QStringLiteral("medium"), {}}, "cmd:task", K::Command, "Create task: Ship", "Return to add"},
        {G::Message{QStringLiteral("sales"), QString()}, "cmd:msg", K::Hint, "Message #sales", "No channel named #sales"},
        {G::Message{QStringLiteral("sales"), QStringLiteral("hi")}, "cmd:msg", K::Command, "Send to #sales: hi", "No channel named #sales"},
        {G::Message{std::nullopt, QStringLiteral("hi")}, "cmd:msg", K::Hint, "Send to choose a channel: hi", std::nullopt},
        {G::Focus{25, std::nullopt}, "cmd:focus", K::Command, "Focus for 25 minutes", "Status area timer \u00B7 Do not disturb until it ends"},
        {G::Focus{90, QStringLiteral("brief")}, "cmd:focus", K::Command, "Focus 90 min \u00B7 brief", "Status area timer \u00B7 Do not disturb until it ends"},
        {G::Call{QStringLiteral("+15551234")}, "cmd:call", K::Command, "Call +15551234", "Opens the Pemmo dialer"},
        {G::AddCompany{QStringLiteral("Acme")}, "cmd:company", K::Command, "Add Acme to the CRM", "Checks for duplicates, enriches, then saves the account"},
        {G::Navigate{QStringLiteral("zz")}, "cmd:open", K::Hint, "No page or record matches \u201Czz\u201D", "Try another name or choose Ask Oru."},
        {G::Search{QStringLiteral("zz")}, "cmd:search", K::Search, "Search meetings and files for \u201Czz\u201D", "Transcripts, notes, uploads"},
        {G::Transcript{QStringLiteral("zz")}, "cmd:transcript", K::Hint, "Find \u201Czz\u201D in the live transcript", "Return opens the newest match on the panel"},
    };
    for (const Case& c : cases) {
        const PaletteRow r = palette->commandRow(c.command);
        EXPECT_EQ(r.id, QString::fromLatin1(c.id));
        EXPECT_EQ(r.kind, c.kind) << c.title;
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.subtitle, c.subtitle ? std::optional<QString>(QString::fromUtf8(*c.subtitle)) : std::nullopt) << c.title;
        EXPECT_FALSE(r.fill);
    }
    const PaletteRow msgVerb = palette->verbRow(G::verbs()[2]);
    EXPECT_EQ(msgVerb.id, QStringLiteral("verb:msg"));
    EXPECT_EQ(msgVerb.fill, QStringLiteral("msg "));
    EXPECT_EQ(msgVerb.subtitle, QStringLiteral("Name a channel: msg #general your message"));
}

TEST_F(CommandPaletteTest, namesChannelsInSubtitles) {
    QJsonArray seven;
    for (const char* name : {"sales", "general", "design", "ops", "legal", "hr", "eng"}) {
        seven.append(channelJson(QStringLiteral("c-") + QString::fromLatin1(name), QString::fromLatin1(name)));
    }
    seven.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("no id")}});
    bar().channels = seven;
    test::runTask(palette->loadChannels());
    ASSERT_EQ(palette->channels().size(), 7);
    EXPECT_EQ(palette->channelSubtitle(std::nullopt), QStringLiteral("Channels: #sales #general #design #ops #legal"));
    EXPECT_EQ(palette->channelSubtitle(QStringLiteral("Sales")), QStringLiteral("Return to send"));
    EXPECT_EQ(palette->channelSubtitle(QStringLiteral("Sales-team")), QStringLiteral("No channel named #Sales-team"));
    EXPECT_EQ(palette->verbRow(G::verbs()[2]).subtitle, QStringLiteral("Channels: #sales #general #design #ops #legal"));
    EXPECT_EQ(palette->findChannel(QStringLiteral("SALES"))->id, QStringLiteral("c-sales"));
    EXPECT_FALSE(palette->findChannel(QStringLiteral("sale")));
}

TEST_F(CommandPaletteTest, loadsChannelsOncePerResetAndDropsAReplyFromBeforeIt) {
    test::runTask(palette->loadChannels());
    test::runTask(palette->loadChannels());
    EXPECT_EQ(requestCount("GET", "/chat/channels"), 1);
    EXPECT_EQ(palette->findChannel(QStringLiteral("sales"))->id, QStringLiteral("conv-sales"));

    // The previous workspace's channels arrive after the reset: they must not be kept.
    const int held = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/chat/channels"), Fault::hold());
    palette->reset(false);
    auto late = palette->loadChannels();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    palette->reset(false);
    dev->release(held);
    test::runTask(std::move(late));
    EXPECT_TRUE(palette->channels().isEmpty());
    test::runTask(palette->loadChannels());
    EXPECT_EQ(palette->channels().size(), 3);

    // A failed load publishes nothing and is tried again.
    palette->reset(false);
    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/chat/channels"), Fault::status(500));
    test::runTask(palette->loadChannels());
    EXPECT_TRUE(palette->channels().isEmpty());
    EXPECT_FALSE(palette->notice());
    test::runTask(palette->loadChannels());
    EXPECT_EQ(palette->channels().size(), 3);
}

TEST_F(CommandPaletteTest, loadsRecentViewsOnceAndAgainAfterAFailure) {
    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/users/recent-views"), Fault::status(503));
    test::runTask(palette->loadRecents());
    EXPECT_TRUE(palette->recents().isEmpty());
    test::runTask(palette->loadRecents());
    test::runTask(palette->loadRecents());
    EXPECT_EQ(requestCount("GET", "/users/recent-views"), 2);
    ASSERT_EQ(palette->recents().size(), 5);
    EXPECT_EQ(palette->recents()[0].id, QStringLiteral("account:acct-acme"));
    EXPECT_EQ(palette->recents()[0].data["id"].stringValue(), QStringLiteral("account:acct-acme"));

    const CompanionRow bare = CommandPalette::recentViewRow(JSONValue::object({{QStringLiteral("entity_type"), "deal"}}));
    EXPECT_EQ(bare.id, QStringLiteral("deal:"));
    const PaletteRow recent = CommandPalette::recentRow(bare);
    EXPECT_EQ(recent.id, QStringLiteral("recent:deal/deal:"));
    EXPECT_EQ(recent.subtitle, QStringLiteral("Recent"));
    EXPECT_EQ(recent.symbol, QStringLiteral("target"));

    // A reply that arrives after a reset is dropped.
    const int held = dev->injectFault(QStringLiteral("GET"), QStringLiteral("/users/recent-views"), Fault::hold());
    palette->reset(false);
    auto late = palette->loadRecents();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    palette->reset(false);
    dev->release(held);
    test::runTask(std::move(late));
    EXPECT_TRUE(palette->recents().isEmpty());
}

TEST_F(CommandPaletteTest, postsMessagesToAnEncodedConversation) {
    EXPECT_TRUE(test::runTask(palette->postMessage(QStringLiteral("conv-sales"), QStringLiteral("order shipped"))));
    ASSERT_EQ(bar().posted().size(), 1);
    EXPECT_EQ(bar().posted()[0].body.value(QStringLiteral("message")).toString(), QStringLiteral("order shipped"));
    EXPECT_EQ(bar().posted()[0].body.value(QStringLiteral("message_type")).toString(), QStringLiteral("text"));
    EXPECT_FALSE(palette->notice());

    EXPECT_FALSE(test::runTask(palette->postMessage(QStringLiteral("a/b"), QStringLiteral("hi"))));
    const auto post = dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/messages"), 2);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->encodedPath, QStringLiteral("/chat/conversations/a%2Fb/messages"));
    ASSERT_TRUE(palette->lastNotice());
    EXPECT_TRUE(palette->lastNotice()->failed);
    EXPECT_EQ(palette->notice(), palette->lastNotice()->text);
}

TEST_F(CommandPaletteTest, addsCompaniesByNameAndWebsite) {
    const QString check = QStringLiteral("/extension/check-duplicate");
    const QString enrich = QStringLiteral("/extension/enrich");
    const QString import = QStringLiteral("/extension/import-account");

    // A duplicate ("exists" as a text) ends at once with the stored account.
    dev->script(QStringLiteral("GET"), check,
                Reply::json(QJsonObject{{QStringLiteral("exists"), QStringLiteral("Yes")},
                                        {QStringLiteral("account"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Acme")}, {QStringLiteral("account_id"), QStringLiteral("a1")}}}}));
    auto duplicate = test::runTask(palette->addCompany(QStringLiteral("Acme")));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->id, QStringLiteral("a1"));
    EXPECT_EQ(duplicate->data["type"].stringValue(), QStringLiteral("account"));
    EXPECT_EQ(palette->lastNotice(), (CommandPalette::Notice{QStringLiteral("Acme is already in your CRM."), false}));
    EXPECT_EQ(requestCount("POST", "/extension/enrich"), 0);
    EXPECT_FALSE(palette->busy());

    // By name: checked by name, enriched, imported.
    auto added = test::runTask(palette->addCompany(QStringLiteral("Initech Labs")));
    ASSERT_TRUE(added);
    EXPECT_EQ(dev->requests(QStringLiteral("GET"), check).last().queryItem(QStringLiteral("name")), QStringLiteral("Initech Labs"));
    EXPECT_EQ(palette->notice(), QStringLiteral("Added Initech Labs to your CRM."));
    EXPECT_EQ(added->data["title"].stringValue(), QStringLiteral("Initech Labs"));
    EXPECT_TRUE(bar().imports().last().contains(QStringLiteral("enrichment_data")));
    // Known by now: the import says so.
    dev->script(QStringLiteral("GET"), check, Reply::json(QJsonObject{{QStringLiteral("exists"), false}}));
    test::runTask(palette->addCompany(QStringLiteral("initech labs")));
    EXPECT_EQ(palette->notice(), QStringLiteral("Initech Labs was already in your CRM."));

    // By website, enrichment failing: named after the host's first label, without "www.".
    struct Site {
        const char* query;
        const char* website;
        const char* name;
    };
    for (const Site& s : {Site{"www.hooli.xyz", "https://www.hooli.xyz", "Hooli"}, Site{"https://piedpiper.io", "https://piedpiper.io", "Piedpiper"}}) {
        dev->injectFault(QStringLiteral("POST"), enrich, Fault::status(502));
        auto site = test::runTask(palette->addCompany(QString::fromLatin1(s.query)));
        ASSERT_TRUE(site) << s.query;
        EXPECT_EQ(dev->requests(QStringLiteral("GET"), check).last().queryItem(QStringLiteral("website")), QString::fromLatin1(s.website));
        const QJsonObject body = bar().imports().last();
        EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QString::fromLatin1(s.name)) << s.query;
        EXPECT_EQ(body.value(QStringLiteral("website")).toString(), QString::fromLatin1(s.website));
        EXPECT_EQ(body.value(QStringLiteral("source")).toString(), QStringLiteral("mac"));
        EXPECT_FALSE(body.contains(QStringLiteral("enrichment_data")));
    }
}

TEST_F(CommandPaletteTest, reportsImportRepliesThatGiveNoRow) {
    const QString import = QStringLiteral("/extension/import-account");
    dev->script(QStringLiteral("POST"), import, Reply::json(QJsonObject{{QStringLiteral("created"), true}}));
    EXPECT_FALSE(test::runTask(palette->addCompany(QStringLiteral("Umbrella"))));
    EXPECT_EQ(palette->lastNotice(), (CommandPalette::Notice{APIError::invalidResponse().localizedDescription(), true}));
    EXPECT_FALSE(palette->busy());

    // A numeric "account_id" gives no row, but the company was added.
    dev->script(QStringLiteral("POST"), import,
                Reply::json(QJsonObject{{QStringLiteral("created"), 1},
                                        {QStringLiteral("account"), QJsonObject{{QStringLiteral("account_id"), 7}}}}));
    EXPECT_FALSE(test::runTask(palette->addCompany(QStringLiteral("Umbrella"))));
    EXPECT_EQ(palette->lastNotice(), (CommandPalette::Notice{QStringLiteral("Added Umbrella to your CRM."), false}));

    // A failed duplicate check ends with its error.
    dev->injectFault(QStringLiteral("GET"), QStringLiteral("/extension/check-duplicate"), Fault::status(500));
    EXPECT_FALSE(test::runTask(palette->addCompany(QStringLiteral("Umbrella"))));
    EXPECT_TRUE(palette->lastNotice()->failed);
    EXPECT_FALSE(palette->busy());
}

} // namespace
} // namespace pemmo
