// What the notetaker's journey shows for each kind of report, decided without pixels.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "meetings/NotetakerBot.h"
#include "meetings/views/NotetakerJourneyLook.h"

namespace pemmo {
namespace {

using Look = NotetakerJourneyLook;
using Node = Look::Node;
using Fill = Look::Connector;

std::optional<NotetakerBot> journeyBot(const char* status) {
    if (!status) return std::nullopt;
    NotetakerBot bot;
    bot.id = QStringLiteral("b1");
    bot.status = QString::fromLatin1(status);
    return bot;
}

struct JourneyCase {
    const char* name;
    const char* status; // null: no bot
    bool waitingLong;
    bool reduceMotion;
    NotetakerStage current;
    bool attention;
    std::array<Node, 4> nodes;
    std::array<Fill, 3> connectors;
    int activeConnector; // index of the connector into the current stage, or -1
};

const JourneyCase kJourneyCases[] = {
    {"no bot", nullptr, false, false, NotetakerStage::sent, false,
     {Node::spinner, Node::pending, Node::pending, Node::pending}, {Fill::faint, Fill::faint, Fill::faint}, -1},
    {"joining", "joining_call", false, false, NotetakerStage::joining, false,
     {Node::done, Node::spinner, Node::pending, Node::pending}, {Fill::accentActive, Fill::faint, Fill::faint}, 0},
    {"waiting long", "in_waiting_room", true, false, NotetakerStage::waiting, true,
     {Node::done, Node::done, Node::attention, Node::pending}, {Fill::accent, Fill::accentActive, Fill::faint}, 1},
    {"waiting, not yet long", "in_waiting_room", false, false, NotetakerStage::waiting, false,
     {Node::done, Node::done, Node::spinner, Node::pending}, {Fill::accent, Fill::accentActive, Fill::faint}, 1},
    {"permission denied", "recording_permission_denied", false, false, NotetakerStage::waiting, true,
     {Node::done, Node::done, Node::attention, Node::pending}, {Fill::accent, Fill::accentActive, Fill::faint}, 1},
    // Waiting long only matters while waiting.
    {"recording, waiting long set", "in_call_recording", true, false, NotetakerStage::recording, false,
     {Node::done, Node::done, Node::done, Node::recording}, {Fill::accent, Fill::accent, Fill::accentActive}, 2},
    {"recording, reduce motion", "in_call_recording", false, true, NotetakerStage::recording, false,
     {Node::done, Node::done, Node::done, Node::recording}, {Fill::accent, Fill::accent, Fill::accentActive}, 2},
    {"done is processing", "done", false, false, NotetakerStage::processing, false,
     {Node::done, Node::done, Node::done, Node::done}, {Fill::accent, Fill::accent, Fill::accent}, -1},
    {"unknown status", "teleporting", false, false, NotetakerStage::sent, false,
     {Node::spinner, Node::pending, Node::pending, Node::pending}, {Fill::faint, Fill::faint, Fill::faint}, -1},
};

TEST(NotetakerJourneyLook, StagesNodesAndConnectors) {
    for (const JourneyCase& c : kJourneyCases) {
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compact ? ", compact" : ""));
            const Look look = Look::of(journeyBot(c.status), c.waitingLong, compact, c.reduceMotion);
            EXPECT_FALSE(look.failed);
            EXPECT_EQ(look.current, c.current);
            EXPECT_EQ(look.attention, c.attention);
            bool anyHalo = false;
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(look.nodes[i].look, c.nodes[i]) << "node " << i;
                EXPECT_EQ(look.nodes[i].current, look.nodes[i].stage == c.current) << "node " << i;
                // A halo only for a running current stage (spinner or recording), never under
                // Reduce Motion and never for the attention look.
                const bool running = c.nodes[i] == Node::spinner || c.nodes[i] == Node::recording;
                EXPECT_EQ(look.nodes[i].halo, running && !c.reduceMotion) << "node " << i;
                anyHalo = anyHalo || look.nodes[i].halo;
            }
            for (size_t i = 0; i < 3; ++i) {
                const Look::StageConnector& k = look.connectors[i];
                EXPECT_EQ(k.fill, c.connectors[i]) << "connector " << i;
                const bool active = int(i) == c.activeConnector;
                EXPECT_EQ(k.highlight, active && !c.reduceMotion) << "connector " << i;
                EXPECT_DOUBLE_EQ(k.opacity, active && !c.reduceMotion ? 0.45 : 1.0) << "connector " << i;
            }
            EXPECT_EQ(look.moves, !c.reduceMotion && (anyHalo || c.activeConnector >= 0 ||
                                                      std::find(c.nodes.begin(), c.nodes.end(), Node::spinner) != c.nodes.end()));
        }
    }
}

TEST(NotetakerJourneyLook, FailureLines) {
    const Look fatal = Look::of(journeyBot("fatal"), false, false, false);
    EXPECT_TRUE(fatal.failed);
    EXPECT_TRUE(fatal.failureRed);
    EXPECT_EQ(fatal.failureText, QStringLiteral("The notetaker couldn't complete this meeting. Send it again to retry."));
    EXPECT_FALSE(fatal.moves);

    const Look cancelled = Look::of(journeyBot("cancel_requested"), true, true, false);
    EXPECT_TRUE(cancelled.failed);
    EXPECT_FALSE(cancelled.failureRed);
    EXPECT_EQ(cancelled.failureText, QStringLiteral("Notetaker cancelled."));
}

TEST(NotetakerJourneyLook, AccessibleNameNamesTheCurrentStage) {
    EXPECT_EQ(Look::of(std::nullopt, false, false, false).accessibleName(), QStringLiteral("Pemmo Notetaker: Sent"));
    EXPECT_EQ(Look::of(journeyBot("in_waiting_room"), true, false, false).accessibleName(),
              QStringLiteral("Pemmo Notetaker: Awaiting host"));
    EXPECT_EQ(Look::of(journeyBot("done"), false, false, false).accessibleName(),
              QStringLiteral("Pemmo Notetaker: Processing"));
}

} // namespace
} // namespace pemmo
