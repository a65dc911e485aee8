#include "insights/BattleCard.h"

#include <array>
#include <charconv>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

// "enabled": absent, null, arrays and objects leave the card on; otherwise the usual bool reading.
bool battleCardEnabled(const JSONValue& value) {
    const std::optional<bool> flag = value.boolValue();
    return flag.value_or(true);
}

// The text elements of an array, and from object elements the first text member among `members`.
QStringList battleCardTexts(const JSONValue& value, std::initializer_list<const char*> members) {
    QStringList out;
    for (const JSONValue& element : value.arrayValue()) {
        if (const QString* text = element.asString()) {
            out.append(*text);
            continue;
        }
        if (!element.isObject()) continue;
        for (const char* member : members) {
            if (const QString* text = element[member].asString()) {
                out.append(*text);
                break;
            }
        }
    }
    return out;
}

} // namespace

std::optional<QRegularExpression> BattleCard::keywordPattern(const QStringList& keywords) {
    if (keywords.isEmpty()) return std::nullopt;
    QStringList escaped;
    escaped.reserve(keywords.size());
    for (const QString& keyword : keywords) escaped.append(QRegularExpression::escape(keyword));
    // Unicode properties make \b follow Unicode word characters: without them "ller" would be a
    // word inside "Müller".
    QRegularExpression pattern(QStringLiteral("\\b(") + escaped.join(u'|') + QStringLiteral(")\\b"),
                               QRegularExpression::CaseInsensitiveOption |
                                   QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) return std::nullopt;
    return pattern;
}

std::optional<BattleCard> BattleCard::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    BattleCard card;
    if (const QString* id = json["battle_card_id"].asString()) {
        card.id = *id;
    } else if (const QString* id = json["id"].asString()) {
        card.id = *id;
    } else {
        return std::nullopt;
    }
    if (!battleCardEnabled(json["enabled"])) return std::nullopt;
    for (const JSONValue& keyword : json["keywords"].arrayValue()) {
        const QString* text = keyword.asString();
        if (text && !text->isEmpty()) card.keywords.append(*text);
    }
    if (card.keywords.isEmpty()) return std::nullopt;
    if (const QString* name = json["name"].asString()) card.name = *name;
    else card.name = L10n::string(QStringLiteral("Battle card"));
    if (const QString* type = json["card_type"].asString()) card.cardType = *type;
    card.positioning = battleCardTexts(json["positioning"], {"text"});
    card.objectionResponses = battleCardTexts(json["objection_responses"], {"response", "text"});
    card.landmines = battleCardTexts(json["landmines"], {"text"});
    card.regex = keywordPattern(card.keywords);
    return card;
}

QList<BattleCard> BattleCard::parseList(QByteArrayView body) {
    const std::optional<JSONValue> json = parseJSON(body);
    if (!json) return {};
    const JSONValue::Array* list = json->asArray();
    if (!list && json->isObject()) {
        for (const char* member : {"battle_cards", "cards", "items"}) {
            if ((list = (*json)[member].asArray())) break;
        }
    }
    QList<BattleCard> cards;
    if (!list) return cards;
    for (const JSONValue& element : *list) {
        if (std::optional<BattleCard> card = parse(element)) cards.append(std::move(*card));
    }
    return cards;
}

QString BattleCardTrigger::id() const {
    const double seconds = double(at.toMSecsSinceEpoch()) / 1000.0;
    std::array<char, 64> buffer{};
    // Fixed notation: the shortest form alone would write a whole 1700000000 as "1.7e+09".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // A whole number keeps one decimal zero, as a double's description does.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return card.id + u'@' + text;
}

} // namespace pemmo
