// "Copy link" of an inbox row and of an overdue task on a real X server's clipboard (Xvfb, started
// by scripts/test for the x11 label), read back by another X client. Without a display it skips.
#include <QGuiApplication>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/NotificationRow.h"
#include "companionviews/NotificationsInbox.h"
#include "companionviews/TodayBriefView.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "glance/DayService.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "tasks/TaskService.h"

namespace pemmo {
namespace {

QString surfaceClipboard() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    // The clipboard's owner is this process: its event loop must run while xclip asks.
    if (!test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; })) return QStringLiteral("<timed out>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class CompanionSurfaceClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "scripts/setup installs xclip";
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
        companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }
    dev::DevServiceTestHarness dev;
    QString token;
    test::TempDefaults defaults;
    test::ManualClock clock;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<WorkspaceCompanion> companion;
};

TEST_F(CompanionSurfaceClipboard, CopyLinkOfAChatNotification) {
    NotificationsInbox inbox(*companion, clock, {});
    inbox.load();
    ASSERT_TRUE(test::waitUntil([&] { return companion->inboxLoaded(); }));
    auto* row = inbox.entry(QStringLiteral("notif-01"))->findChild<NotificationRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->trigger(QStringLiteral("Copy link")));
    const QString copied = surfaceClipboard();
    EXPECT_TRUE(copied.startsWith(dev.webBase().toString())) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("/chat?c=conv-1&m=msg-1"))) << copied.toStdString();
}

TEST_F(CompanionSurfaceClipboard, CopyLinkOfAnOverdueTask) {
    TaskService tasks(*api, clock);
    DayService day(*api, *defaults, clock);
    tasks.bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    test::runTask(tasks.refresh());
    // The development tasks are due around the real today.
    const std::vector<PemmoTask> overdue =
        TodayBriefView::overdueTasks(tasks.tasks(), tasks.userID(), QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(overdue.empty());
    TodayBriefView brief(*companion, tasks, day, Clock::system(), {});
    std::unique_ptr<QMenu> menu(brief.overdueMenu(overdue.front()));
    for (QAction* action : menu->actions())
        if (action->data().toString() == QStringLiteral("Copy link")) action->trigger();
    EXPECT_EQ(surfaceClipboard(), tasks.webURL(overdue.front().id).toString(QUrl::FullyEncoded));
}

} // namespace
} // namespace pemmo
