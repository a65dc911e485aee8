// The segmented control as a widget: clicks, the caller's selection, the sliding thumb and the
// colours of its items.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/AppearanceAudit.h"
#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoSegmented.h"
#include "ui/Tokens.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

struct KitSegmentedFixture {
    std::vector<QString> told;
    Binding<QString> selection = Binding<QString>::stored(QStringLiteral("Day"));
    std::unique_ptr<PemmoSegmented<QString>> control;

    explicit KitSegmentedFixture(std::vector<QString> options, bool onGlass = false) {
        control = std::make_unique<PemmoSegmented<QString>>(
            std::move(options), selection, onGlass, [this](const QString& o) { told.push_back(o); },
            [](const QString& o, bool) { return PemmoSegmentedBase::textLabel(o); });
        control->resize(240, control->sizeHint().height());
        control->show();
    }
    void click(int index) { QTest::mouseClick(control->item(index), Qt::LeftButton, {}, control->item(index)->rect().center()); }
};

TEST(KitSegmented, ClicksSelectAndAlwaysTellOnSelect) {
    KitSegmentedFixture f({QStringLiteral("Day"), QStringLiteral("Week")});
    EXPECT_EQ(f.control->selectedIndex(), 0);
    EXPECT_TRUE(f.control->item(0)->isChecked());
    EXPECT_FALSE(f.control->item(1)->isChecked());

    // The selected option: no change, onSelect once.
    f.click(0);
    EXPECT_EQ(f.selection.get(), QStringLiteral("Day"));
    EXPECT_EQ(f.told, std::vector<QString>{QStringLiteral("Day")});

    f.click(1);
    EXPECT_EQ(f.selection.get(), QStringLiteral("Week"));
    EXPECT_EQ(f.told, (std::vector<QString>{QStringLiteral("Day"), QStringLiteral("Week")}));
    EXPECT_TRUE(f.control->item(1)->isChecked());
    EXPECT_FALSE(f.control->item(0)->isChecked());

    // The caller changes the selection elsewhere and asks the control to re-read it.
    f.selection.set(QStringLiteral("Day"));
    f.control->refresh();
    EXPECT_TRUE(f.control->item(0)->isChecked());
    EXPECT_EQ(f.told.size(), 2u);
}

TEST(KitSegmented, ThumbSlidesWithTheSpringOrJumpsUnderReduceMotion) {
    KitSegmentedFixture f({QStringLiteral("Day"), QStringLiteral("Week")});
    const QRectF first = f.control->thumbRect();
    const QRectF second = QRectF(f.control->item(1)->geometry());
    EXPECT_EQ(first, QRectF(f.control->item(0)->geometry()));
    f.click(1);
    // Right after the click the thumb is on its way, not yet over the second option.
    EXPECT_LT(f.control->thumbRect().x(), second.x());
    ASSERT_TRUE(test::waitUntil([&] { return f.control->thumbRect() == second; }));

    ViewEnvironment::application().setReduceMotion(true);
    f.click(0);
    EXPECT_EQ(f.control->thumbRect(), first);
    ViewEnvironment::application().setReduceMotion(false);
}

TEST(KitSegmented, UnknownSelectionAndEmptyOptions) {
    FrameClock::fix(1);
    KitSegmentedFixture f({QStringLiteral("Now"), QStringLiteral("People")});
    f.selection.set(QStringLiteral("Later"));
    f.control->refresh();
    EXPECT_EQ(f.control->selectedIndex(), -1);
    EXPECT_TRUE(f.control->thumbRect().isEmpty());
    EXPECT_FALSE(f.control->item(0)->isChecked());
    EXPECT_FALSE(f.control->item(1)->isChecked());
    // Choosing from nothing selected makes the thumb appear where it belongs.
    f.click(1);
    EXPECT_EQ(f.control->thumbRect(), QRectF(f.control->item(1)->geometry()));

    KitSegmentedFixture empty({});
    EXPECT_EQ(empty.control->count(), 0);
    EXPECT_TRUE(empty.control->thumbRect().isEmpty());
    EXPECT_EQ(empty.control->sizeHint().height(), 6); // the padded track alone
    FrameClock::release();
}

TEST(KitSegmented, GlassColoursFollowIncreaseContrast) {
    KitSegmentedFixture glass({QStringLiteral("Day"), QStringLiteral("Week")}, true);
    KitSegmentedFixture plain({QStringLiteral("Day"), QStringLiteral("Week")});
    EXPECT_EQ(glass.control->labelColor(true), Color::textPrimary().resolve(Appearance::Light));
    EXPECT_EQ(glass.control->labelColor(false), Color::ink().opacity(0.76).resolve(Appearance::Light));
    ViewEnvironment::application().setIncreaseContrast(true);
    EXPECT_EQ(glass.control->labelColor(false), Color::ink().opacity(0.9).resolve(Appearance::Light));
    ViewEnvironment::application().setIncreaseContrast(false);
    EXPECT_EQ(plain.control->labelColor(false), Color::labelSecondary().resolve(Appearance::Light));
}

// In dark the selected option's thumb must be told from the track around it: its edge stands
// out from the track's padding beside it as much as a control's boundary needs (3:1).
TEST(KitSegmented, TheSelectedOptionStandsOutInDark) {
    ViewEnvironment& environment = ViewEnvironment::application();
    const std::optional<Appearance> before = environment.preferredAppearance();
    environment.setPreferredAppearance(Appearance::Dark);
    {
        KitSegmentedFixture f({QStringLiteral("Day"), QStringLiteral("Week")});
        // Over the dark surface the control sits on in a window.
        QImage picture(f.control->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Color::surface().resolve(Appearance::Dark));
        f.control->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect thumb = f.control->thumbRect().toAlignedRect();
        const int x = thumb.center().x();
        const QColor edge = picture.pixelColor(x, thumb.top());
        const QColor track = picture.pixelColor(x, std::max(0, thumb.top() - 2));
        EXPECT_GE(contrastRatio(edge, track), 3.0) << edge.name().toStdString() << " on " << track.name().toStdString();
    }
    environment.setPreferredAppearance(before);
}

} // namespace
} // namespace pemmo
