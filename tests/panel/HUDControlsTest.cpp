// The open panel's status views and controls: their rules as tables, the views on their own
// offscreen, and the controls row, options menu and opacity popover in the root view the
// controller hosts, against a real coordinator on the development service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "foundation/L10n.h"
#include "insights/CompanionRecords.h"
#include "meetings/views/VideoCaptureStatusRow.h"
#include "panel/HUDBanners.h"
#include "panel/HUDCaptureDetails.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDInboxSection.h"
#include "panel/HUDMeetingStrip.h"
#include "panel/HUDNotetakerForm.h"
#include "panel/HUDOpacityPopover.h"
#include "panel/HUDOptionsMenu.h"
#include "panel/HUDRows.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDView.h"
#include "support/ManualClock.h"
#include "ui/AccentButton.h"
#include "ui/ArmedButton.h"
#include "ui/LevelMeter.h"
#include "ui/ReadingPreferences.h"
#include "ui/HUDSectionLabel.h"
#include "ui/ComposerField.h"
#include "ui/LiteralText.h"
#include "ui/IconButton.h"
#include "ui/PanelLayout.h"
#include "ui/PanelResizeHandle.h"
#include "ui/SwitchToggle.h"

namespace pemmo::test {
namespace {

using Kind = RecordingCoordinator::Phase::Kind;
using Page = HUDViewModel::ReviewPage;
using Slot = HUDView::ActionSlot;

// ---- Rules.

TEST(HUDControlRules, ReviewLinkTitleByDebriefPageAndSentFollowup) {
    DebriefPreview sent;
    sent.followup = ReviewFollowup{};
    sent.followup->status = QStringLiteral("sent");
    DebriefPreview capitalised = sent;
    capitalised.followup->status = QStringLiteral("Sent");
    DebriefPreview none;
    struct Case {
        bool available;
        std::optional<Page> page;
        std::optional<DebriefPreview> debrief;
        const char* title;
    };
    for (const Case& c : {Case{false, Page::followup, sent, "Open meeting"}, Case{false, std::nullopt, {}, "Open meeting"},
                          Case{true, Page::notes, {}, "Edit meeting notes"},
                          Case{true, Page::nextSteps, {}, "Manage next steps"},
                          Case{true, Page::followup, sent, "View sent email"},
                          Case{true, Page::followup, capitalised, "Edit & send email"},
                          Case{true, Page::followup, none, "Edit & send email"},
                          Case{true, Page::followup, std::nullopt, "Edit & send email"},
                          Case{true, Page::conversation, sent, "Open full analysis"},
                          Case{true, std::nullopt, sent, "Open full review"}}) {
        EXPECT_EQ(HUDView::reviewLinkTitle(c.available, c.page, c.debrief), QString::fromUtf8(c.title)) << c.title;
    }
}

TEST(HUDControlRules, SizeOpacityAndTheActionSlotByPhase) {
    EXPECT_FALSE(HUDView::sizeToggleLarger(QSizeF(440, 340)));
    EXPECT_FALSE(HUDView::sizeToggleLarger(QSizeF(441, 341)));
    EXPECT_TRUE(HUDView::sizeToggleLarger(QSizeF(442, 300)));
    EXPECT_TRUE(HUDView::sizeToggleLarger(QSizeF(300, 342)));

    EXPECT_EQ(HUDView::opacityPercent(0.2), 20);
    EXPECT_EQ(HUDView::opacityPercent(0.555), 56);
    EXPECT_EQ(HUDView::opacityPercent(1.0), 100);

    const std::pair<Kind, Slot> slots[] = {{Kind::idle, Slot::none},          {Kind::waiting, Slot::cancelNotetaker},
                                           {Kind::preparing, Slot::endAndReview}, {Kind::connecting, Slot::endAndReview},
                                           {Kind::live, Slot::endAndReview},   {Kind::stopping, Slot::none},
                                           {Kind::finalizing, Slot::none},     {Kind::done, Slot::done},
                                           {Kind::failed, Slot::none}};
    for (const auto& [phase, slot] : slots) EXPECT_EQ(HUDView::actionSlot(phase), slot) << int(phase);
}

TEST(HUDControlRules, ShortcutLinesNameThisProgramsKeys) {
    EXPECT_EQ(HUDView::shortcutLines(QStringLiteral("Ctrl+Alt+V")),
              (QStringList{QStringLiteral("Ctrl+Shift+P  Pause or resume capture"),
                           QStringLiteral("Ctrl+Shift+B  Bookmark this moment"),
                           QStringLiteral("Ctrl+Alt+P · Ctrl+Alt+B  The same from any app"),
                           QStringLiteral("Esc  Collapse the panel"), QStringLiteral("Ctrl+Alt+V  Open the Oru bar")}));
}

TEST(HUDControlRules, NotetakerStageSeenInTheCallAndTheDetailWarning) {
    EXPECT_EQ(HUDView::stageLine(std::nullopt, MeetingLink::Platform::zoom), QStringLiteral("Sending Pemmo Notetaker…"));
    NotetakerBot bot;
    bot.id = QStringLiteral("b");
    EXPECT_EQ(HUDView::stageLine(bot, MeetingLink::Platform::teams), QStringLiteral("Heading into Microsoft Teams"));
    EXPECT_EQ(HUDView::stageLine(bot, std::nullopt), QStringLiteral("Heading into the meeting"));

    EXPECT_EQ(HUDView::seenInCall(bot), std::nullopt);
    bot.participants = {{QStringLiteral("Ana"), std::nullopt, true}, {QStringLiteral("Bo"), std::nullopt, false},
                        {QStringLiteral("Cy"), std::nullopt, false}};
    EXPECT_EQ(HUDView::seenInCall(bot), QStringLiteral("Seen in the call: Bo, Cy"));
    for (auto& participant : bot.participants) participant.left = true;
    EXPECT_EQ(HUDView::seenInCall(bot), std::nullopt);

    struct Case {
        bool waitingLong;
        const char* status;
        bool warns;
    };
    for (const Case& c : {Case{false, "recording_permission_denied", true}, Case{false, "Recording_Permission_Denied", false},
                          Case{false, "in_waiting_room", false}, Case{true, "in_waiting_room", true},
                          Case{true, "joining_call", true}}) {
        bot.status = QString::fromLatin1(c.status);
        EXPECT_EQ(HUDNotetakerForm::detailWarns(c.waitingLong, bot), c.warns) << c.status << " " << c.waitingLong;
    }
}

TEST(HUDControlRules, StripLabelsCountGoalsAndBookmarksOnlyWhenThere) {
    using Label = HUDMeetingStrip::Label;
    EXPECT_EQ(HUDMeetingStrip::labels(3, 0, 0),
              (QList<Label>{{QStringLiteral("flag"), QStringLiteral("0 of 3 goals addressed")}}));
    EXPECT_EQ(HUDMeetingStrip::labels(0, 0, 4), (QList<Label>{{QStringLiteral("bookmark"), QStringLiteral("4 bookmarks")}}));
    EXPECT_EQ(HUDMeetingStrip::labels(2, 1, 1),
              (QList<Label>{{QStringLiteral("flag"), QStringLiteral("1 of 2 goals addressed")},
                            {QStringLiteral("bookmark"), QStringLiteral("1 bookmark")}}));
    // Progress alone shows the strip (the form decides) with nothing in it.
    EXPECT_TRUE(HUDMeetingStrip::labels(0, 0, 0).isEmpty());
}

TEST(HUDControlRules, CaptureWarningsOnceAndTheScreenContextSwitch) {
    const QString silent = QStringLiteral("Your microphone seems silent.");
    EXPECT_FALSE(HUDCaptureDetails::showsTranscriptWarning(silent, silent));
    EXPECT_TRUE(HUDCaptureDetails::showsTranscriptWarning(QStringLiteral("Transcript paused"), silent));
    EXPECT_TRUE(HUDCaptureDetails::showsTranscriptWarning(silent, std::nullopt));
    EXPECT_FALSE(HUDCaptureDetails::showsTranscriptWarning(std::nullopt, silent));

    RecordingReadiness readiness;
    EXPECT_TRUE(HUDCaptureDetails::screenContextChangeable(std::nullopt));
    EXPECT_TRUE(HUDCaptureDetails::screenContextChangeable(readiness));
    readiness.screenContextAvailable = true;
    EXPECT_TRUE(HUDCaptureDetails::screenContextChangeable(readiness));
    readiness.screenContextAvailable = false;
    EXPECT_FALSE(HUDCaptureDetails::screenContextChangeable(readiness));
}

TEST(HUDControlRules, InboxMarksByContentAndImportance) {
    using Content = HUDInbox::Content::Kind;
    const std::pair<Content, const char*> kinds[] = {{Content::whisper, "bubble.left"},
                                                     {Content::battleCard, "shield.lefthalf.filled"},
                                                     {Content::nudge, "signal"},
                                                     {Content::flare, "flag"},
                                                     {Content::notice, "megaphone"}};
    for (const auto& [kind, symbol] : kinds) {
        for (bool important : {false, true}) {
            const auto mark = HUDInboxSection::mark(kind, important);
            EXPECT_EQ(mark.symbol, QString::fromLatin1(symbol));
            EXPECT_EQ(mark.warning, important);
        }
    }
}

TEST(VideoCaptureStatusRowRules, SavingShareBarAndRing) {
    using State = VideoRecorder::State;
    EXPECT_EQ(VideoCaptureStatusRow::percent(State::saving(0)), std::nullopt);
    EXPECT_EQ(VideoCaptureStatusRow::percent(State::saving(0.004)), 0);
    EXPECT_EQ(VideoCaptureStatusRow::percent(State::saving(0.25)), 25);
    EXPECT_EQ(VideoCaptureStatusRow::percent(State::saving(1)), 100);
    EXPECT_EQ(VideoCaptureStatusRow::percent(State::Kind::saved), std::nullopt);
    EXPECT_DOUBLE_EQ(VideoCaptureStatusRow::barValue(State::saving(1.7)), 1.0);
    EXPECT_DOUBLE_EQ(VideoCaptureStatusRow::barValue(State::saving(-0.2)), 0.0);
    EXPECT_EQ(VideoCaptureStatusRow::look(State::Kind::off), std::nullopt);
    const auto saved = VideoCaptureStatusRow::look(State::Kind::saved);
    const auto uploaded = VideoCaptureStatusRow::look(State::Kind::uploaded);
    EXPECT_EQ(saved->title, uploaded->title);
    EXPECT_EQ(saved->symbol, uploaded->symbol);
    EXPECT_NE(saved->sentence, uploaded->sentence);
    // A video waiting on Wayland waits for a share, which does not come back by itself.
    {
        const QByteArray savedDisplay = qgetenv("WAYLAND_DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        const auto x11 = VideoCaptureStatusRow::look(State::Kind::searching);
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        const auto wayland = VideoCaptureStatusRow::look(State::Kind::searching);
        if (savedDisplay.isNull()) qunsetenv("WAYLAND_DISPLAY");
        else qputenv("WAYLAND_DISPLAY", savedDisplay);
        EXPECT_EQ(x11->sentence, QStringLiteral("No meeting window on screen. Video continues when it is back."));
        EXPECT_EQ(wayland->title, x11->title);
        EXPECT_TRUE(wayland->sentence.startsWith(QStringLiteral("Video shows the window or screen you share"))) << wayland->sentence.toStdString();
    }
    // Under Reduce Motion the ring stands still at 55 %.
    for (double t : {0.0, 0.4, 1.1}) {
        EXPECT_DOUBLE_EQ(VideoCaptureStatusRow::ringAt(t, true).opacity, 0.55);
        EXPECT_DOUBLE_EQ(VideoCaptureStatusRow::ringAt(t, true).scale, 1.0);
    }
    EXPECT_GT(VideoCaptureStatusRow::ringAt(0.8, false).scale, 1.0);

    VideoCaptureStatusRow row(State::saving(0));
    EXPECT_TRUE(row.showsProgress());
    EXPECT_EQ(row.percentText(), QString());
    row.setState(State::saving(0.25));
    EXPECT_EQ(row.percentText(), QStringLiteral("25%"));
    row.setState(State::Kind::off);
    EXPECT_TRUE(row.isHidden());
}

// ---- The views on their own.

TEST(HUDControlViews, TheConnectionBannerAddsReconnectOnlyOnceRetryingGaveUp) {
    HUDControllerRig rig;
    int reconnects = 0;
    HUDBanners banners(rig.prefs, [&] { reconnects += 1; }, [] {});
    const QString text = QStringLiteral("Live connection lost");
    banners.setState({text, false, false, std::nullopt});
    // A text without a failed session shows nothing.
    EXPECT_FALSE(banners.connectionRow()->isVisibleTo(&banners));
    EXPECT_FALSE(banners.captureRow()->isVisibleTo(&banners));
    banners.setState({text, true, false, std::nullopt});
    EXPECT_TRUE(banners.connectionRow()->isVisibleTo(&banners));
    EXPECT_EQ(banners.connectionLine()->text(), text);
    EXPECT_FALSE(banners.reconnectButton()->isVisibleTo(&banners));
    banners.setState({text, true, true, QStringLiteral("Meeting audio stopped")});
    EXPECT_TRUE(banners.reconnectButton()->isVisibleTo(&banners));
    EXPECT_TRUE(banners.captureRow()->isVisibleTo(&banners));
    banners.reconnectButton()->click();
    EXPECT_EQ(reconnects, 1);
}

TEST(HUDControlViews, EndAndReviewArmsStopsOnASecondClickAndDisarmsAfterThreeSeconds) {
    ManualClock clock;
    int stops = 0;
    HUDHeaderControls::Actions actions;
    actions.stop = [&] { stops += 1; };
    HUDHeaderControls controls(std::move(actions), &clock);
    controls.setState({Kind::live, CaptureMethod::mac, false, {}});
    controls.show();
    ArmedButton* end = controls.endButton();
    ASSERT_TRUE(end->isVisible());
    EXPECT_FALSE(controls.cancelNotetakerButton()->isVisible());
    EXPECT_TRUE(controls.openPemmoButton()->isVisible());
    end->click();
    EXPECT_EQ(end->currentTitle(), QStringLiteral("End now?"));
    clock.advance(std::chrono::milliseconds(2900));
    end->click();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(end->isArmed());

    end->click();
    clock.advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(HUDControllerRig::settle([&] { return !end->isArmed(); }));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(end->currentTitle(), QStringLiteral("End & review"));

    // The notetaker on its way: "Cancel notetaker" and "Open Pemmo", never "End & review".
    controls.setState({Kind::waiting, CaptureMethod::notetaker, false, {}});
    EXPECT_TRUE(controls.cancelNotetakerButton()->isVisible());
    EXPECT_FALSE(end->isVisible());
    controls.cancelNotetakerButton()->click();
    EXPECT_EQ(stops, 2);
    // Stopping: no action, "Open Pemmo" still.
    controls.setState({Kind::stopping, CaptureMethod::mac, false, {}});
    EXPECT_FALSE(controls.cancelNotetakerButton()->isVisible());
    EXPECT_FALSE(controls.doneButton()->isVisible());
    EXPECT_TRUE(controls.openPemmoButton()->isVisible());
}

TEST(HUDControlViews, CaptureDetailsShowWarningsOnceAndFollowTheReadiness) {
    HUDControllerRig rig;
    CaptureEngine& engine = rig.lives.coordinator().capture();
    bool screen = false;
    HUDCaptureDetails::Actions actions;
    actions.setScreenContext = [&](bool on) { screen = on; };
    HUDCaptureDetails details(engine, rig.prefs, std::move(actions));
    HUDCaptureDetails::Facts facts;
    facts.micSilent = QStringLiteral("Silent");
    facts.transcriptStatus = facts.micSilent;
    facts.screenContextChangeable = false;
    details.setFacts(facts);
    EXPECT_EQ(details.micLine()->text(), QStringLiteral("Silent"));
    EXPECT_FALSE(details.transcriptLine()->isVisibleTo(&details));
    EXPECT_FALSE(details.screenContextSwitch()->isEnabled());
    EXPECT_FALSE(details.thumbnail()->isVisibleTo(&details));
    EXPECT_FALSE(details.lastSharedLine()->isVisibleTo(&details));

    facts.transcriptStatus = QStringLiteral("Transcript paused");
    facts.screenContextChangeable = true;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::gray);
    facts.thumbnail = image; // without an upload date: the picture alone
    details.setFacts(facts);
    EXPECT_TRUE(details.transcriptLine()->isVisibleTo(&details));
    EXPECT_TRUE(details.thumbnail()->isVisibleTo(&details));
    EXPECT_FALSE(details.lastSharedLine()->isVisibleTo(&details));
    details.screenContextSwitch()->click();
    EXPECT_TRUE(screen);

    // A recording without a local copy says so until the spool works again.
    const auto localCopyLine = [&] { return details.findChild<QLabel*>(QStringLiteral("hudLocalCopyWarning")); };
    ASSERT_NE(localCopyLine(), nullptr);
    EXPECT_FALSE(localCopyLine()->isVisibleTo(&details));
    facts.localCopyProblem = QStringLiteral("The local copy of this recording could not be saved (disk full).");
    details.setFacts(facts);
    EXPECT_TRUE(localCopyLine()->isVisibleTo(&details));
    EXPECT_EQ(localCopyLine()->text(), *facts.localCopyProblem);
    facts.localCopyProblem.reset();
    details.setFacts(facts);
    EXPECT_FALSE(localCopyLine()->isVisibleTo(&details));

    // Meeting video switched on with no screen shared: the line says why the video is missing.
    const auto videoOff = [&] { return details.findChild<QLabel*>(QStringLiteral("hudVideoOffLine")); };
    ASSERT_NE(videoOff(), nullptr);
    EXPECT_FALSE(videoOff()->isVisibleTo(&details));
    facts.videoOff = QStringLiteral("Meeting video is off: the desktop did not share the screen.");
    details.setFacts(facts);
    EXPECT_TRUE(videoOff()->isVisibleTo(&details));
    EXPECT_EQ(videoOff()->text(), *facts.videoOff);
    facts.videoOff.reset();
    details.setFacts(facts);

    // Levels alone move the meters and leave the rest as it was.
    HUDCaptureDetails::Facts levels = facts;
    levels.micLevel = 0.9f;
    EXPECT_TRUE(levels.sameBesideLevels(facts));
    details.setFacts(levels);
    EXPECT_FLOAT_EQ(details.micMeter()->level(), 0.9f);
}

// ---- In the hosted root view.

struct ControlsRig {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    HUDView& view() { return *c.view(); }
    RecordingCoordinator& recorder() { return rig.lives.coordinator(); }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void openMeeting(Kind phase) {
        recorder().setPhase(phase == Kind::done ? RecordingCoordinator::Phase::done(summary())
                                                : RecordingCoordinator::Phase::of(phase));
        rig.publish(HUDControllerRig::activity("meeting", "e1"));
        ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
        c.setExpanded(true);
        settle();
        ASSERT_EQ(view().currentForm(), HUDView::Form::meeting);
        ASSERT_NE(view().headerControls(), nullptr);
    }
    static RecordingSummary summary() {
        RecordingSummary s;
        s.id = QStringLiteral("summary-1");
        s.eventId = QStringLiteral("e1");
        s.title = QStringLiteral("Acme pilot review");
        return s;
    }
};

TEST(HUDControlsHosted, DoneClosesTheMeetingAndTheSizeToggleFlips) {
    ControlsRig r;
    r.openMeeting(Kind::done);
    HUDHeaderControls& controls = *r.view().headerControls();
    EXPECT_TRUE(controls.reviewLink()->isVisibleTo(&controls));

    EXPECT_EQ(controls.sizeToggleHelp(), QStringLiteral("Make the panel larger"));
    controls.sizeToggle()->click();
    r.settle();
    EXPECT_EQ(r.rig.layout.hud(), QSizeF(680, 560));
    EXPECT_EQ(r.view().headerControls()->sizeToggleHelp(), QStringLiteral("Restore panel size"));
    r.view().headerControls()->sizeToggle()->click();
    r.settle();
    EXPECT_EQ(r.rig.layout.hud(), QSizeF(440, 340));

    ASSERT_TRUE(r.view().headerControls()->doneButton()->isVisibleTo(&r.view()));
    r.view().headerControls()->doneButton()->click();
    ASSERT_TRUE(r.rig.settle([&] { return r.recorder().phase().kind() == Kind::idle; }));
    EXPECT_FALSE(r.c.expanded());
}

TEST(HUDControlsHosted, TheGripResizesFromTheDragsStartAndEndsTheResize) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    r.c.viewModel().setSection(HUDViewModel::Section::details);
    r.settle();
    PanelResizeHandle* grip = r.view().headerControls()->grip();
    const QSizeF before(r.c.panelWidth(), r.c.readingHeight());
    const QPointF start(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, start, grip->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    const QPointF to = start + QPointF(30, 20);
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    EXPECT_EQ(r.rig.layout.hud(), QSizeF(before.width() + 30, std::min(before.height() + 20, r.c.trayLimit())));
    QMouseEvent release(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
    r.settle();
    // A new drag measures from the size the first one left.
    r.c.resizeBy(0, 0);
    EXPECT_EQ(r.rig.layout.hud().width(), r.c.panelWidth());
}

TEST(HUDControlsHosted, MenuAndBannerOpenTheCaptureDetailsAndHidePrivateDetailsCollapses) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    HUDViewModel& model = r.c.viewModel();
    std::unique_ptr<HUDOptionsMenu> menu(r.view().makeOptionsMenu());
    ASSERT_NE(menu->find(QStringLiteral("Capture details")), nullptr);
    menu->find(QStringLiteral("Capture details"))->trigger();
    r.settle();
    EXPECT_EQ(model.section(), HUDViewModel::Section::details);
    EXPECT_EQ(r.view().sectionContent()->page(), HUDSectionContent::Page::captureDetails);

    // From a collapsed panel "Review capture" opens it on the details.
    model.setSection(HUDViewModel::Section::now);
    r.view().banners()->reviewCaptureButton()->click();
    r.settle();
    EXPECT_EQ(model.section(), HUDViewModel::Section::details);
    EXPECT_TRUE(r.c.expanded());

    auto* details = qobject_cast<HUDCaptureDetails*>(
        r.view().sectionContent()->pageWidget(HUDSectionContent::Page::captureDetails));
    ASSERT_NE(details, nullptr);
    details->privateSwitch()->click();
    r.settle();
    EXPECT_TRUE(r.rig.prefs.privateMode());
    EXPECT_FALSE(r.view().isOpen());
    // The menu's toggle is the same preference.
    r.rig.prefs.setPrivateMode(false);
    std::unique_ptr<HUDOptionsMenu> again(r.view().makeOptionsMenu());
    EXPECT_FALSE(again->find(QStringLiteral("Hide private details"))->isChecked());
    EXPECT_EQ(again->shortcutTexts().size(), 5);
}

TEST(HUDControlsHosted, TheOptionsMenuReadsInTheInterfaceLanguage) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    const QString before = L10n::language();
    L10n::setLanguage(QStringLiteral("de"));
    std::unique_ptr<HUDOptionsMenu> menu(r.view().makeOptionsMenu());
    L10n::setLanguage(before);
    // The opacity and capture-details items once skipped the tables and stayed English.
    EXPECT_NE(menu->find(QStringLiteral("Deckkraft anpassen")), nullptr);
    EXPECT_NE(menu->find(QStringLiteral("Details zur Aufzeichnung")), nullptr);
    EXPECT_EQ(menu->find(QStringLiteral("Adjust opacity")), nullptr);
    EXPECT_EQ(menu->find(QStringLiteral("Capture details")), nullptr);
}

TEST(HUDControlsHosted, EscClosesTheOpacityPopoverAndHidePanelHidesForTheMeeting) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    HUDView& view = r.view();
    std::unique_ptr<HUDOptionsMenu> menu(view.makeOptionsMenu());
    menu->find(QStringLiteral("Adjust opacity"))->trigger();
    ASSERT_TRUE(r.rig.settle([&] { return view.opacityPopover() && view.opacityPopover()->isVisible(); }));
    EXPECT_TRUE(view.showingOpacity());
    HUDOpacityPopover& popover = *view.opacityPopover();
    popover.slider()->setValue(35);
    EXPECT_DOUBLE_EQ(r.rig.prefs.opacity(), 0.35);
    EXPECT_EQ(popover.percentText(), QStringLiteral("35%"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&popover, &escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(view.showingOpacity());
    EXPECT_TRUE(r.c.expanded()); // Esc in the popover leaves the panel open

    menu->find(QStringLiteral("Hide panel"))->trigger();
    r.settle();
    EXPECT_TRUE(r.c.hiddenForMeeting());
}

TEST(HUDControlsHosted, PressesInTheOptionsMenuAndTheOpacityPopoverKeepThePanelOpen) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    HUDView& view = r.view();
    // The person works in the open panel (the application stays active when a popup closes).
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    // The options button opens the menu; a press on "Adjust opacity" opens the popover and the
    // panel stays open.
    QWidget* button = view.headerControls()->optionsButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(r.rig.settle([] { return qobject_cast<HUDOptionsMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<HUDOptionsMenu*>(QApplication::activePopupWidget());
    QAction* adjust = menu->find(QStringLiteral("Adjust opacity"));
    bool chosen = false;
    QObject::connect(adjust, &QAction::triggered, [&] { chosen = true; });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(adjust).center());
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(r.rig.settle([&] { return view.opacityPopover() != nullptr; }));
    EXPECT_TRUE(r.c.expanded());
    // The offscreen platform makes the application inactive when the menu's window goes, which
    // closes every popup; a desktop gives the keyboard back to the panel. Back in the panel:
    view.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    if (!view.opacityPopover()->isVisible()) view.setShowingOpacity(true);
    ASSERT_TRUE(r.rig.settle([&] { return view.opacityPopover()->isVisible(); }));

    // The slider follows a drag from its left end to its right end, the panel still open.
    QSlider* slider = view.opacityPopover()->slider();
    QStyleOptionSlider handle;
    handle.initFrom(slider);
    handle.orientation = slider->orientation();
    handle.minimum = slider->minimum();
    handle.maximum = slider->maximum();
    handle.sliderPosition = handle.sliderValue = slider->value();
    const QPoint grip =
        slider->style()->subControlRect(QStyle::CC_Slider, &handle, QStyle::SC_SliderHandle, slider).center();
    const int y = grip.y();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
    QTest::mouseMove(slider, QPoint(slider->width() - 2, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, y));
    r.settle();
    EXPECT_TRUE(r.c.expanded());
    EXPECT_TRUE(view.opacityPopover()->isVisible());
    EXPECT_DOUBLE_EQ(r.rig.prefs.opacity(), HUDPrefs::kMaxOpacity);

    // A submenu's item too: the panel's placement changes, the panel stays open.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(r.rig.settle([] { return qobject_cast<HUDOptionsMenu*>(QApplication::activePopupWidget()); }));
    menu = qobject_cast<HUDOptionsMenu*>(QApplication::activePopupWidget());
    QAction* placement = menu->find(QStringLiteral("Panel placement"));
    ASSERT_NE(placement, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(placement).center());
    ASSERT_TRUE(r.rig.settle([&] { return placement->menu()->isVisible(); }));
    QMenu* picker = placement->menu();
    QAction* other = nullptr;
    for (QAction* a : picker->actions())
        if (a->isCheckable() && !a->isChecked()) other = a;
    ASSERT_NE(other, nullptr);
    const QString choice = shownMnemonicText(other->text());
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->actionGeometry(other).center());
    r.settle();
    EXPECT_EQ(HUDPrefs::label(r.rig.prefs.placement()), choice);
    EXPECT_TRUE(r.c.expanded());
}

// At the large text size the People tab, built for the first time, sizes its section titles by
// the panel's scale (none cut), and its "Add attendee" field and the capture details' microphone
// picker follow the text size.
TEST(HUDControlsHosted, ThePeopleTabAndTheCaptureDetailsFollowTheTextSize) {
    ControlsRig r;
    r.rig.prefs.setSize(HUDPrefs::Size::large);
    r.openMeeting(Kind::live);
    HUDViewModel& model = r.c.viewModel();
    model.setSection(HUDViewModel::Section::people);
    r.settle();
    QWidget* people = r.view().sectionContent()->pageWidget(HUDSectionContent::Page::people);
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(r.rig.settle([&] { return !people->findChildren<HUDSectionLabel*>().isEmpty(); }));
    r.settle();
    for (HUDSectionLabel* label : people->findChildren<HUDSectionLabel*>()) {
        if (!label->isVisibleTo(people)) continue;
        EXPECT_DOUBLE_EQ(hudTextScale(label), HUDView::textScale(HUDPrefs::Size::large));
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->accessibleName().toStdString();
    }
    auto* add = people->findChild<ComposerField*>();
    ASSERT_NE(add, nullptr);
    const QFont large = readingFont(add, HUDView::textSize(13, 11, HUDPrefs::Size::large), FontWeight::Regular);
    ASSERT_NE(add->findChild<QPlainTextEdit*>(), nullptr);
    EXPECT_EQ(add->findChild<QPlainTextEdit*>()->font().pixelSize(), large.pixelSize());
    EXPECT_EQ(add->findChild<QPlainTextEdit*>()->font().pointSizeF(), large.pointSizeF());

    model.setSection(HUDViewModel::Section::details);
    r.settle();
    auto* details = qobject_cast<HUDCaptureDetails*>(r.view().sectionContent()->pageWidget(HUDSectionContent::Page::captureDetails));
    ASSERT_NE(details, nullptr);
    auto* picker = details->findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    const QFont line = readingFont(picker, HUDView::textSize(13, 11, HUDPrefs::Size::large), FontWeight::Regular);
    EXPECT_EQ(picker->font().pixelSize(), line.pixelSize());
    EXPECT_EQ(picker->font().pointSizeF(), line.pointSizeF());
}

// The kit's buttons take no mnemonic: "End & review" shows its "&", and neither Alt+Space nor
// Alt+<a letter of a button's text> presses a button of the open panel.
TEST(HUDControlsHosted, AltKeysPressNoButtonOfThePanel) {
    ControlsRig r;
    r.openMeeting(Kind::live);
    QWidget* window = r.view().window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ArmedButton* end = r.view().headerControls()->endButton();
    ASSERT_TRUE(end->isVisibleTo(window));
    EXPECT_EQ(end->text(), QStringLiteral("End & review"));
    for (PemmoButton* button : window->findChildren<PemmoButton*>())
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->text().toStdString();
    // A mnemonic presses its button at once (down) and clicks it a moment later.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_R, Qt::Key_E}) {
        QTest::keyClick(window, key, Qt::AltModifier);
        EXPECT_FALSE(end->isDown()) << QKeySequence(key | Qt::AltModifier).toString().toStdString();
    }
    r.settle();
    EXPECT_FALSE(end->isArmed());
    EXPECT_EQ(r.recorder().phase().kind(), Kind::live);
}

} // namespace
} // namespace pemmo::test
