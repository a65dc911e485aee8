// The popover as the status item shows it, offscreen over the whole application state on the
// development service: 372 wide in every tab and state whatever the texts, nothing cut or out of
// its frame, the work queue's rows as tall as their text, and a notification pushed by the
// service on top of the inbox.
#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QLabel>
#include <QScrollArea>
#include <QBackingStore>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "../app/SignedInApp.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarView.h"
#include "popover/MenuBarFooter.h"
#include "companionviews/CompanionPane.h"
#include "companionviews/NotificationsInbox.h"
#include "devservice/modules/Calendar.h"
#include "foundation/Formatting.h"
#include "glance/GlanceService.h"
#include "glance/views/WorkQueueView.h"
#include "meetings/CalendarService.h"
#include "platform/Async.h"
#include "platform/UserDefaults.h"
#include "support/LayoutAudit.h"
#include "ui/AccentButton.h"
#include "ui/FrameClock.h"

namespace pemmo {
namespace {

constexpr auto kDeadline = 60000;

// The offscreen platform activates every window it shows: another window of the application (a
// menu, a hidden helper) would close the popover, which closes when it loses activation. The
// tests keep it open.
class PopoverHostKeepsOpen final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::WindowDeactivate || QObject::eventFilter(watched, event);
    }
};

class PopoverHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(app.signIn()); }
    void TearDown() override {
        if (item) item->closePopover();
        app.app->setStatusItem(nullptr);
    }

    // Today's events on the service, `startMinutes` from the clock's now, loaded by the calendar.
    void showEvents(const QList<std::pair<QString, int>>& events) {
        QList<QJsonObject> objects;
        for (const auto& [title, startMinutes] : events) {
            const QDateTime start = app.clock.now().addSecs(qint64(startMinutes) * 60);
            objects.append(QJsonObject{{QStringLiteral("event_id"), QStringLiteral("e%1").arg(objects.size())},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("start_time"), formatISODatePlain(start)},
                                       {QStringLiteral("end_time"), formatISODatePlain(start.addSecs(1800))},
                                       {QStringLiteral("status"), QStringLiteral("confirmed")}});
        }
        dev::CalendarModule::of(app.dev.service())->setEvents(objects);
        app.app->calendar().refresh();
        ASSERT_TRUE(test::waitUntil([&] { return !app.app->calendar().isLoading() && app.app->calendar().today().size() == objects.size(); }));
    }

    void open() {
        item = std::make_unique<StatusItemController>(*app.app);
        app.app->setStatusItem(item.get());
        item->popover()->installEventFilter(new PopoverHostKeepsOpen(item->popover()));
        item->showPopover();
        ASSERT_TRUE(test::waitUntil([&] { return item->popover()->isVisible(); }));
    }

    MenuBarView& view() { return *item->menuBarView(); }

    // Lays the popover out as the next frame would show it.
    // A wrapped text's height for its width, a style's polish and a deferred refresh each take a
    // pass of their own: the popover is laid out until a pass changes nothing.
    void settle() {
        QList<QRect> before;
        for (int pass = 0; pass < 20; ++pass) {
            QCoreApplication::processEvents();
            if (QLayout* layout = item->popover()->layout()) layout->activate();
            QList<QRect> now;
            for (const QWidget* child : item->popover()->findChildren<QWidget*>()) now.append(child->geometry());
            if (pass > 2 && now == before) break;
            before = std::move(now);
        }
    }

    void expectWholeAt372(const char* where) {
        SCOPED_TRACE(where);
        settle();
        ASSERT_TRUE(item->popover()->isVisible());
        EXPECT_EQ(item->popover()->width(), 372);
        EXPECT_EQ(view().width(), 372);
        EXPECT_LE(view().minimumSizeHint().width(), 372);
        const QStringList faults = test::layoutFaults(item->popover());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        if (!qEnvironmentVariableIsEmpty("PEMMO_TEST_SHOTS"))
            item->popover()->grab().save(QStringLiteral("%1/popover-%2.png").arg(qEnvironmentVariable("PEMMO_TEST_SHOTS"), QString::fromUtf8(where)));
    }

    test::SignedInApp app;
    std::unique_ptr<StatusItemController> item;
};

// Counts the paints of a window's wash (its backdrop and the backdrop's children) and names every
// other widget of the window that painted.
class WashPaints final : public QObject {
public:
    WashPaints(QWidget* window, QWidget* backdrop) : window_(window), backdrop_(backdrop) { qApp->installEventFilter(this); }
    ~WashPaints() override { qApp->removeEventFilter(this); }
    int steps = 0;
    QStringList others;
    void clear() {
        steps = 0;
        others.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_) return false;
        if (widget == backdrop_)
            steps += 1;
        else if (widget->parentWidget() != backdrop_)
            others << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        return false;
    }

private:
    QWidget* window_;
    QWidget* backdrop_;
};

// The wash drifting at the popover's top composes its own region at each step: neither the
// popover's frame nor its background is painted again, nor any row over the wash (they come from
// kept pictures), and what the window shows there is what the whole popover draws.
TEST_F(PopoverHost, TheWashStepsPaintItsRegionAloneAndShowWhatThePopoverDraws) {
    open();
    settle();
    auto* backdrop = view().findChild<QWidget*>(QStringLiteral("backdrop"));
    ASSERT_NE(backdrop, nullptr);
    // The steps keep coming; each draws the same instant, for the comparison with a picture.
    FrameClock::fixDate(FrameClock::date());
    const std::shared_ptr<void> released(nullptr, [](void*) { FrameClock::releaseDate(); });
    WashPaints counted(item->popover(), backdrop);
    // Three steps in a row that painted nothing else, once the popover has settled (its content
    // faded in, the day and what the desktop shows loaded): a change in the column starts the
    // count again.
    QStringList lastOthers;
    const bool quiet = test::waitUntil([&] {
        if (!counted.others.isEmpty()) {
            lastOthers = counted.others;
            counted.clear();
        }
        return counted.steps >= 3;
    });
    ASSERT_TRUE(quiet) << lastOthers.join(u',').toStdString();
    const QRect area(backdrop->mapTo(item->popover(), QPoint()), backdrop->size());
    QPaintDevice* device = item->popover()->backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const QImage shown = static_cast<QImage*>(device)->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = item->popover()->grab().toImage().copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), drawn.size());
    int worst = 0;
    QRect where;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // The popover's rounded top corners: a picture lays its frame's rim there once more.
            if (y < 12 && (x < 12 || x >= shown.width() - 12)) continue;
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(int((shown.pixel(x, y) >> shift) & 0xff) - int((drawn.pixel(x, y) >> shift) & 0xff));
                worst = std::max(worst, d);
                if (d > 1) where |= QRect(x, y, 1, 1);
            }
        }
    EXPECT_LE(worst, 1) << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
}

TEST_F(PopoverHost, EveryTabAndALongMeetingTitleKeepThePopover372WideWithNothingCut) {
    const QString longTitle = QStringLiteral("Quarterly business review with the Globex procurement, legal and security teams, v2");
    ASSERT_GT(longTitle.size(), 80);
    showEvents({{QStringLiteral("QBR"), 4}, {longTitle, 60}, {QStringLiteral("Pipeline review"), 120}});
    open();
    expectWholeAt372("a short meeting about to start");
    auto* listen = view().header()->findChild<AccentButton*>(QStringLiteral("listen"));
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->title(), MenuBarView::listenLabel(app.app->calendar().today().front()));

    // The long title is offered: the button gives way and ends with an ellipsis.
    showEvents({{longTitle, 4}});
    expectWholeAt372("a long meeting title about to start");
    EXPECT_TRUE(listen->title().contains(longTitle));
    EXPECT_LT(listen->width(), listen->sizeHint().width());

    ASSERT_TRUE(test::waitUntil([&] { return app.app->glance().signalsLoaded() && app.app->glance().stepsLoaded(); }));
    WorkspaceCompanion& workspace = app.app->workspaceCompanion();
    for (const QString& tab : MenuBarRules::tabIds(false)) {
        workspace.setTab(tab);
        expectWholeAt372(qPrintable(tab));
    }
    // The inbox's two modes.
    for (const QString& mode : {MenuBarRules::kWorkMode, MenuBarRules::kUpdatesMode}) {
        app.defaults->set(QStringLiteral("pemmo.inbox.mode"), mode);
        workspace.setTab(MenuBarRules::kInboxTab);
        ASSERT_TRUE(test::waitUntil([&] { return (view().tabContentChoice().content) == (mode == MenuBarRules::kWorkMode ? MenuBarRules::TabContent::WorkQueue
                                                                  : MenuBarRules::TabContent::CompanionPane); }));
        expectWholeAt372(qPrintable(mode));
    }
    // The inbox's status line fits beside the buttons, or ends with an ellipsis.
    EXPECT_TRUE(view().footer()->statusText()->isVisible());
    EXPECT_TRUE(view().footer()->statusText()->property("pemmoElides").toBool());
}

TEST_F(PopoverHost, EveryRowOfTheWorkQueueIsAsTallAsItsText) {
    open();
    ASSERT_TRUE(test::waitUntil([&] { return app.app->glance().signalsLoaded() && app.app->glance().stepsLoaded(); }));
    app.defaults->set(QStringLiteral("pemmo.inbox.mode"), MenuBarRules::kWorkMode);
    app.app->workspaceCompanion().setTab(MenuBarRules::kInboxTab);
    ASSERT_TRUE(test::waitUntil([&] { return (view().tabContentChoice().content) == (MenuBarRules::TabContent::WorkQueue); }));
    settle();
    auto* queue = view().tabContent()->findChild<WorkQueueView*>();
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->content(), WorkQueueView::Content::Rows);
    ASSERT_GE(queue->rows().size(), 10);
    // The queue scrolls inside the tab; its rows keep the popover's side margins.
    auto* scroller = qobject_cast<QScrollArea*>(view().tabContent());
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->widget()->height(), scroller->viewport()->height());
    const auto needed = [](QWidget* row) {
        return row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height();
    };
    // Once the rows have settled (the queue rebuilds on the next turn after the service publishes),
    // each is as tall as its text needs.
    const auto fitted = [&] {
        const QList<QWidget*> now = queue->rows();
        return !now.isEmpty() && std::all_of(now.begin(), now.end(), [&](QWidget* row) { return row->height() >= needed(row); });
    };
    ASSERT_TRUE(test::waitUntil([&] { return fitted(); }));
    for (QWidget* row : queue->rows()) {
        SCOPED_TRACE(row->objectName().toStdString());
        EXPECT_GE(row->mapTo(&view(), QPoint(0, 0)).x(), 14);
        auto* text = row->findChild<QLabel*>(QStringLiteral("headline"));
        if (!text) text = row->findChild<QLabel*>(QStringLiteral("contact"));
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->text().isEmpty());
        EXPECT_GE(text->height(), text->fontMetrics().height());
    }
    const QStringList faults = test::layoutFaults(item->popover());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(PopoverHost, ANotificationPushedThroughTheServiceTopsTheInboxAndStaysAfterAReload) {
    app.defaults->set(QStringLiteral("pemmo.inbox.mode"), MenuBarRules::kUpdatesMode);
    app.app->workspaceCompanion().setTab(MenuBarRules::kInboxTab);
    open();
    WorkspaceCompanion& inbox = app.app->workspaceCompanion();
    ASSERT_TRUE(test::waitUntil([&] { return inbox.inboxLoaded() && !inbox.notifications().empty(); }));
    auto* pane = qobject_cast<CompanionPane*>(view().tabContent());
    ASSERT_NE(pane, nullptr);
    NotificationsInbox* list = pane->inbox();
    ASSERT_NE(list, nullptr);
    // The service's own rows are all read: caught up, above them.
    EXPECT_EQ(inbox.unreadCount(), 0);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("You’re all caught up"));

    // A person pushes a notification, as the README shows.
    QNetworkAccessManager network;
    QNetworkRequest request(app.dev.restUrl(QStringLiteral("/dev/push/user-chat")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray(R"({"type":"notification_new","notification":{"notification_id":"n1","title":"New lead"}})")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(kDeadline));
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("delivered")).toInt(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return (list->listedIDs().value(0)) == (QStringLiteral("n1")); }));
    EXPECT_EQ(inbox.unreadCount(), 1);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("1 unread"));

    // The next load of the first page (the inbox polls while the popover is open) still lists it.
    WorkspaceCompanion::Work reload = [&inbox]() -> QCoro::Task<void> { co_await inbox.loadNotifications(false); };
    spawn(&inbox, inbox.perform(QStringLiteral("inbox"), std::move(reload)), "inbox reload");
    ASSERT_TRUE(test::waitUntil([&] { return !inbox.busy().contains(QStringLiteral("inbox")); }));
    EXPECT_EQ(list->listedIDs().value(0), QStringLiteral("n1"));
    EXPECT_EQ(inbox.unreadCount(), 1);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("1 unread"));
}

} // namespace
} // namespace pemmo
