// A window opened now and then lets its native window and its pixels go once hidden, and shows
// again as the same widget; one holding an embedded window waits for the embedded one to go; a
// panel shown again within its wait keeps its window.
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "ui/HiddenWindows.h"

using namespace pemmo;

namespace {

bool released(const QWidget& window) { return !window.windowHandle() && !window.backingStore(); }

} // namespace

TEST(HiddenWindows, AClosedOrHiddenWindowLetsItsPixelsGoAndShowsAgain) {
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closed" : "hidden");
        QWidget window(nullptr, Qt::Window);
        auto* label = new QLabel(QStringLiteral("kept"), &window);
        window.resize(300, 200);
        releaseWhenHidden(window);
        window.show();
        ASSERT_TRUE(window.windowHandle());
        ASSERT_TRUE(window.backingStore());
        closing ? void(window.close()) : window.hide();
        ASSERT_TRUE(test::waitUntil([&] { return released(window); }));
        EXPECT_EQ(label->parent(), &window);

        window.show();
        EXPECT_TRUE(window.isVisible());
        ASSERT_TRUE(window.windowHandle());
        EXPECT_TRUE(test::waitUntil([&] { return window.windowHandle()->isExposed(); }));
        EXPECT_EQ(label->text(), QStringLiteral("kept"));
    }
}

TEST(HiddenWindows, AWindowHoldingAnEmbeddedOneWaitsForItToGo) {
    QWidget window(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    QPointer<QWidget> container = QWidget::createWindowContainer(new QWindow, &window);
    layout->addWidget(container);
    window.resize(300, 200);
    releaseWhenHidden(window);
    window.show();
    window.hide();
    // Once the look after the hide has run, the window stays while the embedded one is in it.
    ASSERT_TRUE(test::flushPosted());
    EXPECT_TRUE(window.windowHandle());

    delete container.data();
    EXPECT_TRUE(test::waitUntil([&] { return released(window); }));
}

TEST(HiddenWindows, APanelReopenedWithinItsWaitKeepsItsWindow) {
    using namespace std::chrono_literals;
    for (const std::chrono::milliseconds wait : {std::chrono::milliseconds(1h), std::chrono::milliseconds(50ms)}) {
        SCOPED_TRACE(wait.count());
        QWidget panel(nullptr, Qt::Tool);
        panel.resize(200, 100);
        releaseWhenHidden(panel, wait);
        panel.show();
        QWindow* const shown = panel.windowHandle();
        panel.hide();
        ASSERT_TRUE(test::flushPosted());
        if (wait < 1h) { // hidden for the whole wait
            ASSERT_TRUE(test::waitUntil([&] { return released(panel); }));
            continue;
        }
        EXPECT_EQ(panel.windowHandle(), shown);
        panel.show();
        EXPECT_EQ(panel.windowHandle(), shown);
        EXPECT_TRUE(panel.backingStore());
    }
}
