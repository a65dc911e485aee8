// The notetaker's views as widgets, offscreen: picking a capture method, the journey's accessible
// texts and its animations, the mark's breath; nothing moves under Reduce Motion or while hidden.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>
#include <optional>

#include "meetings/CaptureMethod.h"
#include "meetings/NotetakerBot.h"
#include "meetings/views/CaptureMethodPicker.h"
#include "meetings/views/NotetakerJourney.h"
#include "meetings/views/NotetakerMark.h"
#include "ui/Binding.h"
#include "ui/FrameClock.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

// Reduce Motion on the application's environment for one test, off again after it.
struct NotetakerViewsMotion {
    explicit NotetakerViewsMotion(bool reduce) { ViewEnvironment::application().setReduceMotion(reduce); }
    ~NotetakerViewsMotion() { ViewEnvironment::application().setReduceMotion(false); }
};

NotetakerBot notetakerViewsBot(const QString& status) {
    NotetakerBot bot;
    bot.id = QStringLiteral("b1");
    bot.status = status;
    return bot;
}

struct PickerFixture {
    int writes = 0;
    CaptureMethod stored = CaptureMethod::mac;
    std::unique_ptr<CaptureMethodPicker> picker;

    PickerFixture() {
        Binding<CaptureMethod> binding{[this] { return stored; },
                                       [this](const CaptureMethod& m) {
                                           stored = m;
                                           ++writes;
                                       }};
        picker = std::make_unique<CaptureMethodPicker>(binding, false);
        picker->resize(380, picker->sizeHint().height());
        picker->show();
    }
    void click(CaptureMethod method) {
        auto* item = picker->segmented()->item(method == CaptureMethod::mac ? 0 : 1);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }
};

TEST(CaptureMethodPicker, ChoosingTheNotetakerWritesItAndExplainsIt) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
        NotetakerViewsMotion motion(reduceMotion);
        PickerFixture f;
        EXPECT_EQ(f.picker->accessibleName(), QStringLiteral("How Pemmo captures this meeting"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(f.picker.get())->role(), QAccessible::Grouping);
        EXPECT_EQ(f.picker->explanation()->text(),
                  QStringLiteral("Pemmo hears the call through this computer. Nothing joins the meeting."));
        EXPECT_EQ(f.picker->optionLabel(CaptureMethod::mac)->textFont().weight(), QFont::DemiBold);
        EXPECT_EQ(f.picker->segmented()->item(1)->toolTip(), CaptureMethodPicker::explanationText(CaptureMethod::notetaker));

        f.click(CaptureMethod::notetaker);
        EXPECT_EQ(f.stored, CaptureMethod::notetaker);
        EXPECT_EQ(f.writes, 1);
        EXPECT_EQ(f.picker->optionLabel(CaptureMethod::notetaker)->text(), QStringLiteral("Send Pemmo Notetaker"));
        EXPECT_EQ(f.picker->optionLabel(CaptureMethod::notetaker)->textFont().weight(), QFont::DemiBold);
        EXPECT_EQ(f.picker->optionLabel(CaptureMethod::mac)->textFont().weight(), QFont::Medium);
        EXPECT_EQ(f.picker->explanation()->text(),
                  QStringLiteral("A visible “Pemmo Notetaker” participant joins and records. Oru follows along "
                                 "here, and this computer stays free."));
        if (reduceMotion) {
            EXPECT_FALSE(f.picker->explanation()->isArriving());
            EXPECT_DOUBLE_EQ(f.picker->explanation()->arrival(), 1.0);
        } else {
            // The new line slides in from the top and settles.
            EXPECT_TRUE(f.picker->explanation()->isArriving());
            EXPECT_LT(f.picker->explanation()->arrival(), 1.0);
            EXPECT_TRUE(test::waitUntil([&] { return !f.picker->explanation()->isArriving(); }));
            EXPECT_DOUBLE_EQ(f.picker->explanation()->arrival(), 1.0);
        }

        // The selected option again: nothing is written and the line stays.
        f.click(CaptureMethod::notetaker);
        EXPECT_EQ(f.writes, 1);
        EXPECT_FALSE(f.picker->explanation()->isArriving());
    }
}

TEST(CaptureMethodPicker, FollowsTheOwnersChangeOnRefresh) {
    PickerFixture f;
    f.stored = CaptureMethod::notetaker;
    f.picker->refresh();
    EXPECT_EQ(f.picker->segmented()->selectedIndex(), 1);
    EXPECT_EQ(f.picker->explanation()->text(), CaptureMethodPicker::explanationText(CaptureMethod::notetaker));
    EXPECT_EQ(f.writes, 0);
}

TEST(NotetakerJourney, AccessibleTextsAndFailureLines) {
    NotetakerJourney none(std::nullopt, false, true, false);
    EXPECT_EQ(none.accessibleName(), QStringLiteral("Pemmo Notetaker: Sent"));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&none);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Pemmo Notetaker: Sent"));
    EXPECT_EQ(element->childCount(), 0);
    NotetakerJourney fatal(notetakerViewsBot(QStringLiteral("fatal")), false, true, false);
    EXPECT_EQ(fatal.accessibleName(),
              QStringLiteral("The notetaker couldn't complete this meeting. Send it again to retry."));
    NotetakerJourney cancelled(notetakerViewsBot(QStringLiteral("cancel_requested")), false, true, true);
    EXPECT_EQ(cancelled.accessibleName(), QStringLiteral("Notetaker cancelled."));
    // A failure line wraps: narrower means taller.
    EXPECT_GT(fatal.heightForWidth(120), fatal.heightForWidth(600));
}

TEST(NotetakerJourney, AnimatesWhileShownOnlyAndNeverUnderReduceMotion) {
    NotetakerJourney journey(notetakerViewsBot(QStringLiteral("joining_call")), false, true, false);
    EXPECT_FALSE(journey.isAnimating()); // not shown yet
    journey.show();
    EXPECT_TRUE(journey.isAnimating());
    journey.hide();
    EXPECT_FALSE(journey.isAnimating());

    // Past recording nothing moves, so nothing runs.
    NotetakerJourney done(notetakerViewsBot(QStringLiteral("done")), false, true, false);
    done.show();
    EXPECT_FALSE(done.isAnimating());

    NotetakerViewsMotion motion(true);
    journey.show();
    EXPECT_FALSE(journey.isAnimating());
    // A stage change lands at once.
    journey.setBot(notetakerViewsBot(QStringLiteral("in_call_recording")), false);
    EXPECT_FALSE(journey.isChangingStage());
    EXPECT_EQ(journey.accessibleName(), QStringLiteral("Pemmo Notetaker: Recording"));
}

TEST(NotetakerJourney, StageChangeRunsOnTheSpringAndSettles) {
    NotetakerJourney journey(notetakerViewsBot(QStringLiteral("joining_call")), false, true, false);
    journey.show();
    journey.setBot(notetakerViewsBot(QStringLiteral("in_waiting_room")), true);
    EXPECT_TRUE(journey.isChangingStage());
    EXPECT_TRUE(journey.look().attention);
    EXPECT_TRUE(test::waitUntil([&] { return !journey.isChangingStage(); }));
    // The same stage again is no change.
    journey.setBot(notetakerViewsBot(QStringLiteral("in_call_not_recording")), true);
    EXPECT_FALSE(journey.isChangingStage());
}

TEST(NotetakerMark, BreathesOnlyWhenAnimatingShownAndMotionAllowed) {
    NotetakerMark still(30, false, Color::themeAccent());
    still.show();
    EXPECT_FALSE(still.showsHalo());
    EXPECT_FALSE(still.isBreathing());
    EXPECT_DOUBLE_EQ(still.shadowOpacity(), 0.2);

    NotetakerMark mark(30, true, Color::themeAccent());
    EXPECT_DOUBLE_EQ(mark.shadowOpacity(), 0.45);
    mark.show();
    EXPECT_TRUE(mark.isBreathing());
    mark.hide();
    EXPECT_FALSE(mark.isBreathing());

    NotetakerViewsMotion motion(true);
    mark.show();
    EXPECT_FALSE(mark.showsHalo());
    EXPECT_FALSE(mark.isBreathing());
}

TEST(NotetakerViews, EndlessAnimationsRepeatWithoutReversing) {
    EXPECT_DOUBLE_EQ(NotetakerJourney::sweepAt(0), -1);
    EXPECT_DOUBLE_EQ(NotetakerJourney::sweepAt(0.8), 0.5);
    EXPECT_DOUBLE_EQ(NotetakerJourney::sweepAt(1.6), -1);
    EXPECT_DOUBLE_EQ(NotetakerJourney::haloAt(0).scale, 0.55);
    EXPECT_DOUBLE_EQ(NotetakerJourney::haloAt(0).opacity, 0.9);
    EXPECT_NEAR(NotetakerJourney::haloAt(1.7999).scale, 1.0, 1e-3);
    EXPECT_NEAR(NotetakerJourney::haloAt(1.7999).opacity, 0.0, 1e-3);
    EXPECT_EQ(NotetakerMark::haloAt(2.2), (NotetakerMark::Halo{0.6, 0.9}));
}

} // namespace
} // namespace pemmo
