// The panel window's geometry rules: sizes by preference, snapping, saved positions, resizing,
// blur and the controller's limits. Plain functions, no window.
#include <gtest/gtest.h>

#include "panel/HUDController.h"
#include "panel/HUDPanel.h"

namespace pemmo {
namespace {

using Size = HUDPrefs::Size;
using Text = ReadingPreferences::TextSize;

TEST(HUDPanelGeometry, SizesByPanelAndTextSize) {
    struct Row {
        Size size;
        Text text;
        qreal width, collapsed, collapsedDocked, expandedMinimum;
    };
    const Row rows[] = {
        {Size::compact, Text::Standard, 380, 52, 60, 64},
        {Size::regular, Text::Standard, 440, 52, 60, 64},
        {Size::large, Text::Standard, 560, 60.4, 68.4, 72.4},
        {Size::regular, Text::Larger, 440, 52 + 44 * 0.12, 60 + 44 * 0.12, 64 + 44 * 0.12},
        {Size::large, Text::Largest, 560, 60.4 + 59.4 * 0.25, 68.4 + 59.4 * 0.25, 72.4 + 59.4 * 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.size) * 10 + static_cast<int>(row.text));
        EXPECT_DOUBLE_EQ(HUDPanel::panelWidth(row.size), row.width);
        EXPECT_NEAR(HUDPanel::panelCollapsedHeight(row.size, row.text, false), row.collapsed, 1e-9);
        EXPECT_NEAR(HUDPanel::panelCollapsedHeight(row.size, row.text, true), row.collapsedDocked, 1e-9);
        EXPECT_NEAR(HUDPanel::expandedMinimumHeight(row.size, row.text), row.expandedMinimum, 1e-9);
    }
    EXPECT_EQ(HUDPanel::panelTextAllowance(Size::large, Text::Standard), 0);
}

TEST(HUDPanelGeometry, SnapsToEdgesWithTheCentreLineWinning) {
    const QRectF visible(0, 30, 1600, 870); // below a 30 px top bar
    struct Row {
        const char* what;
        QRectF dropped;
        QPointF rest;
    };
    const Row rows[] = {
        {"20 from the left edge", {20, 400, 440, 52}, {16, 400}},
        {"30 from the left edge stays", {30, 400, 440, 52}, {30, 400}},
        {"near the right edge", {1600 - 440 - 10, 400, 440, 52}, {1600 - 440 - 16, 400}},
        {"near the bottom", {300, 900 - 52 - 5, 440, 52}, {300, 900 - 52 - 16}},
        {"near the top", {300, 40, 440, 52}, {300, 46}},
        {"on the centre line", {800 - 220 + 20, 400, 440, 52}, {580, 400}},
        {"corner", {5, 900 - 60, 440, 52}, {16, 900 - 52 - 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(HUDPanel::snappedOrigin(row.dropped, visible), row.rest);
    }
    // A narrow screen: near the left edge and on the centre line at once; the centre wins.
    EXPECT_EQ(HUDPanel::snappedOrigin(QRectF(20, 200, 440, 52), QRectF(0, 0, 500, 800)), QPointF(30, 200));
}

TEST(HUDPanelGeometry, SavedPositionsWithinFortyOfAScreen) {
    const QList<QRectF> screens = {QRectF(0, 30, 1600, 870), QRectF(1600, 0, 1280, 1024)};
    EXPECT_EQ(HUDPanel::screenForSavedPoint(QPointF(-30, 300), screens), screens[0]);
    EXPECT_EQ(HUDPanel::screenForSavedPoint(QPointF(2000, 500), screens), screens[1]);
    EXPECT_FALSE(HUDPanel::screenForSavedPoint(QPointF(-50, 300), screens));
    EXPECT_FALSE(HUDPanel::screenForSavedPoint(QPointF(500, 1100), screens));

    EXPECT_EQ(HUDPanel::pointFromString(HUDPanel::pointToString(QPointF(12.5, -40))), QPointF(12.5, -40));
    EXPECT_EQ(HUDPanel::pointFromString(QStringLiteral("{ 300 , 20 }")), QPointF(300, 20));
    EXPECT_EQ(HUDPanel::pointFromString(QStringLiteral("300, 20")), QPointF(0, 0));
    EXPECT_EQ(HUDPanel::pointFromString(QString()), QPointF(0, 0));
}

TEST(HUDPanelGeometry, ResizingKeepsTheEdgeNearerTheScreensMiddle) {
    const QRectF visible(0, 0, 1600, 900);
    // Upper half: the top stays.
    EXPECT_EQ(HUDPanel::resizedFrame(QRectF(100, 100, 440, 52), QSizeF(440, 300), false, std::nullopt, visible),
              QRectF(100, 100, 440, 300));
    // Lower half: the bottom stays, unless the caller keeps the top.
    EXPECT_EQ(HUDPanel::resizedFrame(QRectF(100, 700, 440, 52), QSizeF(440, 300), false, std::nullopt, visible),
              QRectF(100, 452, 440, 300));
    EXPECT_EQ(HUDPanel::resizedFrame(QRectF(100, 500, 440, 52), QSizeF(440, 300), true, std::nullopt, visible),
              QRectF(100, 500, 440, 300));
    // Kept 4 inside the visible frame.
    EXPECT_EQ(HUDPanel::resizedFrame(QRectF(1400, 100, 440, 52), QSizeF(560, 60), false, std::nullopt, visible),
              QRectF(1600 - 4 - 560, 100, 560, 60));
    // Docked: centred under the housing, at the visible top.
    const QRectF housing(710, 0, 180, 0);
    EXPECT_EQ(HUDPanel::resizedFrame(QRectF(0, 500, 440, 52), QSizeF(560, 300), false, housing, QRectF(0, 30, 1600, 870)),
              QRectF(520, 30, 560, 300));
}

TEST(HUDPanelGeometry, BlurOnlyBehindASeeThroughPanel) {
    EXPECT_EQ(HUDPanel::blurRadius(0.8, false), 18);
    EXPECT_EQ(HUDPanel::blurRadius(0.994, false), 18);
    EXPECT_EQ(HUDPanel::blurRadius(0.995, false), 0);
    EXPECT_EQ(HUDPanel::blurRadius(1.0, false), 0);
    EXPECT_EQ(HUDPanel::blurRadius(0.5, true), 0);
    EXPECT_EQ(HUDPanel::blurRadius(std::nan(""), false), 0);
}

TEST(HUDPanelGeometry, LimitsFollowTheScreenAndTheStoredSize) {
    struct Row {
        const char* what;
        QRectF visible;
        Size size;
        bool expanded;
        QSizeF stored;
        qreal tray, width, reading;
    };
    const Row rows[] = {
        {"900 high", {0, 0, 1600, 900}, Size::regular, false, {440, 340}, 686, 440, 340},
        {"400 high", {0, 0, 1600, 400}, Size::regular, false, {440, 340}, 200, 440, 200},
        {"wide stored, expanded", {0, 0, 1600, 900}, Size::regular, true, {600, 500}, 686, 600, 500},
        {"wide stored, collapsed", {0, 0, 1600, 900}, Size::regular, false, {600, 500}, 686, 440, 500},
        {"420 wide", {0, 0, 420, 900}, Size::regular, true, {600, 340}, 686, 404, 340},
        {"large", {0, 0, 1600, 900}, Size::large, false, {440, 800}, 900 - 72.4 - 150, 560, 900 - 72.4 - 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const HUDController::Limits limits =
            HUDController::limitsFor(row.visible, row.size, Text::Standard, row.expanded, row.stored);
        EXPECT_NEAR(limits.tray, row.tray, 1e-9);
        EXPECT_NEAR(limits.width, row.width, 1e-9);
        EXPECT_NEAR(limits.reading, row.reading, 1e-9);
    }
}

} // namespace
} // namespace pemmo

#include <QLabel>
#include <QScrollArea>

#include "panel/ScrollViewTuner.h"

namespace pemmo {
namespace {

TEST(ScrollViewTuner, LeavesNothingOpaqueBehindTheContent) {
    QScrollArea scroll;
    scroll.setWidget(new QLabel(QStringLiteral("line")));
    scroll.widget()->setAutoFillBackground(true);
    ScrollViewTuner::tune(&scroll);
    ScrollViewTuner::tune(&scroll);
    EXPECT_EQ(scroll.frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(scroll.viewport()->autoFillBackground());
    EXPECT_FALSE(scroll.widget()->autoFillBackground());
    EXPECT_EQ(scroll.viewport()->palette().color(QPalette::Window).alpha(), 0);
}

} // namespace
} // namespace pemmo
