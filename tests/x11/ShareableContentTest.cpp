// The window list read from a real X server (Xvfb), with and without a window manager, and the
// meeting-window finder over it. The windows belong to a small program run under a meeting
// application's executable name, so the real process table names their owner.
#include <gtest/gtest.h>

#include <algorithm>

#include "X11TestSupport.h"
#include "capture/ScreenContextCapture.h"
#include "platform/x11/ShareableContent.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

std::optional<ShareableWindow> listedWindow(const ShareableContent& content, quint32 id) {
    for (const ShareableWindow& w : content.windows)
        if (w.windowID == id) return w;
    return std::nullopt;
}

// The current on-screen windows once all of `ids` are listed (a window manager maps them in its
// own time).
std::optional<ShareableContent> contentListing(const QList<quint32>& ids) {
    std::optional<ShareableContent> content;
    test::waitUntil([&] {
        auto current = ShareableContent::current();
        if (!current) return false;
        content = std::move(*current);
        return std::all_of(ids.begin(), ids.end(), [&](quint32 id) { return listedWindow(*content, id).has_value(); });
    });
    return content;
}

class ShareableContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
        ASSERT_FALSE(test::ewmhWindowManagerRuns()) << "a window manager is already running";
    }
};

TEST_F(ShareableContentTest, WithoutAWindowManagerTheProgramsWindowsAreListedTopmostFirstWithTheirOwner) {
    for (const bool setPid : {true, false}) {
        SCOPED_TRACE(setPid ? "with _NET_WM_PID" : "owner from X-Resource only");
        test::TestWindows zoom(QStringLiteral("zoom"),
                               {{QStringLiteral("Zoom Meeting"), 800, 600, QStringLiteral("zoom")},
                                {QStringLiteral("Zoom Workplace"), 400, 300, QStringLiteral("zoom")}},
                               setPid);
        ASSERT_TRUE(zoom.isReady());
        const auto content = contentListing(zoom.windowIds());
        ASSERT_TRUE(content);
        const auto meeting = listedWindow(*content, zoom.windowIds()[0]);
        const auto workplace = listedWindow(*content, zoom.windowIds()[1]);
        ASSERT_TRUE(meeting && workplace);
        EXPECT_EQ(meeting->title, "Zoom Meeting");
        EXPECT_EQ(meeting->frame, QRect(10, 10, 800, 600));
        EXPECT_TRUE(meeting->isOnScreen);
        ASSERT_TRUE(meeting->owningApplication);
        EXPECT_EQ(meeting->owningApplication->pid, zoom.pid());
        EXPECT_EQ(meeting->owningApplication->bundleIdentifier, "us.zoom.xos");
        // Mapped later, so on top: listed first.
        const auto position = [&](quint32 id) {
            return std::find_if(content->windows.begin(), content->windows.end(),
                                [&](const ShareableWindow& w) { return w.windowID == id; }) -
                   content->windows.begin();
        };
        EXPECT_LT(position(zoom.windowIds()[1]), position(zoom.windowIds()[0]));
    }
}

TEST_F(ShareableContentTest, UnderOpenboxTheClientWindowsAreListedNotTheirFrames) {
    test::WindowManager openbox;
    ASSERT_TRUE(openbox.isRunning());
    test::TestWindows browser(QStringLiteral("firefox"),
                              {{QStringLiteral("Meet \u2013 abc-defg-hij - Mozilla Firefox"), 1000, 700,
                                QStringLiteral("firefox")}});
    ASSERT_TRUE(browser.isReady());
    const auto content = contentListing(browser.windowIds());
    ASSERT_TRUE(content);
    const auto window = listedWindow(*content, browser.windowIds()[0]);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, QStringLiteral("Meet \u2013 abc-defg-hij - Mozilla Firefox"));
    EXPECT_EQ(window->frame.size(), QSize(1000, 700));
    EXPECT_TRUE(window->isOnScreen);
    ASSERT_TRUE(window->owningApplication);
    EXPECT_EQ(window->owningApplication->executable, "firefox");
    EXPECT_EQ(window->owningApplication->bundleIdentifier, std::nullopt);
    // The window manager's own frames carry no title: none is listed.
    for (const ShareableWindow& w : content->windows) EXPECT_TRUE(w.title.has_value()) << w.windowID;

    const auto found = ScreenContextCapture::findMeetingWindow(*content, MeetingLink::Platform::meet);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, browser.windowIds()[0]);
}

TEST_F(ShareableContentTest, MinimisedWindowsAndWindowsOnAnotherDesktopAreNotOnScreen) {
    test::WindowManager openbox;
    ASSERT_TRUE(openbox.isRunning());
    test::TestWindows zoom(QStringLiteral("zoom"), {{QStringLiteral("Zoom Meeting"), 800, 600, QStringLiteral("zoom")},
                                                    {QStringLiteral("Zoom Meeting 2"), 800, 600, QStringLiteral("zoom")},
                                                    {QStringLiteral("Zoom Meeting 3"), 800, 600, QStringLiteral("zoom")}});
    ASSERT_TRUE(zoom.isReady());
    ASSERT_TRUE(contentListing(zoom.windowIds()));
    ASSERT_TRUE(zoom.iconify(0));
    ASSERT_TRUE(zoom.moveToDesktop(1, 1));
    const QList<quint32> ids = zoom.windowIds();
    // The window manager applies the requests in its own time.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = ShareableContent::current(false);
        if (!all) return false;
        const auto first = listedWindow(*all, ids[0]);
        const auto second = listedWindow(*all, ids[1]);
        return first && second && !first->isOnScreen && !second->isOnScreen;
    }));
    const auto onScreen = ShareableContent::current();
    ASSERT_TRUE(onScreen);
    EXPECT_FALSE(listedWindow(*onScreen, ids[0]));
    EXPECT_FALSE(listedWindow(*onScreen, ids[1]));
    EXPECT_TRUE(listedWindow(*onScreen, ids[2]));
}

TEST_F(ShareableContentTest, TheFinderSkipsTheShareToolbarOfTheMeetingApplication) {
    test::TestWindows zoom(QStringLiteral("zoom"), {{QStringLiteral("Zoom Meeting"), 800, 600, QStringLiteral("zoom")},
                                                    {QStringLiteral("zoom share toolbar"), 1200, 700, QStringLiteral("zoom")},
                                                    {QStringLiteral("chat"), 319, 900, QStringLiteral("zoom")}});
    ASSERT_TRUE(zoom.isReady());
    const auto content = contentListing(zoom.windowIds());
    ASSERT_TRUE(content);
    const auto found = ScreenContextCapture::findMeetingWindow(*content, MeetingLink::Platform::zoom);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, zoom.windowIds()[0]);
}

// A quick recording without a detected application has no platform: a meeting application's
// window is still found by its program, whatever its title.
TEST_F(ShareableContentTest, WithoutAPlatformTheMeetingApplicationsWindowIsFoundByItsProgram) {
    test::TestWindows zoom(QStringLiteral("zoom"), {{QStringLiteral("Zoom"), 900, 600, QStringLiteral("zoom")}});
    test::TestWindows other(QStringLiteral("gedit"), {{QStringLiteral("Notes"), 1200, 800, QStringLiteral("gedit")}});
    ASSERT_TRUE(zoom.isReady() && other.isReady());
    const auto content = contentListing(zoom.windowIds() + other.windowIds());
    ASSERT_TRUE(content);
    const auto found = ScreenContextCapture::findMeetingWindow(*content, std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, zoom.windowIds()[0]);
}

// Other programs may write anything into their windows' properties. Windows with empty,
// unterminated, huge and wrongly typed WM_CLASS, WM_NAME, _NET_WM_NAME and _NET_WM_PID are listed
// without reading past a reply, and a meeting window beside them is still found.
TEST_F(ShareableContentTest, HostileWindowPropertiesDoNotDisturbTheListOrTheFinder) {
    const QStringList kinds{QStringLiteral("empty"), QStringLiteral("unterminated"), QStringLiteral("huge"),
                            QStringLiteral("wrongtype")};
    QList<test::TestWindow> windows{{QStringLiteral("Zoom Meeting"), 800, 600, QStringLiteral("zoom")}};
    for (const QString& kind : kinds) windows.append({kind, 300, 200, QStringLiteral("zoom")});
    // Not a meeting application's name: only what the properties say can make a window Zoom's.
    test::TestWindows hostile(QStringLiteral("hostile-windows"), windows, false);
    ASSERT_TRUE(hostile.isReady());
    for (int i = 0; i < kinds.size(); ++i) ASSERT_TRUE(hostile.makeHostile(i + 1, kinds[i].toLatin1()));

    const auto content = contentListing(hostile.windowIds());
    ASSERT_TRUE(content);
    const auto window = [&](int index) { return *listedWindow(*content, hostile.windowIds()[index]); };
    EXPECT_EQ(window(0).owningApplication->bundleIdentifier, "us.zoom.xos") << "from WM_CLASS";
    // empty: no title, no class, and the owner from the X server, not from an empty _NET_WM_PID.
    EXPECT_EQ(window(1).title, QString());
    ASSERT_TRUE(window(1).owningApplication);
    EXPECT_EQ(window(1).owningApplication->pid, hostile.pid());
    EXPECT_FALSE(window(1).owningApplication->bundleIdentifier);
    // unterminated: read by its length.
    EXPECT_EQ(window(2).title, QStringLiteral("Hello"));
    EXPECT_EQ(window(2).owningApplication->bundleIdentifier, "us.zoom.xos");
    // huge: read up to a bound.
    ASSERT_TRUE(window(3).title);
    EXPECT_GT(window(3).title->size(), 0);
    EXPECT_LE(window(3).title->size(), 4096);
    EXPECT_FALSE(window(3).owningApplication->bundleIdentifier);
    // wrongly typed: ignored.
    EXPECT_FALSE(window(4).title);
    EXPECT_FALSE(window(4).owningApplication->bundleIdentifier);
    EXPECT_EQ(window(4).owningApplication->pid, hostile.pid());

    for (int i = 0; i < windows.size(); ++i) {
        const auto state = ShareableContent::windowState(hostile.windowIds()[i]);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->title, window(i).title.value_or(QString()));
    }
    const auto found = ScreenContextCapture::findMeetingWindow(*content, MeetingLink::Platform::zoom);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, hostile.windowIds()[0]);
}

TEST_F(ShareableContentTest, WindowsCanBeListedOnX11AndNotOnWayland) {
    EXPECT_TRUE(ShareableContent::screenRecordingGranted());
    EXPECT_TRUE(ShareableContent::current().has_value());
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(ShareableContent::screenRecordingGranted());
    EXPECT_FALSE(ShareableContent::current().has_value());
    qunsetenv("WAYLAND_DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    EXPECT_FALSE(ShareableContent::screenRecordingGranted());
    qputenv("DISPLAY", display);
}

} // namespace
} // namespace pemmo
