#include "insights/InteractionStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/DecimalText.h"

namespace pemmo {

const std::array<InteractionStats::Kind, 6>& InteractionStats::allKinds() {
    static const std::array<Kind, 6> kinds{Kind::monologue, Kind::interactivity, Kind::patience,
                                           Kind::interruptions, Kind::pace, Kind::customerQuestions};
    return kinds;
}

QString InteractionStats::rawValue(Kind kind) {
    switch (kind) {
    case Kind::monologue: return QStringLiteral("rep_longest_monologue_seconds");
    case Kind::interactivity: return QStringLiteral("interactivity");
    case Kind::patience: return QStringLiteral("patience_seconds");
    case Kind::interruptions: return QStringLiteral("interruptions");
    case Kind::pace: return QStringLiteral("rep_words_per_minute");
    case Kind::customerQuestions: return QStringLiteral("customer_questions");
    }
    return {};
}

QString InteractionStats::title(Kind kind) {
    switch (kind) {
    case Kind::monologue: return L10n::string(QStringLiteral("Longest rep monologue"));
    case Kind::interactivity: return L10n::string(QStringLiteral("Interactivity"));
    case Kind::patience: return L10n::string(QStringLiteral("Patience"));
    case Kind::interruptions: return L10n::string(QStringLiteral("Interruptions"));
    case Kind::pace: return L10n::string(QStringLiteral("Speaking pace"));
    case Kind::customerQuestions: return L10n::string(QStringLiteral("Customer questions"));
    }
    return {};
}

QString InteractionStats::explanation(Kind kind) {
    switch (kind) {
    case Kind::monologue:
        return L10n::string(QStringLiteral("Longest stretch the rep spoke without the customer coming in."));
    case Kind::interactivity:
        return L10n::string(QStringLiteral("How often the conversation changed hands. 10 is a fast back-and-forth."));
    case Kind::patience:
        return L10n::string(QStringLiteral("How long the rep waits after the customer stops before speaking."));
    case Kind::interruptions: return L10n::string(QStringLiteral("Times the rep started talking over the customer."));
    case Kind::pace: return L10n::string(QStringLiteral("Rep words per minute while speaking."));
    case Kind::customerQuestions:
        return L10n::string(QStringLiteral("Questions the customer asked. Engaged buyers ask them."));
    }
    return {};
}

std::pair<double, double> InteractionStats::healthyRange(Kind kind) {
    switch (kind) {
    case Kind::monologue: return {0, 150};
    case Kind::interactivity: return {5, 10};
    case Kind::patience: return {0.6, 3};
    case Kind::interruptions: return {0, 2};
    case Kind::pace: return {120, 170};
    case Kind::customerQuestions: return {1, std::numeric_limits<double>::infinity()};
    }
    return {0, 0};
}

bool InteractionStats::isHealthy(Kind kind, double value) {
    const auto [low, high] = healthyRange(kind);
    return low <= value && value <= high; // false for NaN
}

QString InteractionStats::clockText(double seconds) {
    double rounded = std::round(seconds); // halves away from zero
    if (!(rounded > 0)) rounded = 0;       // negative and NaN
    // Beyond any real meeting; keeps the integer conversion defined for huge values and infinity.
    rounded = std::min(rounded, 1e15);
    const auto whole = static_cast<qint64>(rounded);
    return QString::number(whole / 60) + u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString InteractionStats::compactNumberText(double value) {
    if (value == std::round(value) && std::fabs(value) < 1e15) return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'f', 2);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

QString InteractionStats::valueText(Kind kind, double value) {
    switch (kind) {
    case Kind::monologue: return clockText(value);
    case Kind::interactivity: return compactNumberText(value) + QStringLiteral("/10");
    case Kind::patience: return QString::number(value, 'f', 1) + u's';
    case Kind::interruptions:
    case Kind::customerQuestions: return compactNumberText(value);
    case Kind::pace: return compactNumberText(value) + u' ' + L10n::string(QStringLiteral("wpm"));
    }
    return {};
}

QString InteractionStats::rangeLabel(Kind kind, double value) {
    return isHealthy(kind, value) ? L10n::string(QStringLiteral("In the healthy range"))
                                  : L10n::string(QStringLiteral("Outside the healthy range"));
}

InteractionStats InteractionStats::parse(const JSONValue& interaction) {
    InteractionStats stats;
    if (!interaction.isObject()) return stats;
    for (Kind kind : allKinds()) {
        const JSONValue& member = interaction[rawValue(kind)];
        if (auto number = member.asNumber()) stats.tiles.append({kind, *number});
        else if (const QString* text = member.asString()) {
            if (auto parsed = readDecimalNumber(*text)) stats.tiles.append({kind, *parsed});
        }
    }
    return stats;
}

int InteractionStats::healthyTileCount() const {
    int count = 0;
    for (const Tile& tile : tiles)
        if (isHealthy(tile.kind, tile.value)) ++count;
    return count;
}

} // namespace pemmo
