// A remembered window stores its frame only once the user can see it, and a new window for the
// same key comes back where the last one was left.
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "ui/WindowFrameMemory.h"

using namespace pemmo;

TEST(WindowFrameMemory, StoresTheShownFrameAndRestoresItInANewWindow) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString key = QStringLiteral("pemmo.windowFrame.test");

    QRect left;
    {
        QWidget window(nullptr, Qt::Window);
        window.resize(420, 300);
        EXPECT_FALSE(WindowFrameMemory::remember(window, defaults, key));
        // Built but hidden: placing it stores nothing.
        window.move(40, 50);
        EXPECT_FALSE(defaults.contains(key));

        window.show();
        window.move(120, 90);
        window.resize(500, 320);
        left = window.geometry();
        window.hide();
        ASSERT_TRUE(defaults.contains(key));
    }

    QWidget again(nullptr, Qt::Window);
    again.resize(200, 200);
    EXPECT_TRUE(WindowFrameMemory::remember(again, defaults, key));
    again.show();
    EXPECT_EQ(again.geometry(), left);
}
