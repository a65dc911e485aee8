// Which window the meeting-window finder picks, over hand-made window lists.
#include <gtest/gtest.h>

#include "capture/ScreenContextCapture.h"

namespace pemmo {
namespace {

using Platform = MeetingLink::Platform;

ShareableWindow finderWindow(quint32 id, const QString& title, int width, int height,
                             std::optional<QString> bundle = std::nullopt, bool onScreen = true) {
    ShareableWindow w;
    w.windowID = id;
    w.title = title;
    w.frame = QRect(0, 0, width, height);
    w.isOnScreen = onScreen;
    if (bundle) {
        w.owningApplication = RunningApplication{};
        w.owningApplication->pid = id;
        w.owningApplication->bundleIdentifier = bundle;
    }
    return w;
}

quint32 finderPick(std::vector<ShareableWindow> windows, std::optional<Platform> platform) {
    const auto found = ScreenContextCapture::findMeetingWindow(ShareableContent{std::move(windows)}, platform);
    return found ? found->windowID : 0;
}

TEST(FindMeetingWindowTest, TitlesThatLookLikeAMeeting) {
    struct Case {
        const char* title;
        bool meeting;
    };
    for (const Case& c : {Case{"Zoom Meeting", true}, Case{"MICROSOFT TEAMS", true}, Case{"Meet - abc", true},
                          Case{"Meet \u2013 abc-defg-hij", true}, Case{"Google Meet", true}, Case{"Webex", true},
                          Case{"Meet", false}, Case{"Meetings - Calendar", false}, Case{"Zoom", false}, Case{"", false}}) {
        EXPECT_EQ(finderPick({finderWindow(1, QString::fromUtf8(c.title), 800, 600)}, Platform::meet) == 1, c.meeting)
            << c.title;
    }
    // An absent title counts as empty.
    ShareableWindow untitled = finderWindow(1, {}, 800, 600);
    untitled.title.reset();
    EXPECT_EQ(finderPick({untitled}, Platform::meet), 0u);
}

TEST(FindMeetingWindowTest, OnlyOnScreenWindowsOfAtLeast320By200Count) {
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 320, 200)}, Platform::meet), 1u);
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 319, 200)}, Platform::meet), 0u);
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 320, 199)}, Platform::meet), 0u);
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 800, 600, std::nullopt, false)}, Platform::meet), 0u);
}

TEST(FindMeetingWindowTest, TheMeetingApplicationsWindowsCountWhateverTheirTitleButTheShareToolbar) {
    const QString zoom = QStringLiteral("us.zoom.xos");
    EXPECT_EQ(finderPick({finderWindow(1, "Weekly sync", 800, 600, zoom)}, Platform::zoom), 1u);
    EXPECT_EQ(finderPick({finderWindow(1, "Zoom Share Toolbar", 800, 600, zoom)}, Platform::zoom), 0u);
    // For meet (no applications) only the title decides, for every application.
    EXPECT_EQ(finderPick({finderWindow(1, "Weekly sync", 800, 600, zoom)}, Platform::meet), 0u);
    EXPECT_EQ(finderPick({finderWindow(1, "Zoom Meeting", 800, 600, zoom)}, std::nullopt), 1u);
    // Teams' second identifier counts too.
    EXPECT_EQ(finderPick({finderWindow(1, "Chat", 800, 600, QStringLiteral("com.microsoft.teams"))}, Platform::teams), 1u);
}

TEST(FindMeetingWindowTest, AnotherMeetingApplicationsWindowIsNotThisPlatformsMeeting) {
    const auto teams = finderWindow(1, "Weekly sync | Microsoft Teams", 800, 600, QStringLiteral("com.microsoft.teams"));
    EXPECT_EQ(finderPick({teams}, Platform::zoom), 0u);
    EXPECT_EQ(finderPick({teams}, Platform::teams), 1u);
    // A browser tab with the same title still counts.
    EXPECT_EQ(finderPick({finderWindow(2, "Weekly sync | Microsoft Teams", 800, 600)}, Platform::zoom), 2u);
}

TEST(FindMeetingWindowTest, TheLargestWinsAndTheEarlierOnATie) {
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 800, 600), finderWindow(2, "Google Meet", 1000, 600)},
                         Platform::meet),
              2u);
    EXPECT_EQ(finderPick({finderWindow(1, "Google Meet", 800, 600), finderWindow(2, "Google Meet", 600, 800)},
                         Platform::meet),
              1u);
}

} // namespace
} // namespace pemmo
