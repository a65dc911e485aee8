// The composer's frame, its action chips and the heights the bar reports to its panel.
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "commandbar/QuickBarSizeKeys.h"
#include "commandbar/QuickComposerActionChip.h"
#include "commandbar/QuickComposerHeader.h"

namespace pemmo {
namespace {

TEST(QuickBarSizeKeys, LargestWinsAndSmallChangesAreIgnored) {
    EXPECT_EQ(QuickBarHeightKey::combine({}), 0);
    EXPECT_EQ(QuickBarHeightKey::combine({120, 300, 80}), 300);
    EXPECT_EQ(QuickBarChromeKey::reduce(40, 40), 40);
    EXPECT_EQ(QuickPaletteHeightKey::resultArea(1200), 260);
    EXPECT_EQ(QuickPaletteHeightKey::resultArea(96), 96);

    const qreal inf = std::numeric_limits<qreal>::infinity();
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const struct {
        qreal stored, next;
        bool content, chrome;
    } cases[] = {
        {200, 200.5, false, false}, {200, 199.5, false, false}, {200, 200.6, true, true},
        {200, 0, false, true},      {200, -10, false, true},     {200, inf, false, false},
        {200, nan, false, false},   {0, 0.4, false, false},      {72, 410, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.next);
        EXPECT_EQ(quickbarsize::takesContentHeight(c.stored, c.next), c.content);
        EXPECT_EQ(quickbarsize::takesChromeHeight(c.stored, c.next), c.chrome);
    }
}

QWidget* fixedPiece(int width, int height, const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    w->setFixedSize(width, height);
    return w;
}

TEST(QuickComposerHeaderOffscreen, TheSecondLineWrapsWhenActionsAndContextDoNotFit) {
    EXPECT_TRUE(QuickComposerHeader::fitsOneLine(200, 150, 366));
    EXPECT_FALSE(QuickComposerHeader::fitsOneLine(200, 150, 365));
    EXPECT_TRUE(QuickComposerHeader::fitsOneLine(900, 0, 100)); // a hidden context leaves the actions alone

    auto* prompt = new QLabel(QString(400, u'x'));
    prompt->setMinimumWidth(0);
    prompt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QuickComposerHeader header(prompt, fixedPiece(120, 32, "controls"), fixedPiece(260, 20, "actions"),
                               fixedPiece(200, 20, "context"));
    header.resize(700, 200);
    header.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.wrapped());
    QWidget* actions = header.findChild<QWidget*>(QStringLiteral("actions"));
    QWidget* context = header.findChild<QWidget*>(QStringLiteral("context"));
    EXPECT_EQ(actions->y(), context->y());

    header.resize(460, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(header.wrapped());
    EXPECT_GT(context->y(), actions->y());
    // Under the actions, at the right edge.
    EXPECT_EQ(context->mapTo(&header, QPoint(context->width(), 0)).x(), header.width() - 18);
    // The long prompt never squeezes the controls, and the rows keep their minimum heights.
    QWidget* controls = header.findChild<QWidget*>(QStringLiteral("controls"));
    EXPECT_EQ(controls->width(), 120);
    EXPECT_LE(controls->mapTo(&header, QPoint(controls->width(), 0)).x(), header.width() - 18);
    EXPECT_GE(header.findChild<QWidget*>(QStringLiteral("headerFirstRow"))->height(), QuickComposerHeader::kFirstRowMinimum);
    EXPECT_GE(header.findChild<QWidget*>(QStringLiteral("headerSecondRow"))->height(), QuickComposerHeader::kSecondRowMinimum);
}

TEST(QuickComposerActionChipOffscreen, LongTitlesGrowAndHoverFollowsThePointer) {
    int clicks = 0;
    QuickComposerActionChip shortChip(QStringLiteral("Task"), QStringLiteral("checklist"), [&] { clicks += 1; });
    QuickComposerActionChip longChip(QStringLiteral("Summarise every meeting I had with Acme this quarter"),
                                     QStringLiteral("sparkles"), [] {});
    EXPECT_GT(longChip.sizeHint().width(), shortChip.sizeHint().width() + 200);
    EXPECT_EQ(longChip.minimumSizeHint(), longChip.sizeHint()); // never truncated
    EXPECT_EQ(shortChip.sizeHint().height(), 30);

    shortChip.show();
    EXPECT_FALSE(shortChip.hover());
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(&shortChip, &enter);
    EXPECT_TRUE(shortChip.hover());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&shortChip, &leave);
    EXPECT_FALSE(shortChip.hover());
    QTest::mouseClick(&shortChip, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace pemmo
