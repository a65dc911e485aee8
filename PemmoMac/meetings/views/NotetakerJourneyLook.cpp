#include "meetings/views/NotetakerJourneyLook.h"

#include "foundation/L10n.h"

namespace pemmo {

NotetakerJourneySizes NotetakerJourneySizes::of(bool compact) {
    if (!compact) return NotetakerJourneySizes{};
    NotetakerJourneySizes s;
    s.column = 58;
    s.square = 30.6;
    s.circle = 18;
    s.symbol = 9;
    s.recordingDot = 7.2;
    s.spinnerScale = 0.7;
    s.connectorTop = 8;
    return s;
}

NotetakerJourneyLook NotetakerJourneyLook::of(const std::optional<NotetakerBot>& bot, bool waitingLong, bool compact,
                                              bool reduceMotion) {
    NotetakerJourneyLook look;
    look.sizes = NotetakerJourneySizes::of(compact);
    look.current = bot ? NotetakerStages::forStatus(bot->status) : NotetakerStage::sent;
    // The service's exact words: a status in other letter cases is not a failure.
    const QString status = bot ? bot->status : QString();
    look.failed = bot && (status == u"fatal" || status == u"cancel_requested");
    look.attention = bot && look.current == NotetakerStage::waiting &&
                     (waitingLong || status == u"recording_permission_denied");
    if (look.failed) {
        look.failureRed = status == u"fatal";
        look.failureText = look.failureRed
                               ? L10n::string(QStringLiteral("The notetaker couldn't complete this meeting. Send it again to retry."))
                               : L10n::string(QStringLiteral("Notetaker cancelled."));
    }

    for (size_t i = 0; i < shownStages.size(); ++i) {
        const NotetakerStage stage = shownStages[i];
        StageNode& node = look.nodes[i];
        node.stage = stage;
        node.current = stage == look.current;
        if (stage < look.current) {
            node.look = Node::done;
        } else if (stage > look.current) {
            node.look = Node::pending;
        } else if (look.attention) {
            node.look = Node::attention;
        } else {
            node.look = stage == NotetakerStage::recording ? Node::recording : Node::spinner;
            node.halo = !reduceMotion;
        }
        if (i == 0) continue;
        StageConnector& connector = look.connectors[i - 1];
        if (stage < look.current) {
            connector.fill = Connector::accent;
        } else if (stage == look.current) {
            connector.fill = Connector::accentActive;
            connector.opacity = reduceMotion ? 1 : 0.45;
            connector.highlight = !reduceMotion;
        }
    }
    if (!look.failed && !reduceMotion) {
        for (const StageNode& node : look.nodes)
            look.moves = look.moves || node.halo || node.look == Node::spinner;
        for (const StageConnector& connector : look.connectors) look.moves = look.moves || connector.highlight;
    }
    return look;
}

QString NotetakerJourneyLook::accessibleName() const {
    return L10n::format(L10n::string(QStringLiteral("Pemmo Notetaker: %@")), {NotetakerStages::title(current)});
}

} // namespace pemmo
