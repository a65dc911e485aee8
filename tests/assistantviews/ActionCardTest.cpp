// Action cards as the thread holds their actions: each kind, each task status, the buttons that
// reach the thread, the opener and openPath; and the receipt-to-tool table.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "../assistant/ThreadTestSupport.h"
#include "assistant/AssistantTools.h"
#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruThreadActions.h"
#include "tasks/TaskService.h"
#include "ui/FrameClock.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

using test::ThreadHarness;

TEST(ReceiptToolNameTest, ExactTypesOnly) {
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("task_created"), QStringLiteral("create_task")},
        {QStringLiteral("contact_created"), QStringLiteral("create_crm_contact")},
        {QStringLiteral("contact_updated"), QStringLiteral("create_crm_contact")},
        {QStringLiteral("meeting_project_created"), QStringLiteral("create_task")},
        {QStringLiteral("whiteboard_drafted"), QStringLiteral("create_whiteboard_draft")},
        {QStringLiteral("alert_created"), QStringLiteral("create_alert")},
        {QStringLiteral("practice_assigned"), QStringLiteral("sparkles")},
        {QStringLiteral("Task_created"), QStringLiteral("sparkles")},
        {QStringLiteral(" task_created"), QStringLiteral("sparkles")},
        {QString(), QStringLiteral("sparkles")},
    };
    for (const auto& [type, tool] : cases) EXPECT_EQ(receiptToolName(type), tool) << type.toStdString();
    EXPECT_EQ(assistantToolSymbol(receiptToolName(QStringLiteral("contact_updated"))),
              assistantToolSymbol(receiptToolName(QStringLiteral("contact_created"))));
}

TEST(ActionCardSizesTest, DerivedTextSizes) {
    const QList<std::tuple<qreal, int, int, int>> cases{{12, 10, 11, 12}, {17.5, 14, 17, 17}, {15, 11, 14, 14}};
    for (const auto& [size, caption, body, error] : cases) {
        EXPECT_EQ(OruActionCard::captionSize(size), caption) << size;
        EXPECT_EQ(OruActionCard::bodySize(size), body) << size;
        EXPECT_EQ(OruActionCard::errorSize(size), error) << size;
    }
}

OruClientAction actionCardAction(OruClientAction::Kind kind, const QString& type, const QString& label) {
    OruClientAction a;
    a.id = QUuid::createUuid();
    a.kind = kind;
    a.type = type;
    a.label = label;
    return a;
}

// A thread holding one answer with `actions`, a task service on the same client and the paths
// the cards open.
class ActionCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::fix(1);
        tasks = std::make_unique<TaskService>(*h.api);
        tasks->bind(QStringLiteral("user-1"), QStringLiteral("ws-1"));
        setOruURLOpener([this](const QUrl& url) { opened.append(url); });
    }
    void TearDown() override {
        setOruURLOpener({});
        FrameClock::release();
    }

    void hold(std::vector<OruClientAction> actions) {
        OruMessage m;
        m.id = messageID;
        m.role = QStringLiteral("assistant");
        m.text = QStringLiteral("Done.");
        m.timestamp = QDateTime::currentDateTimeUtc();
        m.actions = std::move(actions);
        h.thread->load(std::nullopt, {m});
    }
    OruThreadActions actions(bool withTasks) {
        OruThreadActions a;
        if (withTasks) a.tasks = tasks.get();
        a.openPath = [this](const QString& path) { paths.append(path); };
        return a;
    }
    const OruClientAction& held(int i = 0) { return h.thread->messages().front().actions.at(i); }
    static void press(PemmoButton* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    ThreadHarness h;
    std::unique_ptr<TaskService> tasks;
    QUuid messageID = QUuid::createUuid();
    QStringList paths;
    QList<QUrl> opened;
};

TEST_F(ActionCardTest, ReceiptsShowTheirTextsTheToolSymbolAndView) {
    OruClientAction bare = actionCardAction(OruClientAction::Kind::receipt, QStringLiteral("contact_updated"),
                                            QStringLiteral("Contact updated"));
    bare.title = QString();
    bare.detail = QString();
    bare.path = QString();
    OruClientAction unknown = actionCardAction(OruClientAction::Kind::receipt, QStringLiteral("practice_assigned"),
                                               QStringLiteral("Practice"));
    unknown.title = QStringLiteral("Discovery drill");
    hold({bare, unknown});

    OruActionCard card(h.thread.get(), messageID, held(0), 15, actions(false));
    card.show();
    EXPECT_EQ(card.texts(), QStringList{QStringLiteral("Contact updated")});
    EXPECT_EQ(card.symbol(), assistantToolSymbol(QStringLiteral("create_crm_contact")));
    press(card.button(QStringLiteral("View")));
    EXPECT_EQ(paths, QStringList{QString()}); // an empty path still goes to the host

    OruActionCard other(h.thread.get(), messageID, held(1), 15, actions(false));
    EXPECT_EQ(other.symbol(), QStringLiteral("sparkles"));
    EXPECT_EQ(other.button(QStringLiteral("View")), nullptr);
    EXPECT_TRUE(other.texts().contains(QStringLiteral("Discovery drill")));
}

TEST_F(ActionCardTest, AProposedTaskMovesThroughTheThread) {
    OruClientAction task = actionCardAction(OruClientAction::Kind::createTask, QStringLiteral("create_task"),
                                            QStringLiteral("Proposed task"));
    task.title = QStringLiteral("Follow up with Acme");
    task.detail = QString();
    task.raw = JSONValue::object({{QStringLiteral("title"), QStringLiteral("Follow up with Acme")}});
    hold({task, task});
    h.thread->load(std::nullopt, [&] {
        auto messages = h.thread->messages();
        messages.front().actions[1].id = QUuid::createUuid();
        return messages;
    }());

    // Without a task service Create is disabled; Dismiss still works.
    OruActionCard without(h.thread.get(), messageID, held(1), 15, actions(false));
    without.show();
    ASSERT_TRUE(without.button(QStringLiteral("Create task")));
    EXPECT_FALSE(without.button(QStringLiteral("Create task"))->isEnabled());
    press(without.button(QStringLiteral("Dismiss")));
    EXPECT_EQ(held(1).status, OruClientAction::Status::dismissed);
    EXPECT_TRUE(without.texts().contains(QStringLiteral("Dismissed")));

    // With one, the card's task service creates it: a refused create offers Retry, which succeeds
    // and opens the task list.
    const auto creates = [&] { return h.dev->requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")); };
    h.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/tasks/create"), dev::Fault::status(500));
    OruActionCard card(h.thread.get(), messageID, held(0), 15, actions(true));
    card.show();
    EXPECT_EQ(card.texts().count(QString()), 1); // the empty detail keeps its line
    ASSERT_TRUE(card.button(QStringLiteral("Create task"))->isEnabled());
    press(card.button(QStringLiteral("Create task")));
    ASSERT_TRUE(test::waitUntil([&] { return held(0).status == OruClientAction::Status::error; }));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Couldn’t create it.")));
    press(card.button(QStringLiteral("Retry")));
    ASSERT_TRUE(test::waitUntil([&] { return held(0).status == OruClientAction::Status::done; }));
    ASSERT_EQ(creates().size(), 2);
    EXPECT_EQ(creates().last().json()->toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Follow up with Acme"));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Task created")));
    press(card.button(QStringLiteral("Open task")));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/tasks")});
}

TEST_F(ActionCardTest, SavingShowsProgressWithoutButtons) {
    OruClientAction task = actionCardAction(OruClientAction::Kind::createTask, QStringLiteral("create_task"),
                                            QStringLiteral("Proposed task"));
    task.status = OruClientAction::Status::saving;
    hold({task});
    OruActionCard card(h.thread.get(), messageID, held(), 15, actions(true));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Creating…")));
    EXPECT_EQ(card.button(QStringLiteral("Create task")), nullptr);
    EXPECT_EQ(card.button(QStringLiteral("Retry")), nullptr);
}

TEST_F(ActionCardTest, DraftedEmailCopiesOpensMailAndComposes) {
    OruClientAction email = actionCardAction(OruClientAction::Kind::draftEmail, QStringLiteral("draft_email"),
                                             QStringLiteral("Drafted e-mail"));
    email.title = QStringLiteral("Recap");
    email.raw = JSONValue::object({{QStringLiteral("to"), QStringLiteral("ana@acme.com")},
                                   {QStringLiteral("subject"), QStringLiteral("Recap")},
                                   {QStringLiteral("body"), QStringLiteral("Thanks for today.")}});
    OruClientAction noMail = email;
    noMail.id = QUuid::createUuid();
    noMail.raw = JSONValue(QStringLiteral("not an object"));
    hold({email, noMail});

    OruActionCard card(h.thread.get(), messageID, held(0), 15, actions(false));
    card.show();
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Thanks for today.")));
    press(card.button(QStringLiteral("Copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Subject: Recap\n\nThanks for today."));
    EXPECT_TRUE(held(0).copied);
    EXPECT_TRUE(card.button(QStringLiteral("Copied")));
    QCoreApplication::processEvents(); // the reset's wait starts
    h.clock.advance(OruThread::kCopiedFlagDuration);
    ASSERT_TRUE(test::waitUntil([&] { return !held(0).copied; }));
    EXPECT_TRUE(card.button(QStringLiteral("Copy")));

    press(card.button(QStringLiteral("Open in Mail")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[0].path(), QStringLiteral("ana@acme.com"));
    press(card.button(QStringLiteral("Compose in Pemmo")));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/contacts?compose=1")});

    OruActionCard bare(h.thread.get(), messageID, held(1), 15, actions(false));
    EXPECT_EQ(OruActionCard::emailBody(held(1)), QString());
    EXPECT_TRUE(bare.texts().contains(QString())); // the empty body box
}

TEST_F(ActionCardTest, OpenActionsPickTheirSymbolAndOpenThePath) {
    OruClientAction record = actionCardAction(OruClientAction::Kind::open, QStringLiteral("open_record"),
                                              QStringLiteral("Record"));
    record.title = QStringLiteral("Acme Corp");
    record.path = QStringLiteral("/accounts/42");
    OruClientAction place = actionCardAction(OruClientAction::Kind::open, QStringLiteral("open_page"),
                                             QStringLiteral("Page"));
    hold({record, place});
    OruActionCard recordCard(h.thread.get(), messageID, held(0), 15, actions(false));
    EXPECT_EQ(recordCard.symbol(), QStringLiteral("arrow.up.right.square"));
    recordCard.show();
    press(recordCard.button(QStringLiteral("Open")));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/accounts/42")});
    OruActionCard placeCard(h.thread.get(), messageID, held(1), 15, actions(false));
    EXPECT_EQ(placeCard.symbol(), QStringLiteral("location"));
    EXPECT_EQ(placeCard.button(QStringLiteral("Open")), nullptr);
}

} // namespace
} // namespace pemmo
