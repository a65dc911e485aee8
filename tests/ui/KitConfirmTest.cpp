// The confirm overlay and the armed button: what each answer runs, keyboard and scrim, follow-up
// requests, the stacked arrangement, and the armed button's two clicks on a manual clock.
#include <gtest/gtest.h>

#include <QTest>

#include "foundation/Announcer.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/FrameClock.h"
#include "ui/PemmoConfirm.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

struct KitConfirmCounts {
    int performed = 0;
    int alternated = 0;
};

PemmoConfirm kitConfirmRequest(KitConfirmCounts& counts, bool destructive, std::optional<QString> alternate = std::nullopt,
                               QString action = QStringLiteral("Stop")) {
    return PemmoConfirm(QStringLiteral("Stop the agent?"), QStringLiteral("Its drafts stay."), std::move(action),
                        QStringLiteral("Cancel"), QStringLiteral("stop.circle"), destructive, std::move(alternate),
                        [&counts] { ++counts.alternated; }, [&counts] { ++counts.performed; });
}

// A shown host; the overlay's transitions settle at once while the frame clock is fixed.
class KitConfirmTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::fix(1);
        host.resize(460, 320);
        host.show();
        overlay = confirmOverlay(&host);
    }
    void TearDown() override { FrameClock::release(); }

    QWidget host;
    PemmoConfirmOverlay* overlay = nullptr;
};

TEST_F(KitConfirmTest, ReturnPerformsOnlyANonDestructiveRequest) {
    KitConfirmCounts counts;
    overlay->setRequest(kitConfirmRequest(counts, true));
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->card()->isVisible());
    QTest::keyClick(overlay, Qt::Key_Return);
    EXPECT_EQ(counts.performed, 0);
    EXPECT_TRUE(overlay->request().has_value());
    EXPECT_TRUE(static_cast<AccentButton*>(overlay->primaryButton())->isDestructive());

    overlay->setRequest(kitConfirmRequest(counts, false));
    QTest::keyClick(overlay, Qt::Key_Enter);
    EXPECT_EQ(counts.performed, 1);
    EXPECT_FALSE(overlay->request().has_value());
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(KitConfirmTest, EscapeScrimAndCancelNeverPerform) {
    KitConfirmCounts counts;
    overlay->setRequest(kitConfirmRequest(counts, false, QStringLiteral("Pause")));
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_FALSE(overlay->request().has_value());

    overlay->setRequest(kitConfirmRequest(counts, true, QStringLiteral("Pause")));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(overlay->request().has_value());

    // A click on the card itself answers nothing.
    overlay->setRequest(kitConfirmRequest(counts, false));
    QTest::mouseClick(overlay->card(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(overlay->request().has_value());
    QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton, {}, overlay->cancelButton()->rect().center());
    EXPECT_FALSE(overlay->request().has_value());
    EXPECT_EQ(counts.performed, 0);
    EXPECT_EQ(counts.alternated, 0);
}

TEST_F(KitConfirmTest, AlternateButtonRunsItsClosureOrOnlyDismisses) {
    KitConfirmCounts counts;
    overlay->setRequest(kitConfirmRequest(counts, false));
    EXPECT_EQ(overlay->alternateButton(), nullptr);

    overlay->setRequest(kitConfirmRequest(counts, false, QStringLiteral("Pause")));
    ASSERT_NE(overlay->alternateButton(), nullptr);
    QTest::mouseClick(overlay->alternateButton(), Qt::LeftButton, {}, overlay->alternateButton()->rect().center());
    EXPECT_EQ(counts.alternated, 1);
    EXPECT_EQ(counts.performed, 0);

    PemmoConfirm bare = kitConfirmRequest(counts, false, QStringLiteral("Pause"));
    bare.performAlternate = nullptr;
    overlay->setRequest(bare);
    QTest::mouseClick(overlay->alternateButton(), Qt::LeftButton, {}, overlay->alternateButton()->rect().center());
    EXPECT_FALSE(overlay->request().has_value());
    EXPECT_EQ(counts.alternated, 1);
}

TEST_F(KitConfirmTest, AFollowUpStoredByPerformShows) {
    KitConfirmCounts counts;
    PemmoConfirm first = kitConfirmRequest(counts, false);
    PemmoConfirm second = kitConfirmRequest(counts, true);
    second.title = QStringLiteral("Really?");
    const QUuid secondId = second.id;
    first.perform = [this, second] { overlay->setRequest(second); };
    overlay->setRequest(first);
    QTest::mouseClick(overlay->primaryButton(), Qt::LeftButton, {}, overlay->primaryButton()->rect().center());
    ASSERT_TRUE(overlay->request().has_value());
    EXPECT_EQ(overlay->request()->id, secondId);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->card()->isVisible());
    EXPECT_EQ(overlay->card()->accessibleName(), QStringLiteral("Really?"));
}

TEST_F(KitConfirmTest, ALongActionTitleStacksTheButtonsPrimaryOnTop) {
    KitConfirmCounts counts;
    overlay->setRequest(kitConfirmRequest(counts, false, QStringLiteral("Pause")));
    EXPECT_FALSE(overlay->buttonsStacked());
    EXPECT_LT(overlay->cancelButton()->x(), overlay->primaryButton()->x());

    overlay->setRequest(kitConfirmRequest(counts, false, QStringLiteral("Edit first"),
                                          QStringLiteral("Send the follow-up email to every attendee now")));
    ASSERT_TRUE(overlay->buttonsStacked());
    QWidget* primary = overlay->primaryButton();
    QWidget* alternate = overlay->alternateButton();
    QWidget* cancel = overlay->cancelButton();
    EXPECT_LT(primary->y(), alternate->y());
    EXPECT_LT(alternate->y(), cancel->y());
    // All at the trailing edge, inside the card.
    EXPECT_EQ(primary->geometry().right(), cancel->geometry().right());
    EXPECT_EQ(alternate->geometry().right(), cancel->geometry().right());
    EXPECT_LE(primary->geometry().right(), overlay->card()->width());
}

TEST_F(KitConfirmTest, ReduceMotionStillShowsAndClears) {
    FrameClock::release();
    ViewEnvironment::application().setReduceMotion(true);
    KitConfirmCounts counts;
    overlay->setRequest(kitConfirmRequest(counts, false));
    ASSERT_TRUE(test::waitUntil([&] { return overlay->card() && overlay->card()->isVisible(); }));
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }));
    ViewEnvironment::application().setReduceMotion(false);
}

class KitArmedButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        announcer::setScreenReaderActiveForTesting(true);
        announcer::setPosterForTesting([this](QObject*, const QString& text, int priority) {
            announced.push_back(text);
            priorities.push_back(priority);
        });
        button = std::make_unique<ArmedButton>(QStringLiteral("End & review"), QStringLiteral("End now?"),
                                               QStringLiteral("stop.fill"), QStringLiteral("End the meeting"), 3,
                                               [this] { ++runs; }, &clock);
        button->show();
    }
    void TearDown() override {
        button.reset();
        announcer::setPosterForTesting(nullptr);
        announcer::setScreenReaderActiveForTesting(std::nullopt);
    }
    void click() { QTest::mouseClick(button.get(), Qt::LeftButton, {}, button->rect().center()); }

    test::ManualClock clock;
    std::unique_ptr<ArmedButton> button;
    int runs = 0;
    std::vector<QString> announced;
    std::vector<int> priorities;
};

TEST_F(KitArmedButtonTest, TwoClicksWithinTheTimeoutRunTheActionOnce) {
    click();
    EXPECT_TRUE(button->isArmed());
    EXPECT_EQ(button->currentTitle(), QStringLiteral("End now?"));
    EXPECT_EQ(button->text(), QStringLiteral("End now?"));
    EXPECT_EQ(clock.pendingSleeps(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(announced, std::vector<QString>{QStringLiteral("End now?")});
    EXPECT_EQ(priorities, std::vector<int>{kAnnouncementPriorityMedium});

    clock.advance(2900ms);
    click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(button->isArmed());
    EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; }));
    clock.advance(5s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(button->isArmed());
    EXPECT_EQ(button->currentTitle(), QStringLiteral("End & review"));
}

TEST_F(KitArmedButtonTest, AClickAfterTheTimeoutArmsAgain) {
    click();
    EXPECT_EQ(clock.requestedSleeps().back(), 3000ms);
    clock.advance(3s);
    EXPECT_FALSE(button->isArmed());
    click();
    EXPECT_TRUE(button->isArmed());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.pendingSleeps(), 1);
}

TEST_F(KitArmedButtonTest, HidingWhileArmedLeavesNothingPending) {
    click();
    ASSERT_EQ(clock.pendingSleeps(), 1);
    button->hide();
    EXPECT_FALSE(button->isArmed());
    EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; }));
    clock.advance(10s);
    button->show();
    EXPECT_FALSE(button->isArmed());
    EXPECT_EQ(runs, 0);
    // Destroying it armed is as quiet.
    click();
    button.reset();
    EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; }));
    clock.advance(10s);
}

} // namespace
} // namespace pemmo
