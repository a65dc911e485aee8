// Which window films the meeting: the picker's rules as a table.
#include <gtest/gtest.h>

#include "capture/MeetingWindowPicker.h"

namespace pemmo {
namespace {

using Platform = MeetingLink::Platform;
using Kind = MeetingWindowPicker::Kind;

MeetingWindowPicker::Window pickerWindow(quint32 id, const char* bundle, const QString& title, double w = 800, double h = 600,
                                         bool onScreen = true) {
    return {id, QString::fromLatin1(bundle), title, QRectF(0, 0, w, h), onScreen};
}

const char* const kZoom = "us.zoom.xos";
const char* const kTeams = "com.microsoft.teams2";
const char* const kBrowser = "org.mozilla.firefox";

struct PickerCase {
    const char* name;
    std::vector<MeetingWindowPicker::Window> windows;
    std::optional<Platform> platform;
    std::optional<quint32> id; // the window picked
    Kind kind = Kind::meetingApp;
};

TEST(MeetingWindowPickerTest, PicksTheMeetingWindow) {
    const QString meetTitle = QStringLiteral("Meet \u2013 abc-defg-hij - Firefox");
    const PickerCase cases[] = {
        {"the platform's application beats a larger browser window",
         {pickerWindow(1, kBrowser, meetTitle, 1920, 1080), pickerWindow(2, kZoom, QStringLiteral("Zoom"), 800, 600)},
         Platform::zoom, 2u, Kind::meetingApp},
        {"another platform's application never counts, its title notwithstanding",
         {pickerWindow(1, kTeams, QStringLiteral("Microsoft Teams meeting"))}, Platform::zoom, std::nullopt},
        {"a browser window with that title can",
         {pickerWindow(1, kTeams, QStringLiteral("Microsoft Teams meeting")),
          pickerWindow(2, kBrowser, QStringLiteral("Microsoft Teams meeting"))},
         Platform::zoom, 2u, Kind::browser},
        {"the share toolbar is skipped in any letter case",
         {pickerWindow(1, kZoom, QStringLiteral("zoom SHARE Toolbar"))}, Platform::zoom, std::nullopt},
        {"exactly 320 x 200 qualifies", {pickerWindow(1, kZoom, QString(), 320, 200)}, Platform::zoom, 1u},
        {"319.5 wide does not", {pickerWindow(1, kZoom, QString(), 319.5, 200)}, Platform::zoom, std::nullopt},
        {"off screen does not", {pickerWindow(1, kZoom, QString(), 800, 600, false)}, Platform::zoom, std::nullopt},
        {"meet, a space and a hyphen", {pickerWindow(1, kBrowser, QStringLiteral("Meet - standup"))}, std::nullopt, 1u,
         Kind::browser},
        {"meet, a space and an en dash", {pickerWindow(1, kBrowser, meetTitle)}, Platform::meet, 1u, Kind::browser},
        {"'meeting' alone names no meeting", {pickerWindow(1, kBrowser, QStringLiteral("Team meeting notes"))}, Platform::meet,
         std::nullopt},
        {"our own windows never", {pickerWindow(1, "app.pemmo.mac", QStringLiteral("Zoom Meeting"))}, Platform::zoom, std::nullopt},
        {"the own identifier given", {pickerWindow(1, "app.pemmo.test", QStringLiteral("Zoom Meeting"))}, std::nullopt,
         std::nullopt},
        {"equal area: the first listed",
         {pickerWindow(1, kBrowser, QStringLiteral("Google Meet")), pickerWindow(2, kBrowser, QStringLiteral("Webex"))},
         Platform::meet, 1u, Kind::browser},
        {"larger of one kind wins",
         {pickerWindow(1, kZoom, QString(), 800, 600), pickerWindow(2, kZoom, QString(), 1000, 700)}, Platform::zoom, 2u},
        {"no windows", {}, Platform::zoom, std::nullopt},
        // A meeting held in a browser: an application window counts only with a meeting title,
        // so an idle one does not beat the tab.
        {"meet: an idle application window loses to the tab",
         {pickerWindow(1, kZoom, QStringLiteral("Zoom Workplace"), 1600, 900), pickerWindow(2, kBrowser, meetTitle)},
         Platform::meet, 2u, Kind::browser},
        {"other: an idle Teams window loses to the tab",
         {pickerWindow(1, kTeams, QStringLiteral("Chat | Contoso"), 1600, 900), pickerWindow(2, kBrowser, meetTitle)},
         Platform::other, 2u, Kind::browser},
        {"none: an application window in a meeting still counts as the application",
         {pickerWindow(1, kBrowser, meetTitle, 1600, 900), pickerWindow(2, kZoom, QStringLiteral("Zoom Meeting"))},
         std::nullopt, 2u, Kind::meetingApp},
    };
    for (const auto& c : cases) {
        const auto pick = MeetingWindowPicker::pick(c.windows, c.platform, QStringLiteral("app.pemmo.test"));
        ASSERT_EQ(pick.has_value(), c.id.has_value()) << c.name;
        if (!pick) continue;
        EXPECT_EQ(pick->window.id, *c.id) << c.name;
        EXPECT_EQ(pick->kind, c.kind) << c.name;
    }
}

TEST(MeetingWindowPickerTest, KnowsFiveMeetingApplications) {
    EXPECT_EQ(MeetingWindowPicker::allMeetingAppBundleIds().size(), 5);
    EXPECT_TRUE(MeetingWindowPicker::meetingAppBundleIds(Platform::meet).isEmpty());
}

} // namespace
} // namespace pemmo
