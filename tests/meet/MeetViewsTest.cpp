// The Meet window and the ring panel, offscreen: placement, what a close does during a Meet and
// while idle, the confirmation over the stage, and the ring's steps on the test clock.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "MeetTestSupport.h"
#include "meet/views/MeetRingPanel.h"
#include "meet/views/MeetRingView.h"
#include "meet/views/MeetView.h"
#include "meet/views/MeetWindowController.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/ThemeStore.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

struct WindowFixture : MeetFixture {
    WindowFixture() {
        controller->makeWindow = [this](MeetController& c) {
            auto w = std::make_unique<MeetWindowController>(c, *languages, ThemeStore::shared(), *defaults);
            w->updateDockPolicy = [this] { ++dockUpdates; };
            w->showDockIcon = [this] { ++dockShows; };
            real = w.get();
            return w;
        };
    }
    MeetWindowController* real = nullptr;
    int dockUpdates = 0;
    int dockShows = 0;
};

} // namespace

TEST(MeetWindow, CentredFirstThenWhereTheUserLeftIt) {
    WindowFixture f;
    f.controller->showStage();
    ASSERT_TRUE(f.real);
    QWidget* window = f.real->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pemmo Meet"));
    EXPECT_EQ(f.dockShows, 1);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect centred(QPoint(), window->size());
    centred.moveCenter(available.center());
    EXPECT_EQ(window->pos(), centred.topLeft());
    // The home screen holds no stage.
    EXPECT_FALSE(f.real->root()->stageView());

    window->move(window->pos() + QPoint(40, 30));
    const QPoint moved = window->pos();
    f.real->orderOut();
    f.controller->showStage();
    EXPECT_EQ(window->pos(), moved);
}

TEST(MeetWindow, CloseAsksDuringAMeetAndHidesWhenIdle) {
    WindowFixture f;
    f.controller->openRoom(QStringLiteral("c1"), std::nullopt);
    f.stage(R"({"type": "meet_ready"})");
    QWidget* window = f.real->window();
    // The lobby holds the stage's view.
    ASSERT_TRUE(f.real->root()->stageView());
    EXPECT_EQ(f.real->root()->stageView()->stage(), f.engine().view());

    // Idle in the lobby: the preview goes off, home, hidden without a question.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
    EXPECT_EQ(f.actions().last(), QStringLiteral("preview"));
    EXPECT_FALSE(f.controller->confirm().request());
    EXPECT_EQ(f.dockUpdates, 1);

    // During a Meet as a participant: asked, and Cancel keeps everything.
    f.controller->showStage();
    f.stage(R"({"type": "meet_state", "state": "in_call", "me": "me", "participants": [{"user_id": "me"}, {"user_id": "sam"}]})");
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(f.controller->confirm().request());
    EXPECT_EQ(f.controller->confirm().request()->message, QStringLiteral("Closing this window leaves the Meet."));
    PemmoConfirmOverlay* overlay = f.real->root()->overlay();
    ASSERT_TRUE(overlay->request());
    EXPECT_EQ(overlay->request()->id, f.controller->confirm().request()->id);
    ASSERT_TRUE(overlay->cancelButton());
    overlay->cancelButton()->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(f.actions().contains(QStringLiteral("leave")));
    ASSERT_TRUE(waitUntil([&] { return !f.controller->confirm().request(); }));

    // Leave: "leave" goes out, then the window hides.
    window->close();
    ASSERT_TRUE(overlay->primaryButton());
    overlay->primaryButton()->click();
    EXPECT_EQ(f.actions().last(), QStringLiteral("leave"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.dockUpdates, 2);

    // The Meet ends while the question is open: the question goes by itself.
    f.controller->showStage();
    window->close();
    ASSERT_TRUE(f.controller->confirm().request());
    f.stage(R"({"type": "meet_state", "state": "idle"})");
    EXPECT_FALSE(f.controller->confirm().request());
}

TEST(MeetWindow, NoticeIsPlainText) {
    WindowFixture f;
    f.controller->showStage();
    f.controller->setNotice(QStringLiteral("<b>Sam</b> muted you."));
    QLabel* notice = f.real->root()->noticeLabel();
    QWidget* banner = f.real->root()->view()->banner();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("<b>Sam</b> muted you."));
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    f.controller->setNotice(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return banner->isHidden(); }));
}

namespace {

struct RingFixture : MeetFixture {
    RingFixture() {
        panel = std::make_unique<MeetRingPanel>(*controller, *languages, ThemeStore::shared(), clock);
        panel->playChime = [this] { ++chimes; };
        panel->ringEnabled = [this] { return ringOn; };
    }
    std::unique_ptr<MeetRingPanel> panel;
    int chimes = 0;
    bool ringOn = true;
};

} // namespace

TEST(MeetRingPanel, RingsTenTimesThenGoes) {
    for (const bool on : {true, false}) {
        RingFixture f;
        f.ringOn = on;
        f.panel->present();
        EXPECT_TRUE(f.panel->panel()->isVisible());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(f.panel->panel()->pos(), MeetRingPanel::placement(available));
        EXPECT_EQ(f.panel->panel()->pos().y(), available.top() + 12);
        for (int i = 0; i < 9; ++i) f.clock.advance(MeetRingPanel::kStep);
        EXPECT_TRUE(f.panel->panel()->isVisible());
        f.clock.advance(MeetRingPanel::kStep);
        EXPECT_FALSE(f.panel->panel()->isVisible());
        EXPECT_EQ(f.chimes, on ? 10 : 0);
    }
}

TEST(MeetRingPanel, DismissStopsAndPresentRestarts) {
    RingFixture f;
    f.panel->present();
    f.clock.advance(std::chrono::milliseconds(1500));
    f.panel->dismiss();
    f.clock.advance(MeetRingPanel::kStep);
    EXPECT_EQ(f.chimes, 1);
    EXPECT_FALSE(f.panel->panel()->isVisible());

    // A new ring during the last wait of the old one goes its full 30 s.
    f.panel->present();
    for (int i = 0; i < 9; ++i) f.clock.advance(MeetRingPanel::kStep);
    f.panel->present();
    EXPECT_EQ(f.chimes, 12);
    f.clock.advance(MeetRingPanel::kStep);
    EXPECT_TRUE(f.panel->panel()->isVisible());
    for (int i = 0; i < 9; ++i) f.clock.advance(MeetRingPanel::kStep);
    EXPECT_FALSE(f.panel->panel()->isVisible());
    EXPECT_EQ(f.chimes, 21);
}

TEST(MeetRingPanel, CardJoinsAndDeclines) {
    RingFixture f;
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c9", "started_by_name": "Ann"})");
    // The fixture's fake panel rang; this test drives the real card.
    ASSERT_TRUE(f.controller->ring());
    f.panel->present();
    MeetRingView* card = f.panel->card();
    EXPECT_EQ(card->summaryLabel()->text(), QStringLiteral("Ann started a Meet"));
    card->declineButton()->click();
    EXPECT_FALSE(f.controller->ring());
    EXPECT_FALSE(f.panel->panel()->isVisible());
    EXPECT_TRUE(f.chat->invites().isEmpty());

    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c10"})");
    ASSERT_TRUE(f.controller->ring());
    f.panel->card()->joinButton()->click();
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::lobby);
    EXPECT_EQ(f.controller->phase().conversationId, QStringLiteral("c10"));
}
