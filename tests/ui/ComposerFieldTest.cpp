// The composer field driven offscreen with synthesized keys, its growth and chrome colours, and
// the focus helper for newly shown windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/TestSupport.h"
#include "ui/ComposerField.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

class ComposerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ViewEnvironment::setFor(&window, &env);
        auto* layout = new QVBoxLayout(&window);
        field = new ComposerField(QStringLiteral("Ask anything"), {1, 3}, 13, FontWeight::Regular,
                                  ComposerField::Chrome::native);
        field->onSubmit = [this] { ++submits; };
        layout->addWidget(field);
        window.resize(320, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocused(true);
    }
    void TearDown() override { ViewEnvironment::setFor(&window, nullptr); }

    ViewEnvironment env;
    QWidget window;
    ComposerField* field = nullptr;
    int submits = 0;
};

TEST_F(ComposerFixture, ReturnSubmitsOnceAndInsertsNothing) {
    QTest::keyClicks(field->editor(), QStringLiteral("hello"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    QTest::keyClick(field->editor(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 2);
    // Return with another modifier but no Shift still sends.
    QTest::keyClick(field->editor(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(submits, 3);
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
}

// A focused field that is deleted loses its focus while its own members are already gone: the
// editor's focus-out must not reach them, nor be reported.
TEST_F(ComposerFixture, AFocusedFieldDeletedReportsNothingOnTheWayOut) {
    ASSERT_TRUE(test::waitUntil([&] { return field->isFocused(); }));
    int reported = 0;
    QObject watcher;
    QObject::connect(field, &ComposerField::focusChanged, &watcher, [&reported] { ++reported; });
    delete field;
    field = nullptr;
    EXPECT_EQ(reported, 0);
}

TEST_F(ComposerFixture, ShiftReturnBreaksTheLineAtTheCaret) {
    QTest::keyClicks(field->editor(), QStringLiteral("ab"));
    QTest::keyClick(field->editor(), Qt::Key_Left);
    QTest::keyClick(field->editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(field->editor(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::keyClick(field->editor(), Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(field->text(), QStringLiteral("a\n\n\nb"));
    EXPECT_EQ(submits, 0);
}

TEST_F(ComposerFixture, ShiftControlReturnIsPassedOn) {
    QTest::keyClicks(field->editor(), QStringLiteral("ab"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(field->editor(), &press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(submits, 0);
}

TEST_F(ComposerFixture, ReturnWhileComposingBelongsToTheInputMethod) {
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(field->editor(), &composing);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(submits, 0);
    EXPECT_FALSE(field->text().contains(u'\n'));

    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(field->editor(), &committed);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field->text(), QStringLiteral("你"));
}

TEST_F(ComposerFixture, GrowsBetweenItsLineLimits) {
    const int one = field->sizeHint().height();
    EXPECT_EQ(field->visibleLines(), 1);
    field->setText(QStringLiteral("1\n2"));
    EXPECT_EQ(field->visibleLines(), 2);
    EXPECT_GT(field->sizeHint().height(), one);
    field->setText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(field->visibleLines(), 3);
    field->setText(QString());
    EXPECT_EQ(field->visibleLines(), 1);
    EXPECT_EQ(field->sizeHint().height(), one);
}

TEST_F(ComposerFixture, FocusIsTheEditorsAndTheCallerCanMoveIt) {
    EXPECT_TRUE(field->isFocused());
    ASSERT_TRUE(test::waitUntil([&] { return field->focusProgress() == 1.0; }));
    field->setFocused(false);
    EXPECT_FALSE(field->isFocused());
    // The chrome eases out of focus...
    EXPECT_GT(field->focusProgress(), 0.0);
    ASSERT_TRUE(test::waitUntil([&] { return field->focusProgress() == 0.0; }));
    // ...and under Reduce Motion changes at once.
    env.setReduceMotion(true);
    field->setFocused(true);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->focusProgress(), 1.0);
}

TEST(ComposerChrome, ColoursFollowFocusContrastAndAccent) {
    const ThemePalette saved = ThemePalette::current();
    ThemePalette::setCurrent(ThemePalette{0x2563EB, 0x93C5FD, QStringLiteral("blue")});
    ViewEnvironment env;
    using C = ComposerField::Chrome;

    const auto glass = ComposerField::chromeColors(C::glass, 0, env);
    EXPECT_NEAR(glass.fill.alphaF(), 0.06, 0.005);
    EXPECT_NEAR(glass.border.alphaF(), 0.10, 0.005);
    EXPECT_NEAR(glass.placeholder.alphaF(), 0.65, 0.005);
    const auto glassFocused = ComposerField::chromeColors(C::glass, 1, env);
    EXPECT_NEAR(glassFocused.fill.alphaF(), 0.09, 0.005);
    EXPECT_EQ(glassFocused.border.rgb(), QColor(0x25, 0x63, 0xEB).rgb());
    EXPECT_NEAR(glassFocused.border.alphaF(), 0.6, 0.005);
    env.setIncreaseContrast(true);
    EXPECT_NEAR(ComposerField::chromeColors(C::glass, 0, env).border.alphaF(), 0.36, 0.005);
    EXPECT_NEAR(ComposerField::chromeColors(C::glass, 0, env).placeholder.alphaF(), 0.82, 0.005);

    // Native: white when focused in light; in dark a very dark tint of the accent.
    EXPECT_EQ(ComposerField::chromeColors(C::native, 1, env).fill, QColor(Qt::white));
    env.setDesktopAppearance(Appearance::Dark);
    const HueSaturation hs = tintHue(0x2563EB);
    EXPECT_EQ(ComposerField::chromeColors(C::native, 1, env).fill.rgb(),
              Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12)).rgb());
    EXPECT_NEAR(ComposerField::chromeColors(C::native, 1, env).border.alphaF(), 0.65, 0.005);
    EXPECT_EQ(ComposerField::chromeColors(C::native, 0, env).border.alpha(), 0);
    const QColor blueDark = ComposerField::chromeColors(C::native, 1, env).fill;
    ThemePalette::setCurrent(ThemePalette::defaultPalette());
    EXPECT_NE(ComposerField::chromeColors(C::native, 1, env).fill, blueDark);

    EXPECT_EQ(ComposerField::chromeColors(C::bare, 1, env).fill.alpha(), 0);
    ThemePalette::setCurrent(saved);
}

TEST(ResignFocus, ClearsAButtonsFocusButNotTextBeingEdited) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("OK"));
    auto* edit = new QLineEdit();
    layout->addWidget(button);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);

    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    resignFocusUnlessEditingText(&window);
    EXPECT_TRUE(button->hasFocus()); // only once the event loop runs
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_FALSE(button->hasFocus());
    EXPECT_EQ(window.focusWidget(), nullptr);

    edit->setFocus();
    resignFocusUnlessEditingText(&window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_TRUE(edit->hasFocus());

    // A window closed before the call runs, or destroyed, is left alone.
    button->setFocus();
    resignFocusUnlessEditingText(&window);
    window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(window.focusWidget(), button);

    auto* doomed = new QWidget();
    doomed->show();
    resignFocusUnlessEditingText(doomed);
    delete doomed;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace
} // namespace pemmo
