// The frames of a browser window held until its title is confirmed.
#include <gtest/gtest.h>

#include "capture/MeetingWindowCapture.h"

namespace pemmo {
namespace {

using HeldFrames = MeetingWindowCapture::HeldFrames;

std::vector<double> heldHosts(const std::vector<HeldFrames::Held>& frames) {
    std::vector<double> hosts;
    for (const auto& f : frames) hosts.push_back(f.host);
    return hosts;
}

TEST(HeldFramesTest, KeepsTheNewestTwentyFourAndReleasesWhatTheCheckCovers) {
    HeldFrames held;
    // 25 frames 1/12 s apart: the first is pushed out.
    for (int i = 0; i < 25; ++i) held.hold(nullptr, 10.0 + i / 12.0);
    EXPECT_EQ(held.size(), 24u);
    // A check begun at 11.0 covers frames up to 10.95: the 2nd to the 12th.
    const auto released = held.release(11.0);
    ASSERT_EQ(released.size(), 11u);
    EXPECT_DOUBLE_EQ(released.front().host, 10.0 + 1 / 12.0);
    EXPECT_DOUBLE_EQ(released.back().host, 10.0 + 11 / 12.0);
    const std::vector<double> hosts = heldHosts(released);
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    EXPECT_EQ(held.size(), 13u);
    EXPECT_TRUE(held.release(11.0).empty()) << "nothing newer is covered by the same check";
    // Exactly 50 ms before the check still counts.
    HeldFrames edge;
    edge.hold(nullptr, 5.0);
    edge.hold(nullptr, 5.001);
    EXPECT_EQ(heldHosts(edge.release(5.05)), std::vector<double>{5.0});
}

} // namespace
} // namespace pemmo
