#pragma once
// What the notetaker's journey shows for a bot, decided without pixels: the failure line, or the
// four stages sent → recording with the look of each node and the fill of each connector, and the
// sizes of the regular and compact forms.
#include <QString>
#include <array>
#include <optional>

#include "meetings/NotetakerBot.h"

namespace pemmo {

struct NotetakerJourneySizes {
    qreal column = 70;       // width of a stage's column
    qreal square = 37.4;     // the square the node's halo fills
    qreal circle = 22;       // the node
    qreal symbol = 11;       // checkmark and exclamation mark: half the circle
    qreal recordingDot = 8.8;
    qreal spinnerScale = 0.8;
    qreal connectorTop = 10; // from the top of the row to the connector
    qreal pendingDot = 5;

    static NotetakerJourneySizes of(bool compact);
    bool operator==(const NotetakerJourneySizes&) const = default;
};

struct NotetakerJourneyLook {
    enum class Node { done, attention, recording, spinner, pending };
    enum class Connector { accent, accentActive, faint };

    struct StageNode {
        NotetakerStage stage = NotetakerStage::sent;
        Node look = Node::pending;
        bool current = false;
        bool halo = false;
        bool operator==(const StageNode&) const = default;
    };
    struct StageConnector {
        Connector fill = Connector::faint;
        qreal opacity = 1;      // of the accent (1 for the other fills)
        bool highlight = false; // the moving highlight runs over it
        bool operator==(const StageConnector&) const = default;
    };

    // The stages the timeline shows, in order.
    static constexpr std::array<NotetakerStage, 4> shownStages{NotetakerStage::sent, NotetakerStage::joining,
                                                               NotetakerStage::waiting, NotetakerStage::recording};

    NotetakerStage current = NotetakerStage::sent;
    bool failed = false;
    bool attention = false;
    // The failure line (when failed): red for a fatal bot, secondary text for a cancelled one.
    QString failureText;
    bool failureRed = false;
    std::array<StageNode, 4> nodes;
    // connectors[i] stands before nodes[i + 1].
    std::array<StageConnector, 3> connectors;
    // Whether anything drawn moves (a halo, a highlight or a spinner).
    bool moves = false;
    NotetakerJourneySizes sizes;

    // The journey of `bot` (none: a notetaker about to be sent).
    static NotetakerJourneyLook of(const std::optional<NotetakerBot>& bot, bool waitingLong, bool compact,
                                   bool reduceMotion);
    // "Pemmo Notetaker: <title of the current stage>", in the interface language.
    QString accessibleName() const;
};

} // namespace pemmo
