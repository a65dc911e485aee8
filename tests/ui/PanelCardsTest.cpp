// The meeting panel's card components: the flow layout's sizes and placement, the kind badge's size
// and accent substitution, the card action's hover look and click, the accent card's wash.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "ui/FlowLayout.h"
#include "ui/FrameClock.h"
#include "ui/HUDAccentCard.h"
#include "ui/HUDCardAction.h"
#include "ui/HUDKindBadge.h"
#include "ui/HUDSectionLabel.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

// A child with a fixed size.
QWidget* panelCardsBox(int w, int h) {
    auto* box = new QWidget;
    box->setFixedSize(w, h);
    return box;
}

TEST(FlowLayoutTest, SizesFollowTheRowsTheChildrenForm) {
    struct Case {
        QList<QSize> sizes;
        int width;
        qreal spacing;
        int height;
    };
    const QList<Case> cases{
        {{}, 400, 8, 0},                                                 // nothing: no height
        {{QSize(100, 20), QSize(100, 30), QSize(100, 10)}, 300, 8, 48}, // third wraps: 30 + 8 + 10
        {{QSize(100, 20), QSize(100, 30), QSize(100, 10)}, 400, 8, 30}, // one row
        {{QSize(500, 20), QSize(50, 10)}, 300, 5, 35},                  // the wide one alone, then the small one
        {{QSize(146, 10), QSize(146, 12)}, 300, 8, 12},                 // ends exactly at the edge: one row
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlowLayout::heightFor(c.sizes, c.width, c.spacing), c.height) << c.width << " " << c.sizes.size();
}

TEST(FlowLayoutTest, PlacesRowsLeftAlignedAndOffersAWideChildOnlyTheRow) {
    const QRect bounds(10, 20, 300, 500);
    const QList<QRect> rects =
        FlowLayout::place({QSize(100, 20), QSize(100, 30), QSize(100, 10), QSize(400, 15)}, bounds, 8);
    ASSERT_EQ(rects.size(), 4);
    EXPECT_EQ(rects[0], QRect(10, 20, 100, 20));
    EXPECT_EQ(rects[1], QRect(118, 20, 100, 30));
    EXPECT_EQ(rects[2], QRect(10, 58, 100, 10)); // below the tallest of the first row, + 8
    EXPECT_EQ(rects[3], QRect(10, 76, 300, 15)); // alone, at the left edge, the row's width
}

TEST(FlowLayoutTest, AsALayoutItReportsTheOpenWidthAndItsHeightForAWidth) {
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    EXPECT_EQ(flow->sizeHint(), QSize(400, 0));
    for (int i = 0; i < 3; ++i) flow->addWidget(panelCardsBox(100, 20 + 10 * i));
    EXPECT_EQ(flow->sizeHint(), QSize(400, 40)); // 100 + 8 + 100 + 8 + 100 fits in 400
    EXPECT_EQ(flow->heightForWidth(300), 30 + 8 + 40);
    flow->setGeometry(QRect(0, 0, 300, 100));
    EXPECT_EQ(flow->itemAt(2)->geometry().topLeft(), QPoint(0, 38));
}

TEST(HUDKindBadgeTest, SizeFollowsTheTextScaleWithAFloor) {
    const QList<std::pair<double, int>> cases{{1, 10}, {1.5, 15}, {0.8, 10}, {1.35, 14}, {1.25, 13}};
    for (const auto& [scale, size] : cases) EXPECT_EQ(HUDKindBadge::textSize(scale), size) << scale;
    EXPECT_EQ(HUDSectionLabel::labelSize(1.5), 17);
}

TEST(HUDKindBadgeTest, TheFlatPrimaryDrawsInTheAccentAnyOtherTintUnchanged) {
    ThemePalette::setCurrent(ThemePalette{});
    const ThemePalette& palette = ThemePalette::current();
    const QColor primary = Color::fromHex(palette.primaryHex);
    HUDKindBadge flat(QStringLiteral("Move"), primary);
    EXPECT_EQ(flat.drawnColor(), Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(&flat));
    EXPECT_NE(flat.drawnColor(), primary);
    QColor translucent = primary;
    translucent.setAlphaF(0.5);
    HUDKindBadge faded(QStringLiteral("Move"), translucent);
    EXPECT_EQ(faded.drawnColor(), translucent);
    // The wash is the tint given, not the accent.
    EXPECT_EQ(flat.washColor().rgb(), primary.rgb());
    EXPECT_NEAR(flat.washColor().alphaF(), 0.16, 0.01);
}

TEST(HUDCardActionTest, HoverShowsTheInkSquareAndPrimaryTextAndAClickRuns) {
    FrameClock::fix(1);
    int clicks = 0;
    HUDCardAction action(QStringLiteral("xmark"), QStringLiteral("Close"), AdaptiveColor::fixed(Qt::red),
                         [&] { ++clicks; });
    action.show();
    EXPECT_EQ(action.size(), QSize(36, 36));
    EXPECT_EQ(action.toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(action.accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(action.symbolColor(), QColor(Qt::red));
    EXPECT_EQ(action.squareFill().alpha(), 0);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&action, &enter);
    EXPECT_EQ(action.symbolColor(), Color::textPrimary().resolve(&action));
    EXPECT_NEAR(action.squareFill().alphaF(), Color::ink().resolve(&action).alphaF() * 0.14, 0.01);
    QTest::mouseClick(&action, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(clicks, 1);
    FrameClock::release();
}

TEST(HUDAccentCardTest, PadsItsContentAndWashesAtSevenPercent) {
    auto* content = new QLabel(QStringLiteral("Next step"));
    HUDAccentCard card(AdaptiveColor::fixed(QColor(0x10, 0x80, 0x40)), content);
    card.resize(300, 80);
    card.show();
    EXPECT_NEAR(card.washColor().alphaF(), 0.07, 0.01);
    EXPECT_GE(content->mapTo(&card, QPoint(0, 0)).x(), 10);
    EXPECT_GE(content->mapTo(&card, QPoint(0, 0)).y(), 10);
}

} // namespace
} // namespace pemmo
