#pragma once
// A battle card of the workspace (a short sales card about a competitor, an objection or a topic)
// and a card that fired during a meeting.
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

class JSONValue;

struct BattleCard {
    QString id;
    QString name;
    std::optional<QString> cardType;
    QStringList keywords; // never empty
    QStringList positioning;
    QStringList objectionResponses;
    QStringList landmines;
    // The keywords as one case-insensitive alternation between word boundaries; absent when it
    // could not be built (the card then never fires).
    std::optional<QRegularExpression> regex;

    // Cards are identified by their id alone.
    bool operator==(const BattleCard& other) const { return id == other.id; }

    // One element of the service's card list; absent when it is not an object, has no text id,
    // is disabled or has no keyword.
    static std::optional<BattleCard> parse(const JSONValue& json);
    // The card list of a reply body: a top-level array, else the first array among "battle_cards",
    // "cards" and "items"; unusable elements are skipped. A body that is not JSON gives no cards.
    static QList<BattleCard> parseList(QByteArrayView body);

    // The pattern for `keywords`, each taken literally; absent when it does not compile.
    static std::optional<QRegularExpression> keywordPattern(const QStringList& keywords);
};

struct BattleCardTrigger {
    BattleCard card;
    QString keyword; // the words as spoken, with the utterance's letters and case
    QString quote;   // the whole utterance
    QDateTime at;

    // card id + "@" + seconds since 1970 as the shortest decimal of a double ("12.0" when whole).
    QString id() const;

    bool operator==(const BattleCardTrigger& other) const {
        return card.id == other.card.id && keyword == other.keyword && quote == other.quote && at == other.at;
    }
};

} // namespace pemmo
