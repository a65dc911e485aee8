// The captions rail on a real X server: a talk of 300 lines arriving a few words at a time keeps
// the newest line in view while following; read back, the position and the jump button hold as
// lines keep coming; "Jump to latest" is back at the end at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "meet/views/MeetCaptionsRail.h"
#include "ui/PemmoButton.h"

using namespace pemmo;

namespace {

struct Talk {
    MeetState state;
    int line = 0;
    int word = 0;
    // The next step of the talk: four more words on the partial line, the line final at eight.
    void step() {
        static const QStringList words = QStringLiteral("so the plan for next quarter is to bring the pilot").split(u' ');
        word += 4;
        MeetCaption c;
        c.id = QStringLiteral("c%1").arg(line);
        c.text = words.mid(0, word).join(u' ');
        c.partial = word < 8;
        c.speakerName = QStringLiteral("Sam");
        if (state.captions.isEmpty() || state.captions.last().id != c.id) state.captions << c;
        else state.captions.last() = c;
        if (word == 8) {
            ++line;
            word = 0;
        }
    }
};

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
}

} // namespace

TEST(MeetCaptionsRailScroll, FollowsTheTalkHoldsWhenReadBackAndJumps) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test display";
    Talk talk;
    talk.state.notes = MeetNotes{};
    talk.state.notes->enabled = true;
    talk.state.notes->liveStatus = QStringLiteral("live");
    MeetCaptionsRail rail(talk.state, [] {});
    rail.resize(300, 480);
    rail.show();
    settle();
    QScrollBar* bar = rail.scrollArea()->verticalScrollBar();

    int scrolledSteps = 0;
    while (talk.line < 300) {
        talk.step();
        rail.apply(talk.state);
        settle();
        if (bar->maximum() > 0) {
            ++scrolledSteps;
            ASSERT_EQ(bar->value(), bar->maximum()) << "line " << talk.line;
        }
        ASSERT_FALSE(rail.jumpShown());
    }
    EXPECT_GT(scrolledSteps, 400);

    // Read back: new lines leave the position and the button alone.
    bar->setValue(bar->maximum() / 2);
    settle();
    const int reading = bar->value();
    EXPECT_TRUE(rail.jumpShown());
    for (int i = 0; i < 40; ++i) {
        talk.step();
        rail.apply(talk.state);
        settle();
    }
    EXPECT_EQ(bar->value(), reading);
    EXPECT_TRUE(rail.jumpShown());
    EXPECT_FALSE(rail.jumpButton()->isHidden());

    // Jumping is at the end before any new measurement.
    rail.jumpButton()->click();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(rail.jumpShown());
    talk.step();
    rail.apply(talk.state);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
}
