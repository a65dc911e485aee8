// The command bar's controller without a desktop: where the bar sits, what Escape and the keys do
// for each state, what Ctrl+V attaches, how selections are cut, and the showing and closing paths
// (sign-in, the status popover, late work, the delayed close) offscreen.
#include <gtest/gtest.h>
#include <QTest>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>

#include "commandbar/QuickCompanionPanel.h"
#include "commandbar/RecentConversationsList.h"
#include "ui/ComposerField.h"
#include "ui/PemmoConfirm.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickResultList.h"
#include "commandbar/QuickCompanionRig.h"
#include "companionviews/OruDockSurface.h"
#include "platform/UserDefaults.h"

namespace pemmo {
namespace {

using Q = QuickCompanion;

TEST(QuickCompanionFrames, SavedPositionIsUsedOnlyNearTheScreen) {
    const QRectF visible(0, 25, 1440, 875); // below a 25-high top bar
    const qreal w = 680, h = 72;
    const QRectF fallback = Q::restoredFrame(std::nullopt, visible, w, h);
    EXPECT_EQ(fallback.topLeft(), QPointF(380, 25 + 0.28 * 875));
    const QList<std::pair<QString, std::optional<QPointF>>> cases = {
        {QStringLiteral("{200, 300}"), QPointF(200, 300)},
        {QStringLiteral("{-15, 300}"), QPointF(8, 300)},           // within 20, then kept 8 inside
        {QStringLiteral("{-25, 300}"), std::nullopt},              // further than 20 out
        {QStringLiteral("{1390, 300}"), QPointF(752, 300)},        // its point 40 to the right is inside
        {QStringLiteral("{1405, 300}"), std::nullopt},             // the point 40 to the right is off
        {QStringLiteral("{1400.5, 300}"), std::nullopt},
        {QStringLiteral("{1395, 10}"), std::nullopt},
        {QStringLiteral("{1000, 890}"), QPointF(752, 900 - 8 - 72)}, // clamped into the screen
        {QStringLiteral("garbage"), std::nullopt},
        {QStringLiteral("{nan, 3}"), std::nullopt},
    };
    for (const auto& [saved, origin] : cases) {
        const QRectF frame = Q::restoredFrame(saved, visible, w, h);
        EXPECT_EQ(frame.topLeft(), origin.value_or(fallback.topLeft())) << saved.toStdString();
        EXPECT_EQ(frame.size(), QSizeF(w, h));
    }
    EXPECT_EQ(Q::pointFromString(Q::pointToString(QPointF(-1280.5, 40))), QPointF(-1280.5, 40));
}

TEST(QuickCompanionFrames, DockedFloatingAndSizes) {
    const QRectF visible(0, 0, 1440, 900);
    const QRectF housing(630, 0, 180, 0);
    EXPECT_EQ(Q::dockedFrame(housing, visible, 680, 120), QRectF(380, 0, 680, 120));
    // A housing below the visible top (a top bar over it) puts the top at its bottom; a band near
    // the edge keeps the bar on screen.
    EXPECT_EQ(Q::dockedFrame(QRectF(630, 0, 180, 30), visible, 680, 120).top(), 30);
    EXPECT_EQ(Q::dockedFrame(QRectF(0, 0, 180, 0), visible, 680, 120).left(), 0);
    // Floating keeps its corner, 8 inside.
    EXPECT_EQ(Q::floatingFrame(QRectF(1000, 500, 680, 72), visible, 680, 400), QRectF(752, 492, 680, 400));

    const Q::Sizes narrow = Q::sizesFor(QRectF(0, 0, 600, 300), 106, QSizeF(680, 440));
    EXPECT_EQ(narrow.width, 584);                          // never wider than the screen less 16
    EXPECT_EQ(narrow.paneLimit, 300 - 106 - 18);           // 176
    EXPECT_EQ(narrow.readingHeight, 176);
    EXPECT_EQ(Q::sizesFor(QRectF(0, 0, 600, 200), 106, QSizeF(680, 440)).paneLimit, 120); // floor

    EXPECT_EQ(Q::resizedSize(QSizeF(680, 440), QSizeF(900, 900), 1424, 500), QSizeF(1424, 500));
    EXPECT_EQ(Q::resizedSize(QSizeF(680, 440), QSizeF(-100, -40), 1424, 500), QSizeF(580, 400));
}

TEST(QuickCompanionKeys, EscapeStepsBackOneLayerAtATime) {
    using S = Q::EscapeStep;
    Q::EscapeLayers all{true, false, true, true, true, true, true, true};
    const QList<std::pair<S, bool Q::EscapeLayers::*>> order = {
        {S::clearConfirm, &Q::EscapeLayers::confirm},     {S::stopAnswer, &Q::EscapeLayers::chatBusy},
        {S::cancelDictation, &Q::EscapeLayers::dictating}, {S::closeHistory, &Q::EscapeLayers::history},
        {S::closePane, &Q::EscapeLayers::pane},           {S::clearQuestion, &Q::EscapeLayers::question},
    };
    for (const auto& [step, layer] : order) {
        EXPECT_EQ(Q::escapeStep(all), step);
        all.*layer = false;
    }
    EXPECT_EQ(Q::escapeStep(all), S::dismissLast);
    // Signed out or on the Pulse pane, the first press closes.
    EXPECT_EQ(Q::escapeStep({false, false, true, true, true, true, true, true}), S::dismiss);
    EXPECT_EQ(Q::escapeStep({true, true, true, true, true, true, true, true}), S::dismiss);
}

TEST(QuickCompanionKeys, KeyTable) {
    using A = Q::KeyAction;
    Q::KeyState rows;
    rows.rowCount = 3;
    rows.highlighted = 1;
    rows.highlightedKind = PaletteRow::Kind::Destination;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* what;
        Q::KeyState state;
        int key;
        Qt::KeyboardModifiers mods;
        A expected;
    };
    const auto with = [&](auto change) {
        Q::KeyState s = rows;
        change(s);
        return s;
    };
    const QList<Case> cases = {
        {"return runs the row", rows, Qt::Key_Return, {}, A::runRow},
        {"keypad enter runs the row", rows, Qt::Key_Enter, Qt::KeypadModifier, A::runRow},
        {"a verb row fills the line", with([](auto& s) { s.highlightedFills = true; }), Qt::Key_Return, {}, A::fillRow},
        {"ask rows go to the composer", with([](auto& s) { s.highlightedKind = PaletteRow::Kind::Ask; }), Qt::Key_Return, {}, A::pass},
        {"hint rows go to the composer", with([](auto& s) { s.highlightedKind = PaletteRow::Kind::Hint; }), Qt::Key_Return, {}, A::pass},
        {"shift return is a line break", rows, Qt::Key_Return, Qt::ShiftModifier, A::pass},
        {"no highlight", with([](auto& s) { s.highlighted = -1; s.highlightedKind.reset(); }), Qt::Key_Return, {}, A::pass},
        {"down", rows, Qt::Key_Down, {}, A::down},
        {"up", rows, Qt::Key_Up, {}, A::up},
        {"arrows move the caret in several lines", with([](auto& s) { s.multilineQuestion = true; }), Qt::Key_Up, {}, A::pass},
        {"no rows", with([](auto& s) { s.rowCount = 0; }), Qt::Key_Down, {}, A::pass},
        {"attachments keep the rows still", with([](auto& s) { s.attachments = true; }), Qt::Key_Down, {}, A::pass},
        {"dictation keeps the rows still", with([](auto& s) { s.dictationIdle = false; }), Qt::Key_Return, {}, A::pass},
        {"history open", with([](auto& s) { s.history = true; }), Qt::Key_Down, {}, A::pass},
        {"no text focus", with([](auto& s) { s.textFocus = false; }), Qt::Key_Down, {}, A::pass},
        {"ctrl+. stops a running answer", with([](auto& s) { s.chatBusy = true; }), Qt::Key_Period, ctrl, A::stopAnswer},
        {"ctrl+. idle", rows, Qt::Key_Period, ctrl, A::pass},
        {"ctrl+. signed out", with([](auto& s) { s.chatBusy = true; s.signedIn = false; }), Qt::Key_Period, ctrl, A::pass},
        {"ctrl+n", rows, Qt::Key_N, ctrl, A::newConversation},
        {"ctrl+n busy is swallowed", with([](auto& s) { s.chatBusy = true; }), Qt::Key_N, ctrl, A::ignoreBusy},
        {"ctrl+n student", with([](auto& s) { s.student = true; }), Qt::Key_N, ctrl, A::pass},
        {"ctrl+shift+n", rows, Qt::Key_N, ctrl | Qt::ShiftModifier, A::pass},
        {"ctrl+v", rows, Qt::Key_V, ctrl, A::paste},
        {"ctrl+v student", with([](auto& s) { s.student = true; }), Qt::Key_V, ctrl, A::pass},
        {"ctrl+v chat job", with([](auto& s) { s.chatJob = true; }), Qt::Key_V, ctrl, A::pass},
        {"ctrl+v pane", with([](auto& s) { s.pane = true; }), Qt::Key_V, ctrl, A::pass},
        {"pulse pane", with([](auto& s) { s.pulse = true; }), Qt::Key_N, ctrl, A::pass},
        {"dismissing", with([](auto& s) { s.dismissing = true; }), Qt::Key_Return, {}, A::pass},
    };
    for (const Case& c : cases) EXPECT_EQ(Q::keyAction(c.state, c.key, c.mods), c.expected) << c.what;
}

TEST(QuickCompanionKeys, PasteTakesFilesAndImagesButLeavesText) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    files.setText(QStringLiteral("/tmp/a.pdf")); // file managers offer the path as text too
    EXPECT_EQ(Q::pasteFrom(&files).files.size(), 1);

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com"))});
    web.setText(QStringLiteral("https://example.com"));
    EXPECT_TRUE(Q::pasteFrom(&web).empty());

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QMimeData picture;
    picture.setImageData(image);
    const Q::Paste converted = Q::pasteFrom(&picture);
    ASSERT_FALSE(converted.png.isEmpty());
    EXPECT_TRUE(converted.png.startsWith("\x89PNG"));
    EXPECT_TRUE(Q::pasteFrom(nullptr).empty());
}

TEST(QuickCompanionSelection, CutsAtTwelveThousandCharactersAsPeopleSeeThem) {
    QString text;
    for (int i = 0; i < 11999; ++i) text += u'a';
    text += QStringLiteral("👩‍💻"); // character 12,000: one, though five code units
    text += QStringLiteral("tail");
    const QString cut = Q::selectionCut(text);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("👩‍💻")));
    EXPECT_EQ(cut.size(), 11999 + QStringLiteral("👩‍💻").size());
    EXPECT_EQ(Q::selectionCut(QStringLiteral("short")), QStringLiteral("short"));
}

class QuickCompanionOffscreen : public ::testing::Test {
protected:
    test::QuickCompanionRig rig;

    // Types a task command into the docked bar and checks, after each step, that the window is as
    // tall as its content asks at its width, the footer inside it, and the result list as tall as its
    // rows (it scrolls only beyond 260). The window follows a change over several layout passes,
    // one per level of nesting, so each check waits for the fit; a bar that stays short fails.
    void growsToItsRows() {
        // Docked at the top centre, as on a desktop without a camera housing.
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        rig.housing = QRectF(visible.center().x() - 90, visible.top(), 180, 0);
        rig.bar->show(false, false);
        QuickCompanionPanel* panel = rig.bar->panel();
        ASSERT_TRUE(panel && panel->isVisible());
        QuickCompanionBar* bar = rig.bar->bar();
        ASSERT_TRUE(bar);
        const auto wanted = [](QWidget* w) {
            QLayout* l = w->layout();
            return l->hasHeightForWidth() ? l->totalHeightForWidth(w->width()) : l->totalSizeHint().height();
        };
        const auto fits = [&] {
            QuickResultList* list = bar->resultList();
            const bool listFits = !list || !list->isVisibleTo(bar) || list->contentHeight() > 260 ||
                                  (list->height() >= int(list->contentHeight()) && !list->verticalScrollBar()->isVisible());
            return listFits && bar->height() >= wanted(bar) && panel->height() >= wanted(panel) &&
                   std::abs(rig.bar->contentHeight() - panel->height()) <= 1 &&
                   bar->footer()->mapTo(panel, QPoint(0, bar->footer()->height())).y() <= panel->height();
        };
        const auto expectFits = [&](const char* where) {
            SCOPED_TRACE(where);
            if (test::waitUntil(fits)) return;
            QuickResultList* list = bar->resultList();
            ADD_FAILURE() << "bar " << bar->height() << " for " << wanted(bar) << ", window " << panel->height()
                          << " for " << wanted(panel) << ", content height " << rig.bar->contentHeight() << ", list "
                          << list->height() << " for " << list->contentHeight() << ", footer ends at "
                          << bar->footer()->mapTo(panel, QPoint(0, bar->footer()->height())).y();
        };
        expectFits("fresh");
        const qreal fresh = rig.bar->contentHeight();
        rig.companion->setQuestion(QStringLiteral("task call Acme"));
        ASSERT_TRUE(test::waitUntil([&] { return !rig.palette->rows().isEmpty(); }));
        expectFits("a task command");
        // New rows while the list shows.
        const QList<PaletteRow> before = rig.palette->rows();
        rig.companion->setQuestion(QStringLiteral("task call Acme tomorrow !high"));
        ASSERT_TRUE(test::waitUntil([&] { return rig.palette->rows() != before; }));
        expectFits("the task command completed");
        // The record search runs after a pause in typing and may add its rows.
        rig.clock.advance(std::chrono::seconds(2));
        test::waitUntil([&] { return !rig.palette->busy() && !rig.palette->searching(); }, std::chrono::seconds(5));
        expectFits("after the record search");
        ASSERT_TRUE(bar->resultList()->isVisibleTo(bar));
        EXPECT_GE(rig.bar->contentHeight(), fresh - 60);
        EXPECT_GE(rig.bar->contentHeight(), bar->resultList()->height() + 60);
    }
};

TEST_F(QuickCompanionOffscreen, TheBarGrowsToFitItsRowsAndNeverCutsOne) {
    growsToItsRows();
}

TEST_F(QuickCompanionOffscreen, InsideItsDockSurfaceTheWindowCountsTheGrabStrip) {
    // As the application hosts it: the surface puts its grab strip above the bar while docked.
    rig.bar->dockSurface = [](QWidget* content, QuickCompanionUI& ui, std::function<void()>, std::function<void()>) {
        auto* surface = new OruDockSurface(content);
        QObject::connect(&ui, &QuickCompanionUI::changed, surface, [surface, &ui] {
            surface->setCameraWidth(ui.cameraWidth());
        });
        return static_cast<QWidget*>(surface);
    };
    growsToItsRows();
}

TEST_F(QuickCompanionOffscreen, SignedOutOpensThePopoverInstead) {
    rig.signedIn = false;
    rig.bar->show(false, false);
    EXPECT_EQ(rig.popoverOpened, 1);
    EXPECT_FALSE(rig.bar->panel() && rig.bar->panel()->isVisible());
}

TEST_F(QuickCompanionOffscreen, WaitsForThePopoverToCloseAndDropsALateShowing) {
    rig.popoverShown = true;
    rig.bar->show(true, false);
    EXPECT_FALSE(rig.popoverShown);
    EXPECT_FALSE(rig.bar->panel());
    EXPECT_EQ(rig.companion->pane(), QStringLiteral("search"));
    ASSERT_TRUE(rig.afterClose);
    rig.afterClose();
    ASSERT_TRUE(rig.bar->panel());
    EXPECT_TRUE(rig.bar->panel()->isVisible());
    rig.bar->dismiss(false, false);

    // A showing replaced by a dismissal before the popover closed presents nothing.
    rig.popoverShown = true;
    rig.bar->show(false, false);
    rig.bar->dismiss(false, false);
    rig.afterClose();
    EXPECT_FALSE(rig.bar->panel()->isVisible());
}

TEST_F(QuickCompanionOffscreen, AnimatedCloseWaitsAndAReshowKeepsThePlace) {
    rig.bar->show(false, false);
    QuickCompanionPanel* panel = rig.bar->panel();
    ASSERT_TRUE(panel && panel->isVisible());
    panel->move(panel->pos() + QPoint(40, 30));
    const QRect placed = panel->geometry();
    rig.bar->dismiss(true, false);
    EXPECT_TRUE(rig.bar->dismissing());
    EXPECT_TRUE(panel->isVisible());
    // Shown again during the fade: the close is called off and nothing moves.
    rig.bar->show(false, false);
    EXPECT_FALSE(rig.bar->dismissing());
    rig.finishFade();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), placed);

    rig.bar->dismiss(true, false);
    rig.finishFade();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(rig.bar->dismissing());
    // The floating corner is remembered for the next showing.
    EXPECT_EQ(Q::pointFromString(rig.defaults->string(QString::fromLatin1(Q::kPositionKey)).value_or(QString())),
              QPointF(placed.topLeft()));
    rig.bar->show(false, false);
    EXPECT_EQ(panel->geometry().topLeft(), placed.topLeft());
}

TEST_F(QuickCompanionOffscreen, DocksUnderTheHousingAndTellsTheMeetingPanel) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF visible(screen->availableGeometry());
    rig.housing = QRectF(visible.center().x() - 90, visible.top(), 180, 0);
    rig.bar->show(false, false);
    QuickCompanionPanel* panel = rig.bar->panel();
    ASSERT_TRUE(rig.bar->dockHousing());
    EXPECT_EQ(panel->geometry().top(), qRound(visible.top()));
    EXPECT_NEAR(panel->geometry().center().x(), visible.center().x(), 1);
    EXPECT_EQ(rig.bar->ui().cameraWidth(), 0); // a band of no height: docked, with no neck
    EXPECT_EQ(rig.dock, QRectF(screen->geometry()));
    rig.bar->dismiss(false, false);
    EXPECT_FALSE(rig.dock);

    // Floating placement never docks.
    rig.prefs->setPlacement(HUDPrefs::Placement::floating);
    rig.bar->show(false, false);
    EXPECT_FALSE(rig.bar->dockHousing());
    EXPECT_FALSE(rig.bar->ui().cameraWidth());
    EXPECT_FALSE(rig.dock);
}

TEST_F(QuickCompanionOffscreen, EscapeCascadeOnTheController) {
    rig.bar->show(false, false);
    rig.companion->setPane(QStringLiteral("search"));
    rig.companion->setQuestion(QStringLiteral("hello"));
    rig.bar->ui().setHistory(true);
    const int focus = rig.bar->ui().focusToken();
    rig.bar->handleEscape();
    EXPECT_FALSE(rig.bar->ui().history());
    EXPECT_EQ(rig.bar->ui().focusToken(), focus + 1);
    rig.bar->handleEscape();
    EXPECT_FALSE(rig.companion->pane());
    rig.bar->handleEscape();
    EXPECT_EQ(rig.companion->question(), QString());
    EXPECT_FALSE(rig.bar->dismissing());
    rig.bar->handleEscape();
    EXPECT_TRUE(rig.bar->dismissing());
    rig.bar->handleEscape(); // while closing: nothing more
    rig.finishFade();
    EXPECT_FALSE(rig.bar->panel()->isVisible());
}

TEST_F(QuickCompanionOffscreen, EscapeRepeatsAndAPressSeenTwiceDoNothing) {
    rig.bar->show(false, false);
    QuickCompanionPanel* panel = rig.bar->panel();
    const auto press = [&](ulong timestamp, bool repeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
        event.setTimestamp(timestamp);
        QWidget* focus = QApplication::focusWidget();
        QApplication::sendEvent(focus && focus->window() == panel ? focus : panel, &event);
    };
    rig.companion->setQuestion(QStringLiteral("held"));
    press(100, true);
    EXPECT_EQ(rig.companion->question(), QStringLiteral("held"));
    press(100, false);
    EXPECT_EQ(rig.companion->question(), QString());
    rig.companion->setQuestion(QStringLiteral("again"));
    press(100, false); // the same press through a second route
    EXPECT_EQ(rig.companion->question(), QStringLiteral("again"));

    // The press that closes a confirmation is stamped on it, and steps back nothing more.
    rig.bar->ui().setConfirm(PemmoConfirm(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("a"),
                                          QStringLiteral("c"), QString(), false, std::nullopt, {}, {}));
    press(200, false);
    EXPECT_FALSE(rig.bar->ui().confirm());
    EXPECT_EQ(rig.bar->ui().confirmClosedStamp(), 200);
    EXPECT_EQ(rig.companion->question(), QStringLiteral("again"));
    press(201, false);
    EXPECT_EQ(rig.companion->question(), QString());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(QuickCompanionOffscreen, ClosingResetsTheSharedLayers) {
    rig.bar->show(false, true);
    EXPECT_TRUE(rig.bar->ui().pulse());
    EXPECT_TRUE(rig.bar->ui().pinned());
    rig.bar->ui().setShowingKeyboardHelp(true);
    rig.bar->ui().setConfirm(PemmoConfirm(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("a"),
                                          QStringLiteral("c"), QString(), false, std::nullopt, {}, {}));
    rig.bar->dismiss(false, false);
    EXPECT_FALSE(rig.bar->ui().pulse());
    EXPECT_FALSE(rig.bar->ui().pinned());
    EXPECT_FALSE(rig.bar->ui().showingKeyboardHelp());
    EXPECT_FALSE(rig.bar->ui().confirm());
    EXPECT_EQ(rig.bar->ui().confirmClosedStamp(), -1); // cleared outside any key event
}

TEST_F(QuickCompanionOffscreen, TheShortcutTogglesAndKeepsTheEarlierHandler) {
    int earlier = 0;
    std::function<void()> slot = [&] { earlier += 1; };
    rig.bar->installShortcutToggle(slot);
    slot();
    EXPECT_EQ(earlier, 1); // the bar was not active: the earlier handler runs
}

// The bar open on the history of a signed-in companion with its conversations loaded.
RecentConversationsList* openHistory(test::QuickCompanionRig& rig) {
    rig.companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    test::runTask(rig.companion->loadConversations(false));
    rig.bar->show(false, false);
    rig.bar->ui().setHistory(true);
    if (!test::waitUntil([&] { return rig.bar->bar() && rig.bar->bar()->historyList(); })) return nullptr;
    return rig.bar->bar()->historyList();
}

TEST_F(QuickCompanionOffscreen, TheRenameFieldKeepsItsEscapeFromTheBar) {
    RecentConversationsList* list = openHistory(rig);
    ASSERT_TRUE(list);
    list->startRename(rig.companion->conversations().front());
    ASSERT_TRUE(list->renameField());
    QApplication::setActiveWindow(rig.bar->panel());
    list->renameField()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list->renameField());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list->renameField(), &press);
    // The editor closed, and the bar did not step back: the list is still open.
    EXPECT_FALSE(list->renameField());
    EXPECT_TRUE(rig.bar->ui().history());
    // The keyboard went on to the composer, so the history kept its place and typing goes on.
    EXPECT_EQ(QApplication::focusWidget(), rig.bar->bar()->composer()->editor());
}

// A conversation's delete asked and answered with Escape: the person types on in the composer,
// not into the history list the card was asked from.
TEST_F(QuickCompanionOffscreen, TheKeyboardGoesBackToTheComposerAfterTheDeleteQuestion) {
    RecentConversationsList* list = openHistory(rig);
    ASSERT_TRUE(list);
    QApplication::setActiveWindow(rig.bar->panel());
    list->searchField()->setFocus();
    list->askDelete(rig.companion->conversations().front());
    auto* overlay = rig.bar->bar()->findChild<PemmoConfirmOverlay*>();
    ASSERT_TRUE(overlay && test::waitUntil([&] { return overlay->isVisible() && overlay->cancelButton(); }));
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), rig.bar->bar()->composer()->editor());
    EXPECT_FALSE(rig.companion->conversations().empty());
}

} // namespace
} // namespace pemmo
