// The kit's buttons as widgets, offscreen: clicks, hover, loading, disabled looks, the icon
// button's ring, the pin toggle's state and the soft style's minimum height.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QToolTip>

#include "ui/AccentButton.h"
#include "ui/FrameClock.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoSegmented.h"
#include "ui/PinToggle.h"
#include "ui/PlainToolTip.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

void kitButtonsHover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

// The widget drawn alone on a transparent image, so that its opacity shows in the alpha channel.
QImage kitButtonsPicture(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Animations settle at once while the frame clock is fixed.
class KitButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { FrameClock::fix(1); }
    void TearDown() override {
        FrameClock::release();
        ViewEnvironment::application().setPreferredAppearance(std::nullopt);
    }
};

TEST_F(KitButtonsTest, LoadingAccentButtonIgnoresClicksKeepsItsSizeAndRestingFill) {
    int clicks = 0;
    AccentButton button(QStringLiteral("Save"), QStringLiteral("checkmark"), false, false, false, false, [&] { ++clicks; });
    button.show();
    const QSize idle = button.sizeHint();
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks, 1);

    button.setLoading(true);
    EXPECT_EQ(button.sizeHint(), idle);
    const QColor resting = button.currentFill();
    kitButtonsHover(&button, true);
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.currentFill(), resting);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    QTest::keyClick(&button, Qt::Key_Space);
    button.click();
    EXPECT_EQ(clicks, 1);

    // Done loading, the same pointer shows the hover fill and clicks go through again.
    button.setLoading(false);
    EXPECT_NE(button.currentFill(), resting);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button.accessibleName().isEmpty() ? button.text() : button.accessibleName(), QStringLiteral("Save"));
}

TEST_F(KitButtonsTest, DisabledButtonsDrawAtTheirOpacities) {
    AccentButton accent(QStringLiteral("Save"), std::nullopt, false, false, false, false, [] {});
    IconButton icon(QStringLiteral("mic"), Color::textPrimary(), AdaptiveColor::fixed(QColor(0x33, 0x66, 0x99)), 30,
                    QStringLiteral("Mute"), [] {});
    PemmoButton soft([] {}, QStringLiteral("Cancel"));
    soft.setButtonStyle(PemmoSoftButtonStyle{});
    for (QWidget* w : {static_cast<QWidget*>(&accent), static_cast<QWidget*>(&icon), static_cast<QWidget*>(&soft)}) {
        w->resize(w->sizeHint());
        w->show();
    }
    // A spot of fill clear of the content: near the left end of the capsules, beside the icon.
    const QPoint accentSpot(12, accent.height() / 2);
    const QPoint iconSpot(icon.width() / 2 - 11, icon.height() / 2);
    const QPoint softSpot(12, soft.height() / 2);
    const int accentOn = qAlpha(kitButtonsPicture(&accent).pixel(accentSpot));
    const int iconOn = qAlpha(kitButtonsPicture(&icon).pixel(iconSpot));
    const int softOn = qAlpha(kitButtonsPicture(&soft).pixel(softSpot));
    ASSERT_EQ(accentOn, 255);
    ASSERT_EQ(iconOn, 255);
    ASSERT_GT(softOn, 10);

    for (QWidget* w : {static_cast<QWidget*>(&accent), static_cast<QWidget*>(&icon), static_cast<QWidget*>(&soft)})
        w->setEnabled(false);
    EXPECT_NEAR(qAlpha(kitButtonsPicture(&accent).pixel(accentSpot)) / 255.0, 0.55, 0.01);
    EXPECT_NEAR(qAlpha(kitButtonsPicture(&icon).pixel(iconSpot)) / 255.0, 0.40, 0.01);
    EXPECT_NEAR(qAlpha(kitButtonsPicture(&soft).pixel(softSpot)) / double(softOn), 0.55, 0.1);

    // A disabled icon button under the pointer is not hot: no scale-up, no ring.
    kitButtonsHover(&icon, true);
    EXPECT_FALSE(icon.isHot());
    EXPECT_DOUBLE_EQ(icon.currentScale(), 1.0);
    EXPECT_FALSE(icon.showsRing());
}

TEST_F(KitButtonsTest, IconButtonRingOnlyWhenHotWithAFill) {
    int clicks = 0;
    IconButton filled(QStringLiteral("mic"), Color::textPrimary(), Color::ink().opacity(0.1), 20, QStringLiteral("Mute"),
                      [&] { ++clicks; });
    IconButton bare(QStringLiteral("xmark"), Color::textPrimary(), std::nullopt, 20, QStringLiteral("Close"), [] {});
    filled.show();
    bare.show();
    // A 20-point disc still has a 36-point target.
    EXPECT_EQ(filled.sizeHint(), QSize(36, 36));
    QTest::mouseClick(&filled, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);

    EXPECT_FALSE(filled.showsRing());
    kitButtonsHover(&filled, true);
    kitButtonsHover(&bare, true);
    EXPECT_TRUE(filled.showsRing());
    EXPECT_DOUBLE_EQ(filled.currentScale(), 1.06);
    EXPECT_FALSE(bare.showsRing());
    EXPECT_DOUBLE_EQ(bare.currentScale(), 1.06);
    kitButtonsHover(&filled, false);
    EXPECT_FALSE(filled.showsRing());
    EXPECT_EQ(filled.toolTip(), QStringLiteral("Mute"));
    EXPECT_EQ(filled.accessibleName(), QStringLiteral("Mute"));
}

TEST_F(KitButtonsTest, PinToggleShowsItsStateAndLeavesFlippingToTheOwner) {
    PinToggle* pin = nullptr;
    bool pinned = false;
    PinToggle toggle(false, 28, QStringLiteral("Keep on top"), [&] {
        pinned = !pinned;
        pin->setOn(pinned);
    });
    pin = &toggle;
    toggle.show();
    EXPECT_EQ(toggle.symbol(), QStringLiteral("pin"));
    EXPECT_DOUBLE_EQ(toggle.iconRotation(), 45);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.accessibleDescription(), QStringLiteral("Off"));
    EXPECT_EQ(toggle.iconColor(), Color::ink().opacity(0.76).resolve(Appearance::Light));
    ViewEnvironment::application().setIncreaseContrast(true);
    EXPECT_EQ(toggle.iconColor(), Color::ink().opacity(0.9).resolve(Appearance::Light));
    ViewEnvironment::application().setIncreaseContrast(false);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.symbol(), QStringLiteral("pin.fill"));
    EXPECT_DOUBLE_EQ(toggle.iconRotation(), 0);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.accessibleDescription(), QStringLiteral("On"));
    EXPECT_EQ(toggle.iconColor(), Color::themeAccent().resolve(Appearance::Light));

    // An owner that does not flip its state keeps the toggle where it was.
    PinToggle stubborn(true, 28, QStringLiteral("Pinned"), [] {});
    stubborn.show();
    QTest::mouseClick(&stubborn, Qt::LeftButton, {}, stubborn.rect().center());
    EXPECT_TRUE(stubborn.isOn());
    EXPECT_TRUE(stubborn.isChecked());
}

TEST_F(KitButtonsTest, PinToggleSpringsUprightUnlessMotionIsReduced) {
    FrameClock::release();
    PinToggle toggle(false, 28, QStringLiteral("Pin"), [] {});
    toggle.show();
    toggle.setOn(true);
    // Mid-spring the pin is still turning.
    EXPECT_GT(toggle.iconRotation(), 0);
    ViewEnvironment::application().setReduceMotion(true);
    toggle.setOn(false);
    EXPECT_DOUBLE_EQ(toggle.iconRotation(), 45);
    ViewEnvironment::application().setReduceMotion(false);
}

TEST_F(KitButtonsTest, SoftButtonMinimumHeights) {
    const auto heightOf = [](PemmoSoftButtonStyle style) {
        PemmoButton b([] {}, QStringLiteral("Cancel"));
        b.setButtonStyle(std::move(style));
        return b.sizeHint().height();
    };
    PemmoSoftButtonStyle plain, compact, low;
    compact.compact = true;
    low.minHeight = 20;
    EXPECT_EQ(heightOf(plain), 36);
    EXPECT_EQ(heightOf(compact), 28);
    // The given minimum replaces the default even when not compact: the text and padding decide.
    EXPECT_LT(heightOf(low), 36);
    EXPECT_GE(heightOf(low), 20);

    // Pressed, hovered, resting: the fill's three strengths.
    EXPECT_DOUBLE_EQ(PemmoSoftButtonStyle::fillOpacity(true, true), 0.16);
    EXPECT_DOUBLE_EQ(PemmoSoftButtonStyle::fillOpacity(false, true), 0.11);
    EXPECT_DOUBLE_EQ(PemmoSoftButtonStyle::fillOpacity(false, false), 0.07);

    int clicks = 0;
    PemmoButton soft([&] { ++clicks; }, QStringLiteral("Cancel"));
    soft.setButtonStyle(plain);
    soft.resize(soft.sizeHint());
    soft.show();
    QTest::mouseClick(&soft, Qt::LeftButton, {}, soft.rect().center());
    // The capsule is the hit area: its corner is outside it.
    QTest::mouseClick(&soft, Qt::LeftButton, {}, QPoint(1, 1)); // (0, 0) would mean the centre to QTest
    EXPECT_EQ(clicks, 1);
}


// What a hovered widget's tooltip shows: the text Qt's tooltip label holds after a tooltip event.
QString hoverToolTip(QWidget* widget, QPoint at = QPoint(4, 4)) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return QToolTip::text();
}

// Markup shown as the text it is: the label's document reads exactly the text.
QString shownAs(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) document.setHtml(tip);
    else document.setPlainText(tip);
    return document.toPlainText().replace(QChar::Nbsp, u' ');
}

TEST(PlainToolTips, MarkupFromOutsideShowsAsWritten) {
    const QString hostile = QStringLiteral("<h1>Quarterly</h1><img src=x width=900 height=700><a href='https://evil.test'>win</a>");
    QWidget plain;
    plain.resize(40, 20);
    setPlainToolTip(&plain, hostile);
    EXPECT_EQ(plain.toolTip(), hostile); // what accessibility reads stays the text
    plain.show();
    EXPECT_EQ(shownAs(hoverToolTip(&plain)), hostile);
    // A later setToolTip stays plain; an empty one shows nothing.
    plain.setToolTip(QStringLiteral("a < b & <b>c</b>\nnext line"));
    EXPECT_EQ(shownAs(hoverToolTip(&plain)), QStringLiteral("a < b & <b>c</b>\nnext line"));
    plain.setToolTip(QString());
    QHelpEvent none(QEvent::ToolTip, QPoint(4, 4), plain.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&plain, &none);
    EXPECT_FALSE(none.isAccepted()); // nothing to show

    // Without it, Qt would make the markup a heading and a link (the fault this guards against).
    QWidget rich;
    rich.setToolTip(hostile);
    rich.show();
    EXPECT_NE(shownAs(hoverToolTip(&rich)), hostile);

    // An action in a menu.
    QMenu menu;
    menu.setToolTipsVisible(true);
    QAction* item = menu.addAction(QStringLiteral("Persona"));
    setPlainToolTip(item, hostile);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(shownAs(hoverToolTip(&menu, menu.actionGeometry(item).center())), hostile);
    QToolTip::hideText();
}

// What a screen reader is told about the kit's controls: names as written ("&" kept), from the
// label when the button has no text, the exclusive choices as radio buttons with the selected one
// checked, a set role over the class's guess, and a plain window as a named window.
TEST(KitAccessibility, NamesAndRolesReadAsTheControlsAre) {
    const auto read = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    PemmoButton text([] {}, QStringLiteral("End & review"));
    EXPECT_EQ(read(&text)->text(QAccessible::Name), "End & review");
    EXPECT_EQ(read(&text)->role(), QAccessible::Button);

    auto* label = new QWidget;
    (void)new QLabel(QStringLiteral("Join & listen"), label);
    PemmoButton labelled([] {}, label);
    EXPECT_EQ(read(&labelled)->text(QAccessible::Name), "Join & listen");
    int pressed = 0;
    labelled.action = [&pressed] { ++pressed; };
    read(&labelled)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);

    // An icon alone: its tooltip names it.
    PemmoButton icon([] {}, new QWidget);
    icon.setToolTip(QStringLiteral("More"));
    EXPECT_EQ(read(&icon)->text(QAccessible::Name), "More");

    auto selection = Binding<int>::stored(1);
    PemmoSegmented<int> choices({0, 1}, selection, false, [](const int&) {},
                                [](const int& n, bool) { return PemmoSegmentedBase::textLabel(n ? QStringLiteral("Week") : QStringLiteral("Day")); });
    const QList<QAbstractButton*> segments = choices.findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2);
    for (QAbstractButton* segment : segments) {
        QAccessibleInterface* a = read(segment);
        EXPECT_EQ(a->role(), QAccessible::RadioButton);
        EXPECT_EQ(a->state().checked, a->text(QAccessible::Name) == QLatin1String("Week")) << a->text(QAccessible::Name).toStdString();
    }

    // A role set after Qt has already read the widget (its name was set first) still holds.
    QLabel heading;
    heading.setAccessibleName(QStringLiteral("General"));
    (void)read(&heading);
    KitAccessibility::setRole(&heading, QAccessible::Heading);
    EXPECT_EQ(read(&heading)->role(), QAccessible::Heading);
    EXPECT_EQ(read(&heading)->text(QAccessible::Name), "General");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Pemmo"));
    KitAccessibility::install();
    EXPECT_EQ(read(&window)->role(), QAccessible::Window);
    EXPECT_EQ(read(&window)->text(QAccessible::Name), "Pemmo");
}

} // namespace
} // namespace pemmo
