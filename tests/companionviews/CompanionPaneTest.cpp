// The companion pane and the status menu. The pane's and the record's decisions as tables; the
// pane offscreen against the development service (search gating, skeleton and rows, the empty
// state, evidence opening only the resolved link, "Saved" for 1.5 s, Back); the status menu on a
// chat client over a scripted channel (dot, label, items, evening end, tomorrow, the editor).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

#include "companion/CompanionDataFixture.h"
#include "companionviews/CompanionPane.h"
#include "companionviews/NotificationsInbox.h"
#include "companionviews/PromisesReview.h"
#include "companionviews/CompanionPaneRules.h"
#include "companionviews/StatusMenu.h"
#include "companionviews/TodayBriefView.h"
#include "notify/NotifyTestSupport.h"
#include "notify/UserChatClient.h"
#include "glance/DayService.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

JSONValue json(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

CompanionRow record(const char* data) {
    return *CompanionRow::fromJson(json(data));
}

TEST(PaneRules, SearchGatingSectionsAndHeader) {
    const QSet<QString> idle;
    const QSet<QString> searching{QStringLiteral("search")};
    EXPECT_FALSE(PaneRules::searchAllowed(QStringLiteral("ab"), idle));
    EXPECT_TRUE(PaneRules::searchAllowed(QStringLiteral("   "), idle)); // counted before trimming
    EXPECT_FALSE(PaneRules::searchAllowed(QStringLiteral("abc"), searching));
    EXPECT_TRUE(PaneRules::showsSkeleton(searching, false));
    EXPECT_FALSE(PaneRules::showsSkeleton(searching, true));
    EXPECT_FALSE(PaneRules::showsEmptyState(JSONValue(), false));
    EXPECT_TRUE(PaneRules::showsEmptyState(json(R"({"claims":[{"text":"x"}]})"), false));
    EXPECT_FALSE(PaneRules::showsEmptyState(json(R"({"passages":[{}]})"), false));
    EXPECT_FALSE(PaneRules::showsEmptyState(json(R"({"passages":[]})"), true));
    const QString promises = QStringLiteral("promises");
    EXPECT_FALSE(PaneRules::showsHeader(false, promises, false));
    EXPECT_TRUE(PaneRules::showsHeader(false, promises, true));
    EXPECT_FALSE(PaneRules::showsHeader(false, QStringLiteral("inbox"), true));
}

TEST(PaneRules, RecordDetailLinePhoneEmailAndCall) {
    L10n::setLanguage(QStringLiteral("en"));
    struct LineCase {
        const char* record;
        const char* line;
    };
    for (const LineCase& c : std::vector<LineCase>{
             {R"({"job_title":"CFO","company":"Northwind","industry":"Retail","account_owner_name":"Ada"})", "CFO · Northwind"},
             {R"({"company":"Northwind","industry":"Retail"})", "Northwind · Retail"},
             {R"({"job_title":"","industry":5,"account_owner_name":"Ada"})", "Owner: Ada"},
             {R"({})", ""}}) {
        EXPECT_EQ(PaneRules::detailLine(json(c.record)), c.line) << c.record;
    }
    EXPECT_EQ(PaneRules::phone(json(R"({"phone":"","mobile":"+1 555"})")), "");
    EXPECT_EQ(PaneRules::phone(json(R"({"mobile":"+1 555","phone_number":"9"})")), "+1 555");
    EXPECT_EQ(PaneRules::phone(json(R"({"phone":7,"phone_number":"9"})")), "9");
    EXPECT_FALSE(PaneRules::showsEmail(json(R"({"email":"a@b.c"})"), true));
    EXPECT_FALSE(PaneRules::showsEmail(json(R"({"email":""})"), false));
    EXPECT_FALSE(PaneRules::showsEmail(JSONValue(), false));
    EXPECT_TRUE(PaneRules::showsEmail(json(R"({"email":"a@b.c"})"), false));

    const CompanionRow contact = record(R"({"id":"c1","type":"contact","metadata":{"avatar_url":"https://x/a.png"}})");
    EXPECT_EQ(PaneRules::callContext(contact, json(R"({"account_id":"a9"})"), false),
              (QVariantMap{{"contact_id", "c1"}, {"accountId", "a9"}}));
    EXPECT_EQ(PaneRules::callContext(contact, JSONValue(), false), (QVariantMap{{"contact_id", "c1"}, {"accountId", ""}}));
    EXPECT_EQ(PaneRules::callContext(contact, JSONValue(), true), (QVariantMap{{"accountId", "c1"}}));
    EXPECT_EQ(PaneRules::avatarURL(json(R"({"logo_url":"L"})"), contact), "L");
    EXPECT_EQ(PaneRules::avatarURL(JSONValue(), contact), "https://x/a.png");
}

TEST(PaneRules, OpenDealsAmountsAndNextStep) {
    const JSONValue customer = json(R"({
      "opportunities":[
        {"title":"A","status":"Closed_Won"},
        {"name":"B","stage":"negotiation","value":"12000","currency":"EUR","opportunity_id":"o2"},
        {"title":"C","stage":"lost"},
        {"title":"D","amount":500,"id":"o4"},
        {"title":"E","value":"lots","amount":"x"},
        {"title":"F"}],
      "tasks":[
        {"task_id":"t1","title":"Done one","status":"done"},
        {"task_id":"t2","title":"Review","type":"commitment_review"},
        {"task_id":"t3"},
        {"task_id":"","title":"No id"},
        {"task_id":"t4","title":"Deleted","deleted_at":"2026-01-01"},
        {"task_id":"t5","title":"Send the deck","due_date":"2026-01-06"}]})");
    const std::vector<PaneRules::Deal> deals = PaneRules::openDeals(customer);
    ASSERT_EQ(deals.size(), 3u);
    EXPECT_EQ(deals[0].name, "B");
    EXPECT_EQ(deals[0].stage, "Negotiation");
    EXPECT_EQ(deals[0].amount, 12000);
    EXPECT_EQ(deals[0].id, "o2");
    EXPECT_EQ(deals[1].amount, 500);
    EXPECT_EQ(deals[1].id, "o4");
    EXPECT_EQ(deals[2].amount, std::nullopt);
    const std::optional<PaneRules::NextStep> step = PaneRules::nextStep(customer);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->id, "t5");
    EXPECT_TRUE(step->due);
}

class CompanionPaneTest : public test::CompanionDataFixture {
protected:
    CompanionPaneTest() {
        CompanionPane::Callbacks callbacks;
        callbacks.openRecord = [this](const CompanionRow& row) { opened.append(row.id); };
        callbacks.openURL = [this](const QUrl& url) { urls.append(url); };
        companion->setPane(QStringLiteral("search"));
        pane = std::make_unique<CompanionPane>(*companion, std::move(callbacks), false, clock);
        pane->resize(420, 700);
        pane->show();
    }
    template <typename T>
    QList<T*> all(const char* name) const {
        QCoreApplication::processEvents(); // rows added by the last change show on the next turn
        QList<T*> found;
        for (T* w : pane->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(pane.get())) found.append(w);
        return found;
    }
    std::unique_ptr<CompanionPane> pane;
    QStringList opened;
    QList<QUrl> urls;
};

TEST_F(CompanionPaneTest, SearchIsOfferedFromThreeCharactersAndShowsSkeletonThenRows) {
    EXPECT_FALSE(pane->header()->isVisible());
    pane->searchField()->setText(QStringLiteral("no"));
    EXPECT_EQ(companion->query(), "no");
    EXPECT_FALSE(pane->searchButton()->isEnabled());
    EXPECT_FALSE(pane->answerButton()->isEnabled());
    pane->searchField()->setText(QStringLiteral("northwind"));
    EXPECT_TRUE(pane->searchButton()->isEnabled());

    hold(QStringLiteral("GET"), QStringLiteral("/search"));
    pane->searchButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !all<QWidget>("paneSkeleton").isEmpty(); }));
    EXPECT_FALSE(pane->searchButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    held[0].reply(dev::Reply::json(QJsonObject{{"results", QJsonObject{{"accounts", QJsonArray{QJsonObject{
                                                                         {"id", "acct-1"}, {"type", "account"}, {"title", "Northwind Traders"}}}}}}}));
    ASSERT_TRUE(test::waitUntil([&] { return !companion->busy().contains(QStringLiteral("search")); }));
    EXPECT_TRUE(all<QWidget>("paneSkeleton").isEmpty());
    const QList<PemmoButton*> rows = all<PemmoButton>("paneResult");
    ASSERT_EQ(rows.size(), 1);
    rows[0]->click();
    EXPECT_EQ(opened, QStringList{"acct-1"});
    EXPECT_TRUE(all<QWidget>("paneEmpty").isEmpty());
}

// The development service's own seed, read through the pane and the brief as a person sees them:
// every hit it returns shows a title, every account and contact among them opens, and the brief's
// sections go by "id" (its meetings section is the one the Today brief leaves out).
TEST_F(CompanionPaneTest, TheServiceSeedShowsTitledRowsRecordsThatOpenAndABriefBySection) {
    for (const char* query : {"northwind", "acme"}) {
        pane->searchField()->setText(QString::fromLatin1(query));
        pane->searchButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return !companion->busy().contains(QStringLiteral("search")); }));
        const QList<PemmoButton*> rows = all<PemmoButton>("paneResult");
        ASSERT_FALSE(rows.isEmpty()) << query;
        for (PemmoButton* row : rows) {
            const QList<QLabel*> labels = row->findChildren<QLabel*>();
            ASSERT_FALSE(labels.isEmpty());
            EXPECT_FALSE(labels.first()->text().trimmed().isEmpty()) << query << " row without a title";
        }
        for (const CompanionRow& hit : companion->results()) {
            const QString type = hit.data["type"].stringValue().value_or(QString());
            if (type != u"account" && type != u"contact") continue;
            run(companion->openCustomer(hit));
            EXPECT_TRUE(companion->customer()["record"].isObject()) << hit.id.toStdString();
            EXPECT_FALSE(companion->errors().contains(QStringLiteral("customer"))) << hit.id.toStdString();
        }
    }

    run(companion->loadBrief());
    const auto sections = TodayBriefView::briefSections(companion->brief());
    ASSERT_FALSE(sections.empty());
    for (const auto& section : sections) {
        EXPECT_NE(section.title, QStringLiteral("Meetings"));
        ASSERT_FALSE(section.items.empty());
        for (const auto& item : section.items) EXPECT_FALSE(item.title.isEmpty());
    }
}

TEST_F(CompanionPaneTest, EmptyStateAndEvidenceOpensOnlyTheResolvedLink) {
    data().searchHits = QJsonObject();
    data().workspaceReply = QJsonObject{
        {"claims", QJsonArray{QJsonObject{{"text", "Renewal is in March"},
                                          {"citations", QJsonArray{QJsonObject{{"title", "Kickoff"},
                                                                               {"reference", QJsonObject{{"source", "meetings"}, {"id", "meeting-1"}}}}}}}}},
        {"passages", QJsonArray{}}};
    companion->setQuery(QStringLiteral("zzqx"));
    pane->answerButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !all<QWidget>("paneEmpty").isEmpty(); }));
    EXPECT_EQ(all<QWidget>("paneClaim").size(), 1);
    QList<PemmoButton*> sources = all<PemmoButton>("paneSource");
    ASSERT_EQ(sources.size(), 1);
    sources[0]->click();
    ASSERT_TRUE(test::waitUntil([&] { return urls.size() == 1; }));
    EXPECT_EQ(urls[0].path(), "/meetings/meeting-1");

    // A link off the web application is not opened.
    dev->script(QStringLiteral("POST"), QStringLiteral("/search/workspace/evidence"),
                dev::Reply::json(QJsonObject{{"url", "https://evil.example/m"}}));
    all<PemmoButton>("paneSource")[0]->click();
    ASSERT_TRUE(test::waitUntil([&] { return requests(QStringLiteral("POST"), QStringLiteral("/search/workspace/evidence")) == 2 &&
                                             !companion->busy().contains(QStringLiteral("evidence")); }));
    EXPECT_EQ(urls.size(), 1);
}

TEST_F(CompanionPaneTest, RecordNoteShowsSavedForItsTimeAndBackClosesThePane) {
    run(companion->openCustomer(row(QJsonObject{{"id", "acct-1"}, {"type", "account"}, {"title", "Northwind Traders"}})));
    ASSERT_TRUE(pane->recordDetail());
    EXPECT_TRUE(all<QWidget>("recordEmail").isEmpty());
    auto* note = pane->findChild<ComposerField*>(QStringLiteral("recordNote"));
    auto* save = pane->findChild<PemmoButton*>(QStringLiteral("recordSave"));
    ASSERT_TRUE(note && save);
    EXPECT_FALSE(save->isEnabled());
    note->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(save->isEnabled());
    note->setText(QStringLiteral("Called about the renewal"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(test::waitUntil([&] { return pane->noteSaved(); }));
    EXPECT_TRUE(pane->note().isEmpty());
    EXPECT_EQ(pane->findChild<PemmoButton*>(QStringLiteral("recordSave"))->text(), "Saved");
    clock.advance(1400ms); // runs whatever the advance woke
    ASSERT_TRUE(test::flushPosted());
    EXPECT_TRUE(pane->noteSaved());
    clock.advance(100ms);
    ASSERT_TRUE(test::waitUntil([&] { return !pane->noteSaved(); }));

    pane->findChild<IconButton*>(QStringLiteral("recordClose"))->click();
    EXPECT_FALSE(companion->customerRecord());

    CompanionPane::Callbacks none;
    CompanionPane withBack(*companion, none, true, clock);
    companion->setPane(QStringLiteral("inbox"));
    EXPECT_EQ(withBack.titleLabel()->text(), "Inbox");
    withBack.backButton()->click();
    EXPECT_FALSE(companion->pane());
}

TEST_F(CompanionPaneTest, InboxTabLoadsItsFirstPageEachTimeItShows) {
    ASSERT_TRUE(pane->inbox());
    ASSERT_TRUE(pane->promises());
    EXPECT_EQ(requests("GET", "/notifications"), 0) << "the search tab asks nothing of the inbox";
    companion->setPane(QStringLiteral("inbox"));
    ASSERT_TRUE(test::waitUntil([&] { return requests("GET", "/notifications") == 1; }));
    EXPECT_EQ(pane->tabs()->currentWidget()->findChild<NotificationsInbox*>(), pane->inbox());
    ASSERT_TRUE(test::waitUntil([&] { return !companion->busy().contains(QStringLiteral("inbox")); }));

    pane->hide();
    pane->show();
    ASSERT_TRUE(test::waitUntil([&] { return requests("GET", "/notifications") == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !companion->busy().contains(QStringLiteral("inbox")); }));
    companion->setPane(QStringLiteral("promises"));
    EXPECT_EQ(pane->tabs()->currentWidget()->findChild<PromisesReview*>(), pane->promises());
    EXPECT_EQ(requests("GET", "/notifications"), 2);
}

class StatusMenuTest : public test::CompanionDataFixture {
protected:
    StatusMenuTest() {
        transport.open = true;
        chat = std::make_unique<UserChatClient>(transport, *api, clock);
        menu = std::make_unique<StatusMenu>(*chat, clock);
    }
    QStringList items() {
        menu->rebuildMenu();
        QStringList out;
        for (QAction* action : menu->menu()->actions())
            if (!action->isSeparator()) out.append(action->text());
        return out;
    }
    QAction* item(const QString& text) {
        menu->rebuildMenu();
        for (QAction* action : menu->menu()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    void status(const char* frame) { transport.deliver(frame); }

    test::ScriptedTransport transport;
    std::unique_ptr<UserChatClient> chat;
    std::unique_ptr<StatusMenu> menu;
};

TEST_F(StatusMenuTest, DotLabelAndItemsFollowTheStatus) {
    chat->handleOpen();
    status(R"({"type":"status_updated","presence":"away","custom_status":{"text":"Workshop"}})");
    EXPECT_EQ(menu->currentDot(), StatusMenu::Dot::amber);
    EXPECT_EQ(menu->textLabel()->text(), "Workshop");
    EXPECT_TRUE(items().contains("Clear “Workshop”"));
    EXPECT_FALSE(items().contains("Turn off"));

    status(R"({"type":"status_updated","presence":"dnd"})");
    EXPECT_EQ(menu->currentDot(), StatusMenu::Dot::red);
    EXPECT_EQ(menu->textLabel()->text(), "Do not disturb");
    EXPECT_TRUE(items().contains("Turn off"));
    EXPECT_FALSE(items().contains("Clear “Workshop”"));

    struct DotCase {
        const char* name;
        ChatStatus status;
        bool connected;
        StatusMenu::Dot dot;
    };
    ChatStatus dndActive;
    dndActive.dndActive = true;
    ChatStatus away;
    away.presence = QStringLiteral("away");
    for (const DotCase& c : std::vector<DotCase>{{"active", ChatStatus{}, true, StatusMenu::Dot::green},
                                                 {"active, disconnected", ChatStatus{}, false, StatusMenu::Dot::secondary},
                                                 {"away, disconnected", away, false, StatusMenu::Dot::amber},
                                                 {"dnd by end time", dndActive, false, StatusMenu::Dot::red}})
        EXPECT_EQ(StatusMenu::dot(c.status, c.connected), c.dot) << c.name;
    chat->handleDeath(RealtimeDeath{});
    EXPECT_EQ(menu->button()->toolTip(), "Reconnecting to Pemmo…");
}

TEST_F(StatusMenuTest, ItemsChangeOnlyTheirPartAndTheEditorTrims) {
    status(R"({"type":"status_updated","presence":"dnd","custom_status":{"text":"Lunch"},"dnd_until":"2026-01-05T12:00:00Z"})");
    item("Away")->trigger();
    ASSERT_EQ(transport.sent.size(), 1);
    EXPECT_EQ(transport.sent.last(), json(R"({"type":"status","presence":"away","dnd_until":null})"));
    EXPECT_EQ(chat->status().customText, "Lunch");
    item("Clear “Lunch”")->trigger();
    EXPECT_EQ(transport.sent.last(), json(R"({"type":"status","custom_status":null})"));
    EXPECT_EQ(chat->status().presence, "away");
    item("For 1 hour")->trigger();
    EXPECT_EQ(chat->status().dndUntil, clock.now().addSecs(3600));

    menu->openEditor();
    EXPECT_TRUE(menu->isEditing());
    menu->editorField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(menu->saveButton()->isEnabled());
    menu->saveCustomText();
    EXPECT_TRUE(menu->isEditing());
    menu->editorField()->setText(QStringLiteral("  In a workshop\t"));
    menu->cancelButton()->click();
    EXPECT_FALSE(menu->isEditing());
    menu->openEditor();
    EXPECT_EQ(menu->editorField()->text(), "  In a workshop\t"); // kept after Cancel
    menu->editorField()->onSubmit();
    EXPECT_FALSE(menu->isEditing());
    EXPECT_EQ(chat->status().customText, "In a workshop");
    EXPECT_EQ(chat->status().presence, "dnd");
    EXPECT_TRUE(menu->editorField()->text().isEmpty());
}

TEST(StatusMenuTimes, EveningEndAndTomorrow) {
    const QTimeZone zone("Europe/Berlin");
    const auto local = [&](int day, int h, int m) { return QDateTime(QDate(2026, 3, day), QTime(h, m), zone); };
    EXPECT_EQ(StatusMenu::eveningEnd(local(10, 17, 59), zone), local(10, 18, 0));
    EXPECT_EQ(StatusMenu::eveningEnd(local(10, 18, 0), zone), local(10, 22, 0));
    EXPECT_EQ(StatusMenu::eveningEnd(local(10, 23, 30), zone), local(11, 3, 30));
    EXPECT_EQ(DayService::tomorrowMorning(local(10, 0, 30), zone), local(11, 9, 0));
    EXPECT_EQ(StatusMenu::trimmedHorizontally(QStringLiteral(" \ta b\n\t ")), "a b\n");
}

} // namespace
} // namespace pemmo
