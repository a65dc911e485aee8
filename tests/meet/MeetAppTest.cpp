// Meet in the running application, on the test display: no stage before it is used; an invitation
// pushed on the user-chat channel brings up the ring panel and its end takes it away; the routing's
// join opens the Meet window on the lobby; signing out resets the Meet and hides the window. The
// stage's page lives in the web host, as people get it: a real click on its link to another site
// opens the browser, the leave confirmation shows over it and a real click on its Leave ends the
// Meet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QWidget>
#include <QWindow>
#include <QDesktopServices>
#include <memory>
#include <optional>

#include "../app/AppTestSupport.h"
#include "../app/SignedInApp.h"
#include "../workspace/WorkspaceTestSupport.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/RealtimeChannels.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meet/MeetController.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetHomeView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetView.h"
#include "meet/views/MeetWindowController.h"
#include "notify/UserChatClient.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;
using namespace pemmo::test;

// Stands in for the desktop's browser.
class MeetAppBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

namespace {

QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

} // namespace

TEST(MeetInTheApplication, InvitationsRingAndTheRoutingOpensTheLobby) {
    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    TempDataRoot dataRoot;
    MemorySecureStore store;
    ManualClock clock;
    AppState app(environmentFor(dev), store, *defaults, clock);
    runTask(app.whenLaunched());
    ASSERT_TRUE(signInThroughBrowser(app.auth()));
    ASSERT_TRUE(waitUntil([&] { return app.realtime().userChat().isConnected(); }));
    EXPECT_EQ(app.meet().engine().view(), nullptr) << "no web view before Meet is used";

    auto* channels = dev::RealtimeChannels::of(dev.service());
    ASSERT_NE(channels, nullptr);
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_invite")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")},
                               {QStringLiteral("started_by_name"), QStringLiteral("Ann")}});
    ASSERT_TRUE(waitUntil([] { return topLevel("MeetRingPanel") && topLevel("MeetRingPanel")->isVisible(); }));
    ASSERT_TRUE(app.meet().ring());
    EXPECT_EQ(app.meet().ring()->conversationId, QStringLiteral("conv-9"));
    channels->push(dev::RealtimeChannels::userChatPath,
                   QJsonObject{{QStringLiteral("type"), QStringLiteral("huddle_ended")},
                               {QStringLiteral("conversation_id"), QStringLiteral("conv-9")}});
    ASSERT_TRUE(waitUntil([] { return !topLevel("MeetRingPanel")->isVisible(); }));
    EXPECT_FALSE(app.meet().ring());

    app.routing().joinHuddle(QStringLiteral("conv-7"));
    ASSERT_TRUE(waitUntil([] { return topLevel("PemmoMeet") && topLevel("PemmoMeet")->isVisible(); }));
    EXPECT_EQ(app.meet().phase(), MeetPhase::lobby(QStringLiteral("conv-7"), std::nullopt, std::nullopt));
    EXPECT_TRUE(app.meet().isActive());
    EXPECT_NE(app.meet().engine().view(), nullptr);

    app.auth().signOut(false);
    ASSERT_TRUE(waitUntil([] { return !topLevel("PemmoMeet")->isVisible(); }));
    EXPECT_EQ(app.meet().phase().kind, MeetPhase::Kind::home);
    EXPECT_FALSE(app.meet().engine().loaded());
}

TEST(MeetInTheApplication, TheLeaveConfirmationShowsOverTheStageAndAClickOnLeaveEndsTheMeet) {
    test::SignedInApp signedIn;
    ASSERT_TRUE(signedIn.signIn());
    AppState& app = *signedIn.app;

    app.routing().openMeet();
    ASSERT_TRUE(waitUntil([] { return topLevel("PemmoMeet") && topLevel("PemmoMeet")->isVisible(); }));
    QWidget* window = topLevel("PemmoMeet");
    auto* root = window->findChild<MeetView*>();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->home() != nullptr; }));
    root->home()->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->lobby() && app.meet().engine().ready(); }));
    ASSERT_NE(dynamic_cast<RemoteWebEngine*>(app.webSession().engine()), nullptr) << "the stage's page runs in this process";
    root->lobby()->joinButton()->click();
    ASSERT_TRUE(waitUntil([&] { return app.meet().phase().kind == MeetPhase::Kind::inCall && root->call(); }));
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));

    // A person's click on the stage page's link to another site opens it in the browser: the act
    // in the page, which the host sees, counts.
    MeetAppBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QWidget* page = app.meet().engine().view();
    auto link = std::make_shared<std::optional<QVariant>>();
    app.webSession().engine()->evaluate(page, QStringLiteral("(r => [r.x + r.width / 2, r.y + r.height / 2])(document.getElementById('outside').getBoundingClientRect())"),
                                        [link](const QVariant& v) { *link = v; });
    ASSERT_TRUE(waitUntil([&] { return link->has_value(); }));
    const QVariantList onLink = (*link)->toList();
    ASSERT_EQ(onLink.size(), 2);
    ASSERT_TRUE(clickAt(page->mapToGlobal(QPoint(onLink[0].toInt(), onLink[1].toInt()))));
    EXPECT_TRUE(waitUntil([&] { return browser.opened.size() == 1; })) << "the click in the stage was no user act";
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.opened.value(0), QUrl(QStringLiteral("https://example.test/")));

    auto* leave = root->call()->findChild<PemmoButton*>(QStringLiteral("leave"));
    ASSERT_NE(leave, nullptr);
    ASSERT_TRUE(clickAt(leave->mapToGlobal(leave->rect().center())));
    PemmoConfirmOverlay* overlay = window->findChild<PemmoConfirmOverlay*>();
    ASSERT_TRUE(waitUntil([&] {
        return overlay && overlay->request() && overlay->primaryButton() && overlay->card()->isVisible();
    })) << "no leave confirmation";
    EXPECT_EQ(overlay->request()->title, QStringLiteral("Leave the Meet?"));
    // Its Leave is over the stage's page, and the click is ours, not the page's.
    QWidget* stage = root->call()->stageView();
    const QRect onStage(stage->mapToGlobal(QPoint()), stage->size());
    const QPoint at = overlay->primaryButton()->mapToGlobal(overlay->primaryButton()->rect().center());
    ASSERT_TRUE(onStage.contains(at)) << "the confirmation's Leave is not over the stage";
    ASSERT_TRUE(clickAt(at));
    EXPECT_TRUE(waitUntil([&] { return app.meet().phase().kind != MeetPhase::Kind::inCall; })) << "the Meet went on";
    EXPECT_FALSE(overlay->request());
}

#include "MeetAppTest.moc"
