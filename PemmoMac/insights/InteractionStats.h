#pragma once
// The talk statistics of one analysed meeting: up to six measurements of how the rep and the
// customer shared the conversation, each with a fixed healthy range (bounds inclusive). Numbers
// are written with a point and no grouping whatever the interface language.
#include <QList>
#include <QString>
#include <array>
#include <utility>

namespace pemmo {

class JSONValue;

class InteractionStats {
public:
    // Declaration order is display order.
    enum class Kind { monologue, interactivity, patience, interruptions, pace, customerQuestions };

    struct Tile {
        Kind kind;
        double value;
        bool operator==(const Tile&) const = default;
    };

    static const std::array<Kind, 6>& allKinds();
    // The response key: "rep_longest_monologue_seconds", "interactivity", "patience_seconds",
    // "interruptions", "rep_words_per_minute", "customer_questions".
    static QString rawValue(Kind kind);
    static QString title(Kind kind);
    static QString explanation(Kind kind);
    // Lower and upper bound; customer questions have no upper bound (infinity).
    static std::pair<double, double> healthyRange(Kind kind);
    // Within the bounds, both inclusive; NaN never is.
    static bool isHealthy(Kind kind, double value);
    // "1:35", "7.5/10", "1.3s", "3", "142 wpm", "4".
    static QString valueText(Kind kind, double value);
    // "In the healthy range" or "Outside the healthy range", localized.
    static QString rangeLabel(Kind kind, double value);

    // Whole minutes and two-digit seconds of the rounded value; negative and NaN read as 0:00.
    static QString clockText(double seconds);
    // A whole number as digits, otherwise two decimals without trailing zeros ("7.5", "6.25").
    static QString compactNumberText(double value);

    // Reads the tiles from the value at "interaction": numbers, and texts that are wholly a
    // decimal number; every other kind of member gives no tile.
    static InteractionStats parse(const JSONValue& interaction);

    QList<Tile> tiles;
    int healthyTileCount() const;

    bool operator==(const InteractionStats&) const = default;
};

} // namespace pemmo
