// The companion's inbox, reply panel, promises tab and today brief, built offscreen over the
// development service with a manual clock: snoozes with their notice and Undo, the snoozed list,
// replies, promise review, completing an overdue task and the focus session controls.
#include <QAbstractButton>
#include <QTest>
#include <QScrollBar>
#include <QScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/NotificationRow.h"
#include "companionviews/NotificationsInbox.h"
#include "companionviews/PromisesReview.h"
#include "companionviews/ThreadReplyPanel.h"
#include "companionviews/TodayBriefView.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Tasks.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "support/LiveAppearance.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

class CompanionSurfaceViews : public ::testing::Test {
protected:
    CompanionSurfaceViews() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
        companion->bind(kUser, kWorkspace);
    }

    std::unique_ptr<NotificationsInbox> makeInbox() {
        auto inbox = std::make_unique<NotificationsInbox>(*companion, clock, [this](const QUrl& url) { opened.append(url); });
        inbox->resize(420, 900);
        inbox->load();
        EXPECT_TRUE(waitUntil([&] { return companion->inboxLoaded(); }));
        return inbox;
    }
    static QJsonObject unread(const QString& id, const QString& title) {
        return QJsonObject{{"id", id}, {"title", title}, {"read", false}, {"created_at", "2026-01-05T08:59:00Z"}};
    }
    static QString labelText(QWidget* w, const char* name) {
        auto* label = w ? w->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }
    static QAbstractButton* button(QWidget* w, const char* name) {
        return w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static QAbstractButton* buttonInRow(QWidget* root, const QString& rowName, const char* name) {
        QWidget* row = root->findChild<QWidget*>(rowName);
        return row ? button(row, name) : nullptr;
    }
    int requests(const QString& method, const QString& pattern) { return dev->requestCount(method, pattern); }

    const QString kUser = QStringLiteral("dev-user-1");
    const QString kWorkspace = QStringLiteral("dev-workspace-1");
    dev::DevServiceTestHarness dev;
    QString token;
    test::TempDefaults defaults;
    test::ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<WorkspaceCompanion> companion;
    QList<QUrl> opened;
    QList<dev::Responder> held;
};

TEST_F(CompanionSurfaceViews, ANewNotificationTopsTheInboxAndCountsAsUnread) {
    auto inbox = makeInbox();
    ASSERT_FALSE(inbox->listedIDs().isEmpty());
    const QString before = inbox->titleLabel()->text();
    companion->receiveNotification(JSONValue::fromAny(unread("fresh-1", "Dana mentioned you")));
    EXPECT_EQ(inbox->listedIDs().first(), "fresh-1");
    EXPECT_NE(inbox->titleLabel()->text(), before);
    EXPECT_TRUE(inbox->markAllButton()->isVisibleTo(inbox.get()));
    auto* row = qobject_cast<NotificationRow*>(inbox->entry("fresh-1")->findChild<NotificationRow*>());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isUnread());
    EXPECT_TRUE(row->trigger(QStringLiteral("Mark read"))) << "an unread row offers Mark read";
    EXPECT_TRUE(waitUntil([&] { return requests("PATCH", "/notifications/fresh-1/read") == 1; }));
}

TEST_F(CompanionSurfaceViews, SnoozeShowsANoticeThenMovesTheRowToTheSnoozedList) {
    auto inbox = makeInbox();
    companion->receiveNotification(JSONValue::fromAny(unread("fresh-1", "Only unread")));
    inbox->snooze("fresh-1", std::nullopt);
    ASSERT_TRUE(inbox->snoozeNotice());
    EXPECT_EQ(inbox->snoozeNotice()->text, "Snoozed for 1 hour");
    EXPECT_EQ(inbox->listedIDs().first(), "fresh-1") << "the row keeps its place as the notice";
    EXPECT_EQ(labelText(inbox->entry("fresh-1"), "noticeText"), "Snoozed for 1 hour");
    EXPECT_TRUE(button(inbox->entry("fresh-1"), "noticeUndo"));
    EXPECT_TRUE(inbox->snoozedToggle()->isVisibleTo(inbox.get()));
    EXPECT_EQ(static_cast<QLabel*>(static_cast<PemmoButton*>(inbox->snoozedToggle())->label())->text(),
              "Snoozed on this computer · 1");

    clock.advance(7s);
    EXPECT_TRUE(inbox->snoozeNotice());
    clock.advance(1s);
    EXPECT_FALSE(inbox->snoozeNotice());
    EXPECT_FALSE(inbox->listedIDs().contains("fresh-1"));

    inbox->snoozedToggle()->click();
    EXPECT_EQ(inbox->listedIDs(), QStringList{"fresh-1"});
    EXPECT_EQ(inbox->titleLabel()->text(), "Snoozed on this computer");
    button(inbox->entry("fresh-1"), "restoreNotification")->click();
    EXPECT_TRUE(inbox->listedIDs().isEmpty()) << "restored: back in the inbox at once";
    EXPECT_EQ(NotificationsInbox::placeholder(true, false, false, true), NotificationsInbox::Placeholder::noSnoozed);
    inbox->snoozedToggle()->click();
    EXPECT_EQ(inbox->listedIDs().first(), "fresh-1");
    EXPECT_TRUE(companion->snoozed().isEmpty());
}

TEST_F(CompanionSurfaceViews, ASecondSnoozeReplacesTheNoticeAndGetsItsFullTime) {
    auto inbox = makeInbox();
    companion->receiveNotification(JSONValue::fromAny(unread("a", "First")));
    companion->receiveNotification(JSONValue::fromAny(unread("b", "Second")));
    inbox->snooze("a", std::nullopt);
    clock.advance(5s);
    inbox->snooze("b", std::nullopt);
    EXPECT_FALSE(inbox->listedIDs().contains("a")) << "no longer named by the notice";
    EXPECT_TRUE(inbox->listedIDs().contains("b"));
    clock.advance(5s); // the first timer fires here and must leave the newer notice alone
    ASSERT_TRUE(inbox->snoozeNotice());
    EXPECT_EQ(inbox->snoozeNotice()->id, "b");
    clock.advance(3s);
    EXPECT_FALSE(inbox->snoozeNotice());
}

TEST_F(CompanionSurfaceViews, UndoRestoresTheRowInPlace) {
    auto inbox = makeInbox();
    companion->receiveNotification(JSONValue::fromAny(unread("a", "First")));
    const QStringList before = inbox->listedIDs();
    const QDateTime tomorrowNine = DayService::tomorrowMorning(clock.now(), QTimeZone::systemTimeZone());
    inbox->snooze("a", tomorrowNine);
    EXPECT_TRUE(inbox->snoozeNotice()->text.startsWith("Snoozed until ")) << inbox->snoozeNotice()->text.toStdString();
    button(inbox->entry("a"), "noticeUndo")->click();
    EXPECT_FALSE(inbox->snoozeNotice());
    EXPECT_EQ(inbox->listedIDs(), before);
    EXPECT_TRUE(companion->snoozed().isEmpty());
    clock.advance(9s);
    EXPECT_EQ(inbox->listedIDs(), before);
}

TEST_F(CompanionSurfaceViews, ReplyPanelLoadsSendsClosesAndMarksRead) {
    auto inbox = makeInbox();
    QWidget* entry = inbox->entry("notif-01");
    ASSERT_TRUE(entry);
    auto* row = entry->findChild<NotificationRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->trigger(QStringLiteral("Reply"))) << "a chat notification offers Reply";
    ASSERT_TRUE(waitUntil([&] { return inbox->replyPanel()->threadBlock()->isVisibleTo(inbox->replyPanel()); }));
    EXPECT_EQ(inbox->replyPanel()->parentWidget(), inbox->entry("notif-01")) << "the panel sits under its row";

    ThreadReplyPanel* panel = inbox->replyPanel();
    QWidget* root = panel->findChild<QWidget*>("replyRoot");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isVisibleTo(panel));
    EXPECT_EQ(panel->findChildren<QWidget*>("replyMessage").size(), 1);
    panel->field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(panel->sendButton()->isEnabled());
    panel->field()->setText(QStringLiteral("On it"));
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    panel->sendButton()->click();
    panel->sendButton()->click(); // a second click while sending starts nothing
    ASSERT_TRUE(waitUntil([&] { return !companion->replyNotification(); }));
    EXPECT_EQ(requests("POST", "/chat/conversations/conv-1/messages"), 1);
    const auto sent = dev->request("POST", "/chat/conversations/conv-1/messages", 1);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->jsonObject().value("message").toString(), "On it");
    EXPECT_TRUE(waitUntil([&] { return requests("PATCH", "/notifications/notif-01/read") == 1; }));
    EXPECT_FALSE(inbox->replyPanel()->isVisibleTo(inbox.get()));
    EXPECT_EQ(companion->replyText(), "");
}

TEST_F(CompanionSurfaceViews, SnoozingTheAnsweredRowClosesItsReply) {
    auto inbox = makeInbox();
    spawn(companion.get(), companion->loadReplies(*CompanionRow::fromJson(companion->notifications().front().data)), "t");
    ASSERT_TRUE(waitUntil([&] { return companion->replyNotification().has_value(); }));
    inbox->snooze(companion->notifications().front().id, std::nullopt);
    EXPECT_FALSE(companion->replyNotification());
    EXPECT_FALSE(inbox->replyPanel()->isVisibleTo(inbox.get()));
}

TEST_F(CompanionSurfaceViews, PromiseReviewDisablesTheTabWhileItRuns) {
    PromisesReview tab(*companion, clock, [this](const QUrl& url) { opened.append(url); });
    runTask(companion->loadPromises());
    ASSERT_FALSE(companion->promises().empty());
    std::optional<CompanionRow> review;
    for (const CompanionRow& row : companion->promises())
        if (PromisesReview::waitsForReview(row.data)) review = row;
    ASSERT_TRUE(review);
    runTask(companion->openPromise(*review));
    ASSERT_TRUE(tab.button("Approve promise"));
    EXPECT_EQ(tab.party(), PromisesReview::initialParty(review->data));
    dev->routeDeferred("PATCH", "/oru-memory/commitments/{id}",
                       [this](const dev::Request&, dev::Responder responder) { held.append(responder); });
    tab.button("Approve promise")->click();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    EXPECT_FALSE(tab.button("Approve promise")->isEnabled());
    EXPECT_FALSE(tab.dateEdit()->isEnabled());
    held[0].reply(dev::Reply::json(QJsonObject{}));
    ASSERT_TRUE(waitUntil([&] { return !companion->busy().contains("review") && !companion->busy().contains("promises"); }));
    EXPECT_FALSE(companion->selectedPromise());
    EXPECT_FALSE(tab.button("Approve promise"));
    ASSERT_TRUE(tab.findChild<QAbstractButton*>("promiseRow"));
    EXPECT_TRUE(tab.findChild<QAbstractButton*>("promiseRow")->isEnabled());
}

class TodayBriefTest : public CompanionSurfaceViews {
protected:
    TodayBriefTest() {
        tasks = std::make_unique<TaskService>(*api, clock);
        day = std::make_unique<DayService>(*api, *defaults, clock);
        tasks->bind(kUser, kWorkspace);
        day->bind(kUser, kWorkspace);
    }
    std::unique_ptr<TodayBriefView> makeBrief() {
        auto brief = std::make_unique<TodayBriefView>(
            *companion, *tasks, *day, clock,
            TodayBriefView::Callbacks{[this](const QString& id) { openedTasks.append(id); },
                                      [this](const QUrl& url) { opened.append(url); },
                                      [this](const QString& path) { pages.append(path); }});
        brief->resize(420, 700);
        return brief;
    }
    QString dayText(int offset) const { return clock.now().toLocalTime().date().addDays(offset).toString(Qt::ISODate); }
    QJsonObject overdueTask(const QString& id, int offset, QJsonObject extra = {}) const {
        QJsonObject t{{"task_id", id},           {"title", QStringLiteral("Task %1").arg(id)},     {"status", "todo"},
                      {"assignee", "dev-user-1"}, {"created_by", "dev-user-1"}, {"due_date", dayText(offset)},
                      {"updated_at", "2026-01-01T09:00:00.000Z"}, {"created_at", "2026-01-01T09:00:00.000Z"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) t.insert(it.key(), it.value());
        return t;
    }
    void loadTasks(QList<QJsonObject> list) {
        dev::TasksModule::of(dev.service())->setTasks(std::move(list));
        runTask(tasks->refresh());
    }
    std::unique_ptr<TaskService> tasks;
    std::unique_ptr<DayService> day;
    QStringList openedTasks;
    QStringList pages;
};

TEST_F(TodayBriefTest, OverdueRowsMoreLinkAndEditRights) {
    loadTasks({overdueTask("t1", -3), overdueTask("t2", -1, {{"can_edit", "FALSE"}}), overdueTask("t3", -1),
               overdueTask("t4", -2), overdueTask("t5", -2), overdueTask("today", 0)});
    auto brief = makeBrief();
    EXPECT_TRUE(brief->findChild<QWidget*>("overdue:t1"));
    EXPECT_TRUE(brief->findChild<QWidget*>("overdue:t3"));
    EXPECT_FALSE(brief->findChild<QWidget*>("overdue:t4")) << "three rows at most";
    auto* more = brief->findChild<QAbstractButton*>("moreOverdue");
    ASSERT_TRUE(more);
    EXPECT_EQ(static_cast<QLabel*>(static_cast<PemmoButton*>(more)->label())->text(), "2 more overdue");
    more->click();
    EXPECT_EQ(companion->tab(), "Tasks");
    EXPECT_FALSE(companion->pane());

    EXPECT_FALSE(buttonInRow(brief.get(), "overdue:t2", "completeTask")->isEnabled());
    const auto t2 = std::find_if(tasks->tasks().begin(), tasks->tasks().end(), [](const PemmoTask& t) { return t.id == "t2"; });
    ASSERT_NE(t2, tasks->tasks().end());
    std::unique_ptr<QMenu> locked(brief->overdueMenu(*t2));
    for (QAction* a : locked->actions()) EXPECT_NE(a->data().toString(), "Complete task");
    buttonInRow(brief.get(), "overdue:t1", "openTask")->click();
    EXPECT_EQ(openedTasks, QStringList{"t1"});
}

TEST_F(TodayBriefTest, CompletingWhileAChangeIsInFlightSendsNothingMore) {
    loadTasks({overdueTask("t1", -3)});
    auto brief = makeBrief();
    dev->routeDeferred("PATCH", "/tasks/{id}", [this](const dev::Request&, dev::Responder responder) { held.append(responder); });
    const PemmoTask t1 = tasks->tasks().front();
    std::unique_ptr<QMenu> openedBefore(brief->overdueMenu(t1));
    buttonInRow(brief.get(), "overdue:t1", "completeTask")->click();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    if (QAbstractButton* again = buttonInRow(brief.get(), "overdue:t1", "completeTask")) { EXPECT_FALSE(again->isEnabled()); }

    const auto completeItem = [](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->data().toString() == "Complete task") return a;
        return nullptr;
    };
    std::unique_ptr<QMenu> menu(brief->overdueMenu(t1));
    ASSERT_TRUE(completeItem(menu.get())) << "offered while updating";
    EXPECT_FALSE(completeItem(menu.get())->isEnabled());
    completeItem(openedBefore.get())->trigger(); // a menu opened before the change started
    QCoreApplication::processEvents();
    EXPECT_EQ(requests("PATCH", "/tasks/{id}"), 1);

    QJsonObject done = overdueTask("t1", -3, {{"status", "done"}, {"updated_at", "2026-01-05T09:00:00.000Z"}});
    held[0].reply(dev::Reply::json(QJsonObject{{"task", done}}));
    ASSERT_TRUE(waitUntil([&] { return brief->findChild<QWidget*>("companionNotice") != nullptr; }));
    EXPECT_EQ(labelText(brief->findChild<QWidget*>("companionNotice"), "noticeText"), "Task completed.");
    EXPECT_FALSE(brief->findChild<QWidget*>("overdue:t1"));

    button(brief->findChild<QWidget*>("companionNotice"), "noticeUndo")->click();
    EXPECT_FALSE(brief->completedHere());
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    QJsonObject back = overdueTask("t1", -3, {{"updated_at", "2026-01-05T09:01:00.000Z"}});
    held[1].reply(dev::Reply::json(QJsonObject{{"task", back}}));
    ASSERT_TRUE(waitUntil([&] { return brief->findChild<QWidget*>("overdue:t1") != nullptr; }));
    EXPECT_FALSE(brief->findChild<QWidget*>("companionNotice"));
}

TEST_F(TodayBriefTest, FocusMenuPillRunOutAndGoAgain) {
    auto brief = makeBrief();
    EXPECT_TRUE(brief->focusMenuButton()->isVisibleTo(brief.get()));
    QAction* twentyFive = brief->focusMenuButton()->menu()->actions().front();
    EXPECT_EQ(twentyFive->text(), "Focus for 25 minutes");
    twentyFive->trigger();
    ASSERT_TRUE(day->focus());
    EXPECT_FALSE(day->focus()->title);
    EXPECT_TRUE(brief->focusPill()->isVisibleTo(brief.get()));
    EXPECT_FALSE(brief->focusMenuButton()->isVisibleTo(brief.get()));
    EXPECT_EQ(brief->focusPill()->toolTip(), "Focus session");
    EXPECT_EQ(brief->focusPill()->accessibleDescription(), "25:00");
    clock.advance(1s);
    EXPECT_EQ(brief->focusPill()->accessibleDescription(), "24:59");

    button(brief->focusPill(), "endFocus")->click();
    EXPECT_FALSE(day->focus());
    EXPECT_FALSE(brief->findChild<QWidget*>("focusEndCard")) << "ending by hand shows no end card";

    brief->openComposer();
    brief->composer()->setText(QStringLiteral("Pipeline review"));
    brief->cancelComposer();
    EXPECT_FALSE(brief->showsFocusComposer());
    EXPECT_EQ(brief->focusTitle(), "Pipeline review") << "Cancel keeps the text";
    brief->openComposer();
    brief->startComposedFocus();
    ASSERT_TRUE(day->focus());
    EXPECT_EQ(day->focus()->title, "Pipeline review");
    EXPECT_EQ(day->focus()->startedAt.secsTo(day->focus()->endsAt), 45 * 60);
    EXPECT_EQ(brief->focusTitle(), "");
    EXPECT_EQ(brief->focusPill()->toolTip(), "Pipeline review");

    day->startFocus(1, QStringLiteral("Short"));
    clock.advance(61s);
    ASSERT_FALSE(day->focus());
    QWidget* card = brief->findChild<QWidget*>("focusEndCard");
    ASSERT_TRUE(card) << "running out shows the end card";
    button(card, "focusAgain")->click();
    ASSERT_TRUE(day->focus());
    EXPECT_EQ(day->focus()->title, "Short");
    EXPECT_EQ(day->focus()->startedAt.secsTo(day->focus()->endsAt), 60);
}

TEST_F(TodayBriefTest, BriefSectionsPromisesAndErrors) {
    auto brief = makeBrief();
    companion->injectJobs({"brief"}, {});
    EXPECT_TRUE(brief->findChild<QWidget*>("briefLoading"));
    companion->injectBrief(JSONValue::fromAny(QJsonObject{
                               {"sections", QJsonArray{QJsonObject{{"id", "deals"}, {"title", "Deals"},
                                                                   {"items", QJsonArray{QJsonObject{{"title", "Acme"}, {"url", "/deals/1"}},
                                                                                        QJsonObject{{"title", "Elsewhere"}, {"url", "https://example.org/x"}}}}}}},
                               {"notice", ""}}),
                           true);
    EXPECT_FALSE(brief->findChild<QWidget*>("briefLoading")) << "never again once a brief has loaded";
    EXPECT_FALSE(brief->findChild<QWidget*>("briefNotice"));
    const QList<QAbstractButton*> items = brief->findChildren<QAbstractButton*>("briefItem");
    ASSERT_EQ(items.size(), 2);
    items[1]->click();
    EXPECT_TRUE(opened.isEmpty()) << "a link to another origin opens nothing";
    items[0]->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/deals/1");

    EXPECT_FALSE(brief->findChild<QWidget*>("reviewPromises"));
    runTask(companion->loadPromises());
    auto* review = brief->findChild<QAbstractButton*>("reviewPromises");
    ASSERT_TRUE(review);
    review->click();
    EXPECT_EQ(companion->pane(), "promises");
    companion->injectJobs({}, {{"search", "Search failed"}});
    EXPECT_FALSE(brief->body()->findChild<QWidget*>("companionStatus"));
    companion->injectJobs({}, {{"brief", "The brief is unavailable."}});
    EXPECT_TRUE(brief->body()->findChild<QWidget*>("companionStatus"));
}

} // namespace
} // namespace pemmo

namespace pemmo {
namespace {

TEST_F(CompanionSurfaceViews, AnInboxBuiltWhileAReplyIsOpenShowsItsThread) {
    const CompanionRow row = *CompanionRow::fromJson(JSONValue::fromAny(
        QJsonObject{{"id", "n1"}, {"title", "Ada"}, {"read", false}, {"action_url", "/chat?c=conv-1&m=msg-1"}}));
    companion->injectNotifications({row}, true, false);
    companion->injectReply(row, JSONValue::fromAny(QJsonObject{{"root", QJsonObject{{"id", "m"}, {"sender", "Ada"}, {"content", "Hi"}}}}),
                           QString());
    NotificationsInbox inbox(*companion, clock, {});
    inbox.resize(420, 600);
    inbox.show();
    QCoreApplication::processEvents();
    QWidget* root = inbox.replyPanel()->findChild<QWidget*>("replyRoot");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_GT(root->height(), 0);
}

} // namespace
} // namespace pemmo

namespace pemmo {
namespace {

// The inbox in a scroll area as the pane hosts it, over `count` unread rows "n0", "n1", ...
struct ScrolledInbox {
    ScrolledInbox(WorkspaceCompanion& companion, Clock& clock, int count, int height) {
        std::vector<CompanionRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(*CompanionRow::fromJson(JSONValue::fromAny(
                QJsonObject{{"id", QStringLiteral("n%1").arg(i)}, {"title", QStringLiteral("Row %1").arg(i)}, {"read", false}})));
        companion.injectNotifications(rows, true, true);
        inbox = new NotificationsInbox(companion, clock, {});
        area.setWidgetResizable(true);
        area.setWidget(inbox);
        area.resize(420, height);
        area.show();
        QApplication::setActiveWindow(&area);
        QCoreApplication::processEvents();
    }
    // The built entries as the list holds them: its layout top to bottom, and its children as a
    // screen reader walks them; each as the id of the listed row it shows.
    QStringList ids(const QList<QWidget*>& widgets) {
        QStringList out;
        const QStringList listed = inbox->listedIDs().mid(0, inbox->builtCount());
        for (QWidget* w : widgets)
            for (const QString& id : listed)
                if (w == inbox->entry(id)) out.append(id);
        return out;
    }
    QStringList laidOut() {
        QLayout* layout = inbox->entry(QStringLiteral("n0"))->parentWidget()->layout();
        QList<QWidget*> widgets;
        for (int i = 0; i < layout->count(); ++i) widgets.append(layout->itemAt(i)->widget());
        return ids(widgets);
    }
    QStringList readerOrder() {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(inbox->entry(QStringLiteral("n0"))->parentWidget());
        QList<QWidget*> widgets;
        for (int i = 0; list && i < list->childCount(); ++i)
            if (QAccessibleInterface* child = list->child(i)) widgets.append(qobject_cast<QWidget*>(child->object()));
        return ids(widgets);
    }
    // The listed row whose entry holds the focus ("" for none).
    QString focusedRow() {
        QWidget* focused = QApplication::focusWidget();
        const QStringList listed = inbox->listedIDs().mid(0, inbox->builtCount());
        for (const QString& id : listed)
            if (focused && inbox->entry(id)->isAncestorOf(focused)) return id;
        return QString();
    }
    QScrollArea area;
    NotificationsInbox* inbox;
};

TEST_F(CompanionSurfaceViews, OnlyWhatTheScrollAreaReachesIsBuiltAndTheRestAsItScrollsIntoView) {
    ScrolledInbox host(*companion, clock, 120, 600);
    NotificationsInbox& inbox = *host.inbox;
    ASSERT_EQ(inbox.listedCount(), 120);
    ASSERT_EQ(inbox.listedIDs().size(), 120);
    const int first = inbox.builtCount();
    EXPECT_GT(first, 6);
    EXPECT_LT(first, 30) << "only what the view and a margin below it reach";
    QCoreApplication::processEvents();
    EXPECT_EQ(inbox.builtCount(), first) << "nothing more is built while the view stays where it is";
    EXPECT_EQ(host.laidOut(), inbox.listedIDs().mid(0, first));
    EXPECT_EQ(host.readerOrder(), inbox.listedIDs().mid(0, first));

    // An entry asked for is built together with those above it.
    QWidget* asked = inbox.entry(QStringLiteral("n%1").arg(first + 3));
    ASSERT_TRUE(asked);
    EXPECT_EQ(inbox.builtCount(), first + 4);

    // A row arriving on top: the others keep their entries (and the focus), it comes first in the
    // layout and for a screen reader, and no more is built for it than the view reaches.
    QWidget* main = inbox.entry(QStringLiteral("n2"))->findChild<QWidget*>(QStringLiteral("notificationMain"));
    ASSERT_TRUE(main);
    main->setFocus(Qt::OtherFocusReason);
    QWidget* top = inbox.entry(QStringLiteral("n0"));
    companion->receiveNotification(JSONValue::fromAny(unread(QStringLiteral("top"), QStringLiteral("Top"))));
    EXPECT_EQ(inbox.listedIDs().first(), "top");
    EXPECT_EQ(inbox.entry(QStringLiteral("n0")), top);
    EXPECT_EQ(inbox.entry(QStringLiteral("n%1").arg(first + 3)), asked);
    EXPECT_EQ(QApplication::focusWidget(), main);
    EXPECT_LE(inbox.builtCount(), first + 5);
    EXPECT_EQ(host.laidOut(), inbox.listedIDs().mid(0, inbox.builtCount()));
    EXPECT_EQ(host.readerOrder(), inbox.listedIDs().mid(0, inbox.builtCount()));
    EXPECT_EQ(inbox.markAllButton()->findChild<QLabel*>()->text(), "Mark 121 read");

    // Scrolling down builds what comes into view, in order, until every row is built.
    QScrollBar* bar = host.area.verticalScrollBar();
    for (int step = 0; step < 200 && inbox.builtCount() < inbox.listedCount(); ++step) {
        const int built = inbox.builtCount();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        ASSERT_GT(inbox.builtCount(), built) << "scrolled to the end of what was built";
    }
    EXPECT_EQ(inbox.builtCount(), 121);
    EXPECT_EQ(host.laidOut(), inbox.listedIDs());
    EXPECT_EQ(host.readerOrder(), inbox.listedIDs());
}

TEST_F(CompanionSurfaceViews, TabGoesThroughTheRowsInOrderPastTheLastBuiltOne) {
    test::LiveAppearance appearance; // the application's own focus order
    ScrolledInbox host(*companion, clock, 40, 300);
    NotificationsInbox& inbox = *host.inbox;
    const int first = inbox.builtCount();
    ASSERT_LT(first, 30);
    inbox.entry(QStringLiteral("n0"))->findChild<QWidget*>(QStringLiteral("notificationMain"))->setFocus(Qt::TabFocusReason);
    QStringList reached{QStringLiteral("n0")};
    for (int i = 0; i < 400 && reached.size() < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The stop after the last built entry hands the focus on once the next ones are built.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget()->objectName() != "inboxMoreRows"; }));
        const QString row = host.focusedRow();
        if (row.isEmpty()) break;
        if (row != reached.constLast()) reached.append(row);
        // What has the focus is in view.
        QWidget* focused = QApplication::focusWidget();
        const QRect seen(focused->mapTo(host.area.viewport(), QPoint(0, 0)), focused->size());
        ASSERT_TRUE(host.area.viewport()->rect().intersects(seen)) << row.toStdString();
    }
    EXPECT_EQ(reached, inbox.listedIDs()) << "every row in order, none skipped";
    EXPECT_GT(inbox.builtCount(), first);
    // Past the last row: on to "Load more".
    for (int i = 0; i < 10 && !host.focusedRow().isEmpty(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget()->objectName() != "inboxMoreRows"; }));
    }
    EXPECT_EQ(QApplication::focusWidget(), inbox.loadMoreButton());

    // Shift+Tab from below a list not yet built to its end reaches its last row.
    companion->injectNotifications({}, true, true);
    ScrolledInbox again(*companion, clock, 40, 300);
    ASSERT_LT(again.inbox->builtCount(), 40);
    again.inbox->loadMoreButton()->setFocus(Qt::TabFocusReason);
    QString row;
    for (int i = 0; i < 10 && row.isEmpty(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget()->objectName() != "inboxMoreRows"; }));
        row = again.focusedRow();
    }
    EXPECT_EQ(row, "n39");
}

TEST_F(CompanionSurfaceViews, HeaderTextsFollowTheAppearance) {
    ViewEnvironment::application().setPreferredAppearance(Appearance::Dark);
    companion->injectNotifications({*CompanionRow::fromJson(JSONValue::fromAny(QJsonObject{{"id", "n1"}, {"title", "Ada"}, {"read", false}}))},
                                   true, false);
    NotificationsInbox inbox(*companion, clock, {});
    inbox.resize(420, 600);
    inbox.show();
    inbox.ensurePolished();
    const QColor title = inbox.titleLabel()->palette().color(QPalette::WindowText);
    const QColor mark = static_cast<QLabel*>(static_cast<PemmoButton*>(inbox.markAllButton())->label())->palette().color(QPalette::WindowText);
    ViewEnvironment::application().setPreferredAppearance(std::nullopt);
    EXPECT_GT(title.lightness(), 150) << title.name().toStdString();
    EXPECT_EQ(mark, Color::themeAccent().dark()) << mark.name().toStdString();
}

} // namespace
} // namespace pemmo
