// Real keys through the X server: xdotool types into a shown window with two composers. Only the
// focused composer acts; Return sends and Shift+Return (main or keypad) breaks the line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "support/TestSupport.h"
#include "ui/ComposerField.h"

namespace pemmo {
namespace {

class ComposerTyping : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "scripts/setup installs xdotool";
        auto* layout = new QVBoxLayout(&window);
        focused = new ComposerField(QStringLiteral("Ask"), {1, 4}, 13, FontWeight::Regular, ComposerField::Chrome::glass);
        other = new ComposerField(QStringLiteral("Note"), {1, 4}, 13, FontWeight::Regular, ComposerField::Chrome::native);
        focused->onSubmit = [this] { ++focusedSubmits; };
        other->onSubmit = [this] { ++otherSubmits; };
        layout->addWidget(focused);
        layout->addWidget(other);
        window.resize(360, 200);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        window.activateWindow();
        focused->setFocused(true);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
        ASSERT_TRUE(test::waitUntil([&] { return focused->isFocused(); }));
    }

    void xdotool(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    void key(const QString& name) { xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name}); }

    QWidget window;
    ComposerField* focused = nullptr;
    ComposerField* other = nullptr;
    int focusedSubmits = 0;
    int otherSubmits = 0;
};

TEST_F(ComposerTyping, ReturnSendsShiftReturnBreaksAndTheOtherFieldIgnoresBoth) {
    xdotool({QStringLiteral("type"), QStringLiteral("hi")});
    ASSERT_TRUE(test::waitUntil([&] { return focused->text() == QLatin1String("hi"); }));

    key(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return focusedSubmits == 1; }));
    EXPECT_EQ(focused->text(), QStringLiteral("hi"));

    key(QStringLiteral("shift+Return"));
    key(QStringLiteral("shift+KP_Enter"));
    // A last plain key proves the ones before it have all arrived.
    key(QStringLiteral("x"));
    ASSERT_TRUE(test::waitUntil([&] { return focused->text().endsWith(u'x'); }));
    EXPECT_EQ(focused->text(), QStringLiteral("hi\n\nx"));
    EXPECT_EQ(focusedSubmits, 1);

    EXPECT_EQ(otherSubmits, 0);
    EXPECT_TRUE(other->text().isEmpty());
}

} // namespace
} // namespace pemmo
