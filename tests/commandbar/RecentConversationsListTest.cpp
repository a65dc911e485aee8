// The bar's list of past conversations offscreen, on a real companion: what it shows for the rows
// it is given, and the star, rename, delete, page and open actions against the development
// service.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "QuickCompanionRig.h"
#include "assistant/OruThread.h"
#include "commandbar/RecentConversationsList.h"
#include "devservice/modules/Conversations.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"

namespace pemmo {
namespace {

using namespace recentconversations;

const QString kPage = QStringLiteral("/chatbots/{bot}/conversations/user");
const QString kOne = QStringLiteral("/chatbots/{bot}/conversations/{id}");

CompanionRow listRow(const char* json) {
    return *CompanionRow::fromJson(*parseJSON(QByteArray(json)));
}

TEST(RecentConversationsRules, RowTextsAndEmptyTexts) {
    L10n::setLanguage(QStringLiteral("en"));
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    const struct {
        const char* json;
        const char* title;
        std::optional<QString> subtitle;
        const char* favourite;
    } cases[] = {
        {R"({"id":"1","title":"Pricing","updated_at":"2026-03-04T11:30:00Z"})", "Pricing", formatRelativeTime(now.addSecs(-1800), now),
         "Add to favorites"},
        {R"({"id":"1","title":"","is_favorite":"YES","updated_at":"2026-03-04T11:30:00Z","source":"assistant_widget"})",
         "New Conversation", formatRelativeTime(now.addSecs(-1800), now) + QStringLiteral(" · assistant"), "Remove from favorites"},
        {R"({"id":"1","updated_at":"2026-03-04T11:30:00Z","source":"assistant_widget","context_label":"Deal room"})",
         "New Conversation", formatRelativeTime(now.addSecs(-1800), now) + QStringLiteral(" · Deal room"), "Add to favorites"},
        {R"({"id":"1","title":7,"updated_at":"yesterday","source":"assistant_widget","is_favorite":0})", "New Conversation",
         std::nullopt, "Add to favorites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const RowTexts texts = rowTexts(listRow(c.json), now);
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title));
        EXPECT_EQ(texts.subtitle, c.subtitle);
        EXPECT_EQ(texts.favouriteLabel, QString::fromUtf8(c.favourite));
    }
    EXPECT_EQ(renameStart(listRow(R"({"id":"1","title":""})")), QString());
    EXPECT_EQ(renameStart(listRow(R"({"id":"1","title":5})")), QString());

    EXPECT_EQ(emptyText(false, false, QString()), QStringLiteral("No conversations yet."));
    EXPECT_EQ(emptyText(false, false, QStringLiteral("  ")), QStringLiteral("No conversations found"));
    EXPECT_EQ(emptyText(false, true, QString()), std::nullopt); // the first page is on its way
    EXPECT_EQ(emptyText(true, false, QStringLiteral("x")), std::nullopt);

    const PemmoConfirm confirm = deleteConfirmation(listRow(R"({"id":"1"})"), [] {});
    EXPECT_EQ(confirm.title, QStringLiteral("Delete this conversation?"));
    EXPECT_EQ(confirm.message, QStringLiteral("“New Conversation” and its messages are removed for good. This cannot be undone."));
    EXPECT_EQ(confirm.action, QStringLiteral("Delete"));
    EXPECT_EQ(confirm.symbol, QStringLiteral("trash"));
    EXPECT_TRUE(confirm.destructive);
}

class RecentConversationsListOffscreen : public ::testing::Test {
protected:
    RecentConversationsListOffscreen() {
        rig.companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }
    // The list over rows given to the companion (no service involved).
    void showRows(const std::vector<const char*>& rows, bool haveMore = false, bool busy = false) {
        std::vector<CompanionRow> list;
        for (const char* json : rows) list.push_back(listRow(json));
        rig.companion->injectHistory(std::move(list), haveMore, busy);
        makeList();
    }
    // The list over the development service's first page.
    void showSeeded() {
        test::runTask(rig.companion->loadConversations(false));
        makeList();
    }
    void makeList() {
        list = std::make_unique<RecentConversationsList>(*rig.companion, rig.bar->ui(), state, nullptr);
        list->onOpened = [this] { opened += 1; };
        list->resize(560, 600);
        list->show();
    }
    QWidget* piece(const QString& id, const char* name) {
        QWidget* row = list->rowFor(id);
        return row ? row->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    }
    int requests(const QString& method, const QString& pattern) { return rig.dev->requestCount(method, pattern); }

    test::QuickCompanionRig rig;
    RecentConversationsList::ViewState state;
    std::unique_ptr<RecentConversationsList> list;
    int opened = 0;
    QList<dev::Responder> held;
};

TEST_F(RecentConversationsListOffscreen, SectionsFollowTheStarredAndRecentRows) {
    const struct {
        const char* what;
        std::vector<const char*> rows;
        QStringList captions;
        QStringList order;
    } cases[] = {
        {"both", {R"({"id":"a"})", R"({"id":"b","is_favorite":"yes"})", R"({"id":"c"})"}, {"Starred", "Recents"}, {"b", "a", "c"}},
        {"starred only", {R"({"id":"a","is_favorite":true})"}, {"Starred"}, {"a"}},
        {"recents only", {R"({"id":"a"})", R"({"id":"b","is_favorite":0})"}, {}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showRows(c.rows);
        EXPECT_EQ(list->visibleCaptions(), c.captions);
        EXPECT_EQ(list->shownIDs(), c.order);
        EXPECT_FALSE(list->shownEmptyText());
    }
    // "Recents" sits 6 points lower than a caption of its own.
    showRows({R"({"id":"a"})", R"({"id":"b","is_favorite":true})"});
    auto captions = list->findChildren<QLabel*>(QStringLiteral("sectionCaption"));
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions[1]->contentsMargins().top() - captions[0]->contentsMargins().top(), 6);
}

TEST_F(RecentConversationsListOffscreen, EmptyTextsAndTheFilterField) {
    showRows({});
    EXPECT_EQ(list->shownEmptyText(), QStringLiteral("No conversations yet."));
    EXPECT_FALSE(list->showsClearButton());

    showRows({}, false, true);
    EXPECT_FALSE(list->shownEmptyText()); // no flash while the first page loads

    showRows({R"({"id":"a","title":"Acme"})", R"({"id":"b","title":"Globex"})"});
    QTest::keyClicks(list->searchField(), QStringLiteral("initech"));
    EXPECT_EQ(state.filter, QStringLiteral("initech"));
    EXPECT_EQ(list->shownEmptyText(), QStringLiteral("No conversations found"));
    EXPECT_TRUE(list->showsClearButton());

    // Spaces only: every row, and the clear button, which empties the field.
    list->setFilter(QStringLiteral("   "));
    EXPECT_EQ(list->shownIDs(), (QStringList{"a", "b"}));
    EXPECT_TRUE(list->showsClearButton());
    static_cast<PemmoButton*>(list->findChild<QWidget*>(QStringLiteral("clearSearch")))->click();
    EXPECT_EQ(list->searchField()->text(), QString());
    EXPECT_FALSE(list->showsClearButton());
}

TEST_F(RecentConversationsListOffscreen, TheOpenRowIsMarkedAndOpeningIsRefusedWhileAnAnswerRuns) {
    showSeeded();
    const QString first = rig.companion->conversations()[0].id;
    const QString second = rig.companion->conversations()[1].id;
    rig.companion->openConversation(rig.companion->conversations()[1]);
    EXPECT_TRUE(list->rowFor(second)->property("active").toBool());
    EXPECT_FALSE(list->rowFor(first)->property("active").toBool());
    EXPECT_TRUE(piece(second, "checkmark"));
    EXPECT_FALSE(piece(first, "checkmark"));
    EXPECT_TRUE(list->showsLoadMore());

    rig.companion->setQuestion(QStringLiteral("Hold on"));
    const int held = rig.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/chatbots/context-chat/stream"),
                                          dev::Fault::hold());
    rig.bar->ui().setHistory(true);
    auto asking = rig.companion->ask(std::nullopt);
    ASSERT_TRUE(rig.companion->chatBusy());
    ASSERT_TRUE(test::waitUntil([&] { return rig.dev->heldReplies(held) == 1; }));
    auto* open = static_cast<PemmoButton*>(piece(first, "openButton"));
    EXPECT_FALSE(open->isEnabled());
    list->open(rig.companion->conversations()[0]);
    EXPECT_EQ(opened, 0);
    rig.dev->release(held);
    test::runTask(std::move(asking));

    static_cast<PemmoButton*>(piece(first, "openButton"))->click();
    EXPECT_EQ(rig.companion->thread().conversationID(), first);
    EXPECT_FALSE(rig.bar->ui().history());
    EXPECT_EQ(opened, 1);
}

TEST_F(RecentConversationsListOffscreen, RenamingMovesKeepsAndCommits) {
    showSeeded();
    const CompanionRow a = rig.companion->conversations()[0];
    const CompanionRow b = rig.companion->conversations()[2];
    list->startRename(a);
    ASSERT_TRUE(list->renameField());
    EXPECT_EQ(list->renameField()->text(), a.data["title"].stringValue());
    list->startRename(b); // one editor, on the new row
    EXPECT_FALSE(piece(a.id, "renameField"));
    ASSERT_TRUE(piece(b.id, "renameField"));

    QTest::keyClick(list->renameField(), Qt::Key_Escape);
    EXPECT_FALSE(state.renaming);
    list->startRename(b);
    QTest::keyClick(list->renameField(), Qt::Key_Return); // unchanged: leaves, sends nothing
    EXPECT_FALSE(state.renaming);
    ASSERT_TRUE(test::waitUntil([&] { return !rig.companion->busy().contains(QStringLiteral("history")); }));
    EXPECT_EQ(requests(QStringLiteral("PUT"), kOne), 0);

    // While a page loads, Return and Save keep the editor and its text.
    rig.dev->routeDeferred(QStringLiteral("GET"), kPage, [this](const dev::Request&, dev::Responder r) { held.append(r); });
    list->startRename(b);
    list->renameField()->setText(QStringLiteral("Q3 plan"));
    auto loading = rig.companion->loadConversations(true);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    QTest::keyClick(list->renameField(), Qt::Key_Return);
    static_cast<PemmoButton*>(piece(b.id, "saveRename"))->click();
    ASSERT_TRUE(list->renameField());
    EXPECT_EQ(list->renameField()->text(), QStringLiteral("Q3 plan"));
    held.takeFirst().reply(dev::Reply::json(QJsonObject{{"conversations", QJsonArray{}}}));
    test::runTask(std::move(loading));
    EXPECT_EQ(requests(QStringLiteral("PUT"), kOne), 0);

    QTest::keyClick(list->renameField(), Qt::Key_Return);
    EXPECT_FALSE(list->renameField());
    ASSERT_TRUE(test::waitUntil([&] { return requests(QStringLiteral("PUT"), kOne) == 1; }));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* title = list->rowFor(b.id) ? list->rowFor(b.id)->findChild<QLabel*>(QStringLiteral("rowTitle")) : nullptr;
        return title && title->text() == QStringLiteral("Q3 plan");
    }));
}

TEST_F(RecentConversationsListOffscreen, DeletingAsksFirstAndStarringWaitsForTheService) {
    showSeeded();
    const CompanionRow row = rig.companion->conversations()[3];
    list->askDelete(row);
    ASSERT_TRUE(rig.bar->ui().confirm());
    rig.bar->ui().setConfirm(std::nullopt); // cancelled
    EXPECT_TRUE(list->rowFor(row.id));
    EXPECT_EQ(requests(QStringLiteral("DELETE"), kOne), 0);

    list->askDelete(row);
    PemmoConfirm confirm = *rig.bar->ui().confirm();
    rig.bar->ui().setConfirm(std::nullopt);
    confirm.perform();
    ASSERT_TRUE(test::waitUntil([&] { return !list->rowFor(row.id); }));
    EXPECT_EQ(requests(QStringLiteral("DELETE"), kOne), 1);

    const CompanionRow plain = rig.companion->conversations()[3];
    static_cast<PemmoButton*>(piece(plain.id, "starButton"))->click();
    EXPECT_FALSE(piece(plain.id, "starButton")->property("favourite").toBool()); // not before the answer
    ASSERT_TRUE(test::waitUntil([&] { return list->visibleCaptions().contains(QStringLiteral("Starred")) &&
                                              piece(plain.id, "starButton") &&
                                              piece(plain.id, "starButton")->property("favourite").toBool(); }));
}

TEST_F(RecentConversationsListOffscreen, LoadMoreShowsWhileTheLastPageWasFull) {
    showSeeded();
    ASSERT_TRUE(list->showsLoadMore());
    static_cast<PemmoButton*>(list->findChild<QWidget*>(QStringLiteral("loadMore")))->click();
    ASSERT_TRUE(test::waitUntil([&] { return rig.companion->conversationPage() == 2; }));
    EXPECT_TRUE(list->showsLoadMore());
    test::runTask(rig.companion->loadConversations(true));
    EXPECT_FALSE(list->showsLoadMore());
    EXPECT_EQ(list->shownIDs().size(), 64);
}

} // namespace
} // namespace pemmo
