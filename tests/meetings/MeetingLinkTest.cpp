// Finding meeting links in invitation text, and the host rule.
#include <gtest/gtest.h>

#include "foundation/JSONValue.h"
#include "records/CalendarEvent.h"
#include "records/MeetingLink.h"

namespace pemmo {
namespace {

using Platform = MeetingLink::Platform;

TEST(MeetingLinkTest, FirstLinkOfAText) {
    struct Case {
        const char* text;
        const char* url; // nullptr: no link
        Platform platform;
    } cases[] = {
        {"Join: https://zoom.us/j/123?pwd=Ab", "https://zoom.us/j/123?pwd=Ab", Platform::zoom},
        {"<https://meet.google.com/abc-defg-hij>", "https://meet.google.com/abc-defg-hij", Platform::meet},
        {"\"https://teams.microsoft.com/l/x\"", "https://teams.microsoft.com/l/x", Platform::teams},
        {"(https://teams.live.com/meet/9)", "https://teams.live.com/meet/9", Platform::teams},
        {"'https://acme.webex.com/meet/a', then", "https://acme.webex.com/meet/a", Platform::webex},
        {"https://zoom.us/j/1, room 4", "https://zoom.us/j/1", Platform::zoom},
        {"see https://zoom.us/j/1.", "https://zoom.us/j/1", Platform::zoom},
        {"https://zoom.us/j/1?!", "https://zoom.us/j/1", Platform::zoom},
        {"https://zoom.us/j/1:;", "https://zoom.us/j/1", Platform::zoom},
        {"HTTPS://ZOOM.US/J/ABC", "https://zoom.us/J/ABC", Platform::zoom},
        {"https://company.zoom.us:8443/j/5", "https://company.zoom.us:8443/j/5", Platform::zoom},
        {"https://user:pw@zoom.us/j/1 https://zoom.us/j/2", "https://zoom.us/j/2", Platform::zoom},
        {"https://evil.com/https://zoom.us/j/1 and https://zoom.us/j/3", "https://zoom.us/j/3", Platform::zoom},
        {"https://notzoom.us/j/1", nullptr, Platform::other},
        {"http://zoom.us/j/1 zoom.us/j/2", nullptr, Platform::other},
        {"https://", nullptr, Platform::other},
        {"https://zoom.us.evil.com/j/1", nullptr, Platform::other},
        {"", nullptr, Platform::other},
    };
    for (const Case& c : cases) {
        const auto link = MeetingLink::firstLink(QString::fromUtf8(c.text));
        if (!c.url) {
            EXPECT_EQ(link, std::nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(link.has_value()) << c.text;
        EXPECT_EQ(link->url.toString(), QString::fromUtf8(c.url)) << c.text;
        EXPECT_EQ(link->platform, c.platform) << c.text;
    }
}

TEST(MeetingLinkTest, AnEventsLinkComesFromItsAddressThenLocationThenDescription) {
    const auto event = [](const char* extra) {
        const QByteArray text = QByteArray(R"({"event_id": "e", "title": "t", "start_time": 0, "end_time": 60)") + extra + "}";
        return *CalendarEvent::fromJson(*parseJSON(text));
    };
    EXPECT_EQ(MeetingLink::forEvent(event(R"(, "location": "Room 4", "description": "Dial https://zoom.us/j/9")"))->platform,
              Platform::zoom);
    const auto teams = MeetingLink::forEvent(event(R"(, "meeting_url": "https://example.com/call",
        "location": "https://teams.microsoft.com/l/1", "description": "https://zoom.us/j/9")"));
    ASSERT_TRUE(teams.has_value());
    EXPECT_EQ(teams->platform, Platform::teams);
    EXPECT_EQ(MeetingLink::forEvent(event("")), std::nullopt);
}

TEST(MeetingLinkTest, HostRuleAndRawValues) {
    EXPECT_EQ(MeetingLink::platformForHost(QStringLiteral("notzoom.us")), Platform::zoom);
    EXPECT_EQ(MeetingLink::platformForHost(QStringLiteral("meet.google.com")), Platform::meet);
    EXPECT_EQ(MeetingLink::platformForHost(QStringLiteral("teams.live.com")), Platform::teams);
    EXPECT_EQ(MeetingLink::platformForHost(QStringLiteral("a.webex.com")), Platform::webex);
    EXPECT_EQ(MeetingLink::platformForHost(QStringLiteral("example.com")), Platform::other);
    EXPECT_EQ(MeetingLink::platformFromRaw(QStringLiteral("zoom")), Platform::zoom);
    EXPECT_EQ(MeetingLink::platformFromRaw(QStringLiteral("Zoom")), std::nullopt);
    EXPECT_EQ(MeetingLink::platformFromRaw(QStringLiteral("other")), Platform::other);
    EXPECT_EQ(MeetingLink::displayName(Platform::meet), "Google Meet");
    EXPECT_EQ(MeetingLink::meetingHosts().size(), 5);
}

} // namespace
} // namespace pemmo
