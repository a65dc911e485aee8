#include "foundation/PulseState.h"

namespace pemmo {

QString rawValue(PulseState state) {
    switch (state) {
    case PulseState::quiet: return QStringLiteral("quiet");
    case PulseState::calm: return QStringLiteral("calm");
    case PulseState::news: return QStringLiteral("news");
    case PulseState::attention: return QStringLiteral("attention");
    case PulseState::thinking: return QStringLiteral("thinking");
    case PulseState::listening: return QStringLiteral("listening");
    case PulseState::speaking: return QStringLiteral("speaking");
    }
    return QString();
}

std::optional<PulseState> pulseStateFromRawValue(const QString& raw) {
    for (PulseState state : allPulseStates())
        if (rawValue(state) == raw) return state;
    return std::nullopt;
}

const QList<PulseState>& allPulseStates() {
    static const QList<PulseState> states{PulseState::quiet,    PulseState::calm,      PulseState::news,
                                          PulseState::attention, PulseState::thinking, PulseState::listening,
                                          PulseState::speaking};
    return states;
}

} // namespace pemmo
