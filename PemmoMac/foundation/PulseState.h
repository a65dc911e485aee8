#pragma once
// The assistant's overall state as its orb shows it, and as the Pulse feed and the companion pill
// publish it. The raw values are the service's texts.
#include <QList>
#include <QString>
#include <optional>

namespace pemmo {

// In this order; the raw value of each is its name.
enum class PulseState { quiet, calm, news, attention, thinking, listening, speaking };

QString rawValue(PulseState state);
// The state whose raw value is exactly `raw` (letter case counts); absent for any other text.
std::optional<PulseState> pulseStateFromRawValue(const QString& raw);
// Every state, in order.
const QList<PulseState>& allPulseStates();

} // namespace pemmo
