// The transcript tab offscreen. Hosted: the panel's real controller and root view on a recording
// coordinator whose notetaker meeting is live on the development service, the lines pushed on the
// live session. Alone: the view on fixed facts and the test clock, for the follow, filter, reveal
// and copy behaviour at sizes a meeting takes long to reach.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <QImage>

#include "devservice/modules/LiveSession.h"
#include "panel/HUDPeopleView.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDTranscriptRow.h"
#include "panel/HUDTranscriptView.h"
#include "panel/HUDView.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;
using Section = HUDViewModel::Section;

QJsonObject tvLine(const QString& id, const QString& speaker, const QString& text, qint64 startMs, bool partial = false,
                   const QString& source = QStringLiteral("meeting")) {
    return QJsonObject{{"type", "live_transcript"}, {"result_id", id},   {"speaker", speaker},
                       {"source", source},          {"text", text},      {"start_ms", startMs},
                       {"end_ms", startMs + 900},   {"is_partial", partial}};
}

void tvTrigger(QMenu* menu, const QString& text) {
    std::unique_ptr<QMenu> owned(menu);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    FAIL() << "no menu item " << text.toStdString();
}

QStringList tvItems(QMenu* menu) {
    std::unique_ptr<QMenu> owned(menu);
    QStringList items;
    if (!menu) return items;
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// A live notetaker meeting in the panel, the transcript tab open.
struct HostedRig {
    HostedRig() {
        lives().notetakers().sendScript = {lives().step("joining_call"), lives().step("in_call_recording")};
        live = lives().harness->signedIn() && lives().send(lives().makeEvent()) && lives().nextPoll() &&
               lives().reachPhase(Phase::Kind::live) &&
               lives().drive([&] { return !lives().live().sessions().isEmpty() && recorder().live().sessionId(); });
        rig.publish(HUDControllerRig::activity("meeting", "e1"));
        rig.controller->setExpanded(true);
        rig.controller->viewModel().setSection(Section::transcript);
        // The panel may fold while the meeting starts; the tab shows once it is open again.
        settled = rig.settle([&] {
            if (!rig.controller->expanded()) rig.controller->setExpanded(true);
            return transcript() != nullptr && transcript()->isVisible();
        });
    }
    NotetakerLives& lives() { return rig.lives; }
    RecordingCoordinator& recorder() { return lives().coordinator(); }
    HUDTranscriptView* transcript() {
        HUDView* view = rig.controller->view();
        return view && view->sectionContent() ? view->sectionContent()->findChild<HUDTranscriptView*>() : nullptr;
    }
    bool push(const QList<QJsonObject>& messages, const std::function<bool()>& done) {
        for (const QJsonObject& m : messages)
            if (lives().live().push(m) == 0) return false;
        return rig.settle(done);
    }
    QList<QJsonObject> sent(const QString& type) { return lives().live().commands(type); }

    HUDControllerRig rig;
    bool live = false;
    bool settled = false;
};

TEST(TranscriptViewHosted, FollowsTheTalkWithPartialsThenNamesAndBookmarksFromALine) {
    HostedRig r;
    ASSERT_TRUE(r.live && r.settled);
    HUDTranscriptView& t = *r.transcript();
    EXPECT_EQ(t.title(), "Live transcript");
    // The notetaker's session may already carry its opening caption line.
    const qsizetype before = t.builtLines().size();

    // A partial shows with its caret and "Speaking…"; the final under the same id replaces it.
    ASSERT_TRUE(r.push({tvLine("r1", "spk_1", "We would", 1000, true)}, [&] { return t.row("r1"); }));
    EXPECT_TRUE(t.row("r1")->showsCaret());
    EXPECT_TRUE(t.row("r1")->showsSpeaking());
    EXPECT_TRUE(t.copyButton()->isVisibleTo(&t));
    ASSERT_TRUE(r.push({tvLine("r1", "spk_1", "We would need forty seats.", 1000),
                        tvLine("r2", "host", "Thanks.", 4000, false, "mic"),
                        tvLine("r3", "spk_1", "By March.", 8000), tvLine("r4", "spk_2", "And training.", 9000)},
                       [&] { return t.shownLines().size() == before + 4; }));
    EXPECT_FALSE(t.row("r1")->showsCaret());
    EXPECT_FALSE(t.row("r1")->showsSpeaking());
    EXPECT_EQ(t.row("r2")->speakerText(), "You");
    EXPECT_EQ(t.row("r1")->timeText(), "0:01");
    EXPECT_GE(t.chips().size(), 3);
    EXPECT_TRUE(t.copyButton()->isEnabled());
    // The microphone's line has no voice menu; a meeting voice has one.
    EXPECT_FALSE(t.voiceMenu("r2"));
    EXPECT_TRUE(t.row("r1")->speakerButton());

    // Naming the voice from one line adds the person to the roster, sends the names and renames
    // every line of that key, not of another.
    t.startNaming("r3");
    ASSERT_TRUE(t.namingPopup());
    // A click in the popover is not a click outside the panel: the panel stays open.
    ASSERT_TRUE(r.rig.controller->expanded());
    QTest::mousePress(t.namingPopup(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(r.rig.controller->expanded());
    // The popover draws its edge: a hairline unlike the fill inside it.
    {
        const QImage picture = t.namingPopup()->grab().toImage();
        const int y = picture.height() / 2;
        EXPECT_NE(picture.pixelColor(0, y), picture.pixelColor(3, y));
        EXPECT_EQ(picture.pixelColor(3, y), picture.pixelColor(6, y));
    }
    EXPECT_EQ(t.namingKey(), "spk_1");
    EXPECT_EQ(t.namingLineId(), "r3");
    t.commitName("   ");
    EXPECT_TRUE(t.namingKey()); // a blank name keeps the popover open
    t.commitName("  Jordan Lee ");
    EXPECT_FALSE(t.namingKey());
    ASSERT_TRUE(r.rig.settle([&] { return !r.sent("speaker_names").isEmpty() && t.row("r3")->speakerText() == "Jordan Lee"; }));
    EXPECT_EQ(r.sent("speaker_names").last().value("names").toObject().value("spk_1").toString(), "Jordan Lee");
    EXPECT_EQ(t.row("r1")->speakerText(), "Jordan Lee");
    EXPECT_EQ(t.row("r4")->speakerText(), "Speaker 3"); // unnamed voices show their label
    ASSERT_FALSE(r.recorder().roster().isEmpty());
    EXPECT_EQ(r.recorder().roster().last().name, "Jordan Lee");
    EXPECT_EQ(r.recorder().roster().last().source, "custom");
    // The attendee is offered, checked, in the menu of that voice's lines; "Clear name" unnames it.
    const QStringList items = tvItems(t.voiceMenu("r1"));
    EXPECT_TRUE(items.contains("Jordan Lee"));
    EXPECT_TRUE(items.contains("Clear name"));

    // The People tab shows the voice under that attendee.
    r.rig.controller->setExpanded(true);
    r.rig.controller->viewModel().setSection(Section::people);
    HUDPeopleView* people = nullptr;
    ASSERT_TRUE(r.rig.settle([&] {
        HUDView* view = r.rig.controller->view();
        people = view && view->sectionContent() ? view->sectionContent()->findChild<HUDPeopleView*>() : nullptr;
        return people && people->shownTexts().contains("Speaker 2") && people->shownTexts().contains("Jordan Lee");
    })) << (people ? people->shownTexts().join(" | ").toStdString()
               : std::string("no people view; expanded ") + std::to_string(r.rig.controller->expanded()) + " form " +
                     std::to_string(r.rig.controller->view() && r.rig.controller->view()->currentForm().has_value()));
    EXPECT_TRUE(people->shownTexts().contains("Added here"));
    EXPECT_FALSE(people->shownTexts().contains("Added here · No voice yet"));
    r.rig.controller->viewModel().setSection(Section::transcript);

    // Bookmarking a final line sends its start second and its text.
    QStringList lineItems = tvItems(t.lineMenu("r3"));
    EXPECT_EQ(lineItems, (QStringList{"Copy line", "Copy with speaker", "-", "Bookmark this line", "-", "Copy transcript"}));
    tvTrigger(t.lineMenu("r3"), "Bookmark this line");
    ASSERT_TRUE(r.rig.settle([&] { return !r.sent("bookmark").isEmpty(); }));
    EXPECT_EQ(r.sent("bookmark").last().value("at_seconds").toInt(), 8);
    EXPECT_EQ(r.sent("bookmark").last().value("label").toString(), "By March.");

    // Clearing the name from the menu takes it off every line.
    tvTrigger(t.voiceMenu("r1"), "Clear name");
    ASSERT_TRUE(r.rig.settle([&] {
        return t.row("r1")->speakerText() == "Speaker 2" &&
               !r.sent("speaker_names").last().value("names").toObject().contains("spk_1");
    }));
    EXPECT_FALSE(r.sent("speaker_names").last().value("names").toObject().contains("spk_1"));
}

// ---- The view alone, on fixed facts.

struct AloneRig {
    AloneRig() : prefs(*defaults), view(source(), prefs, clock) {
        view.resize(420, 500);
        view.show();
    }
    HUDTranscriptView::Source source() {
        HUDTranscriptView::Source s;
        s.facts = [this] { return facts; };
        s.actions = [this] { return actions; };
        return s;
    }
    void lines(int from, int count, const QString& speaker = QStringLiteral("spk_1")) {
        for (int i = from; i < from + count; ++i)
            facts.utterances.append(Utterance(QStringLiteral("u%1").arg(i, 4, 10, QChar(u'0')), i % 2 ? speaker : "spk_2",
                                              QStringLiteral("Line number %1 of the meeting").arg(i), i * 1000,
                                              i * 1000 + 800, QStringLiteral("meeting"), false));
    }
    void settle() {
        view.refresh();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    TempDefaults defaults;
    HUDPrefs prefs;
    ManualClock clock;
    HUDTranscriptView::Facts facts = [] {
        HUDTranscriptView::Facts f;
        f.isLive = true;
        return f;
    }();
    HUDTranscriptView::Actions actions;
    HUDTranscriptView view;
};

TEST(TranscriptViewAlone, ScrollingUpStopsFollowingAndCountsLinesBeyondTheWindow) {
    AloneRig r;
    r.lines(0, 390);
    r.settle();
    QScrollBar* bar = r.view.scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(r.view.following());
    EXPECT_FALSE(r.view.jumpButton()->isVisibleTo(&r.view));

    r.view.scrollTo(bar->maximum() - 400);
    EXPECT_FALSE(r.view.following());
    EXPECT_EQ(r.view.jumpText(), "Jump to latest");
    EXPECT_TRUE(r.view.jumpButton()->isVisibleTo(&r.view));

    // 50 more: the window holds 400, yet all 50 are counted; the list stays where the user is.
    const int before = bar->value();
    r.lines(390, 50);
    r.settle();
    EXPECT_EQ(r.view.shownLines().size(), 400);
    EXPECT_TRUE(r.view.truncated());
    EXPECT_TRUE(r.view.shownTexts().contains("Earlier lines are in the full transcript in Pemmo."));
    EXPECT_EQ(r.view.jumpText(), "50 new lines");
    EXPECT_EQ(bar->value(), before);

    r.view.jumpButton()->click();
    EXPECT_TRUE(r.view.following());
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    r.lines(440, 1);
    r.settle();
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_TRUE(r.view.following());
}

// The jump button and a line's "Copied" badge fade (the button also slides up from below the
// list); each must end fully shown or gone, and under Reduce Motion get there at once.
TEST(TranscriptViewAlone, JumpButtonAndCopiedBadgeSettleWithAndWithoutReduceMotion) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "animated");
        ViewEnvironment environment;
        environment.setReduceMotion(reduceMotion);
        AloneRig r;
        ViewEnvironment::setFor(&r.view, &environment);
        r.lines(0, 60);
        r.settle();
        QScrollBar* bar = r.view.scrollArea()->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
        PemmoButton* jump = r.view.jumpButton();
        QWidget* list = r.view.scrollArea()->parentWidget();

        r.view.scrollTo(bar->maximum() - 400);
        ASSERT_FALSE(r.view.following());
        EXPECT_TRUE(jump->isVisibleTo(&r.view));
        if (reduceMotion) {
            EXPECT_EQ(r.view.jumpShown(), 1.0);
        } else {
            EXPECT_LT(r.view.jumpShown(), 1.0);
        }
        ASSERT_TRUE(waitUntil([&] { return r.view.jumpShown() == 1.0; }));
        // At rest it sits at the list's bottom centre, 3 pt above the edge (the button keeps room
        // below its capsule for the capsule's shadow, which stands 14 pt above the edge).
        const QRect rest(jump->mapTo(list, QPoint(0, 0)), jump->size());
        EXPECT_EQ(rest.bottom() + 1 + 3, list->height());
        EXPECT_NEAR(rest.center().x(), list->width() / 2, 1);

        jump->click();
        if (reduceMotion) {
            EXPECT_FALSE(jump->isVisibleTo(&r.view));
        } else {
            EXPECT_TRUE(jump->isVisibleTo(&r.view)); // fading out
        }
        ASSERT_TRUE(waitUntil([&] { return !jump->isVisibleTo(&r.view); }));
        EXPECT_EQ(r.view.jumpShown(), 0.0);

        r.view.copyLine("u0059", false);
        TranscriptRow* row = r.view.row("u0059");
        EXPECT_TRUE(row->badgeOnScreen());
        if (reduceMotion) {
            EXPECT_EQ(row->badgeOpacity(), 1.0);
        }
        ASSERT_TRUE(waitUntil([&] { return row->badgeOpacity() == 1.0; }));
        r.clock.advance(1200ms);
        ASSERT_TRUE(waitUntil([&] { return !r.view.copiedId(); }));
        if (reduceMotion) {
            EXPECT_FALSE(row->badgeOnScreen());
        }
        ASSERT_TRUE(waitUntil([&] { return !row->badgeOnScreen(); }));
        EXPECT_EQ(row->badgeOpacity(), 0.0);
        ViewEnvironment::setFor(&r.view, nullptr);
    }
}

TEST(TranscriptViewAlone, ChipsFilterAndARevealOfAHiddenLineClearsTheFilterAndRingsIt) {
    AloneRig r;
    r.lines(0, 6);
    r.settle();
    ASSERT_EQ(r.view.chips().size(), 2);
    r.view.toggleSpeaker("spk:spk_1");
    EXPECT_EQ(r.view.shownLines().size(), 3);
    EXPECT_TRUE(r.view.shownTexts().contains("Everyone"));
    r.view.toggleSpeaker("spk:spk_1");
    EXPECT_EQ(r.view.shownLines().size(), 6);
    EXPECT_FALSE(r.view.shownTexts().contains("Everyone"));

    // A filter that matches nothing shows the filtered-out state, the copy button staying.
    r.view.toggleSpeaker("spk:gone");
    EXPECT_TRUE(r.view.shownLines().isEmpty());
    EXPECT_TRUE(r.view.shownTexts().contains("No lines from the selected speakers yet."));
    EXPECT_TRUE(r.view.copyButton()->isVisibleTo(&r.view));
    r.view.showEveryone();
    r.view.toggleSpeaker("spk:spk_1");

    // A reveal of a line the filter hides clears the filter and rings the line for 2.5 s; a
    // line that passes keeps the filter.
    r.facts.revealLineId = "u0001";
    r.facts.revealToken = QUuid::createUuid();
    r.settle();
    EXPECT_EQ(r.view.speakerFilter().size(), 1);
    EXPECT_EQ(r.view.highlightedId(), "u0001");
    r.facts.revealLineId = "u0002";
    r.facts.revealToken = QUuid::createUuid();
    r.settle();
    EXPECT_TRUE(r.view.speakerFilter().isEmpty());
    EXPECT_EQ(r.view.highlightedId(), "u0002");
    EXPECT_TRUE(r.view.row("u0002")->look().highlighted);
    r.clock.advance(2499ms);
    EXPECT_EQ(r.view.highlightedId(), "u0002");
    r.clock.advance(2ms);
    ASSERT_TRUE(waitUntil([&] { return !r.view.highlightedId(); }));
    EXPECT_FALSE(r.view.row("u0002")->look().highlighted);
}

TEST(TranscriptViewAlone, CopiesOnlyFinalLinesAndMarksTheCopy) {
    AloneRig r;
    QGuiApplication::clipboard()->setText("kept");
    r.facts.partials.insert("meeting", Utterance("p1", "spk_1", "Still talking", 500, 900, "meeting", true));
    r.settle();
    EXPECT_TRUE(r.view.copyButton()->isVisibleTo(&r.view));
    r.view.copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(r.view.copiedAll());

    // Paused: the unfinished line goes and the empty state says how to continue.
    r.facts.isPaused = true;
    r.settle();
    EXPECT_EQ(r.view.title(), "Capture paused");
    EXPECT_TRUE(r.view.builtLines().isEmpty());
    EXPECT_TRUE(r.view.shownTexts().contains("Resume capture to continue the transcript."));
    r.facts.isPaused = false;
    r.facts.partials.clear();

    r.lines(0, 2);
    r.settle();
    r.view.copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[0:00] Speaker 3: Line number 0 of the meeting\n"
                                                    "[0:01] Speaker 2: Line number 1 of the meeting");
    EXPECT_TRUE(r.view.copiedAll());
    EXPECT_TRUE(r.view.shownTexts().contains("Copied"));
    r.clock.advance(1500ms);
    ASSERT_TRUE(waitUntil([&] { return !r.view.copiedAll(); }));

    // Copying line A then B: A's clearing leaves B's mark alone.
    r.view.copyLine("u0000", false);
    r.clock.advance(600ms);
    r.view.copyLine("u0001", true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Speaker 2: Line number 1 of the meeting");
    r.clock.advance(700ms);
    EXPECT_EQ(r.view.copiedId(), "u0001");
    EXPECT_TRUE(r.view.row("u0001")->showsCopiedBadge());
    r.clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return !r.view.copiedId(); }));

    // Without the handlers the line menu offers only copies.
    EXPECT_EQ(tvItems(r.view.lineMenu("u0000")), (QStringList{"Copy line", "Copy with speaker", "-", "Copy transcript"}));
    EXPECT_FALSE(r.view.row("u0001")->speakerButton());
    qint64 opened = -1;
    r.actions.openAt = [&](qint64 s) { opened = s; };
    r.settle();
    ASSERT_TRUE(r.view.row("u0001")->timeButton());
    r.view.row("u0001")->timeButton()->click();
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace pemmo::test
