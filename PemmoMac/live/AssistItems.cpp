#include "live/AssistItems.h"

#include "foundation/L10n.h"
#include "live/LiveReading.h"

namespace pemmo {
namespace {

// The string elements of an array member, in order; `keepEmpty` decides whether "" counts.
QStringList assistItemStrings(const JSONValue& member, bool keepEmpty) {
    QStringList out;
    for (const JSONValue& element : member.arrayValue()) {
        if (const QString* text = element.asString(); text && (keepEmpty || !text->isEmpty())) out.append(*text);
    }
    return out;
}

// What suggested moves and commitments share: a lower-cased kind, a trimmed text that must not
// be empty, and an identity that falls back to kind ":" text.
struct KindedText {
    QString id;
    QString kind;
    QString text;
};

std::optional<KindedText> assistKindedText(const JSONValue& json, const QString& defaultKind) {
    auto text = liveread::string(json, "text");
    if (!text) return std::nullopt;
    KindedText out;
    out.text = liveread::trimmed(*text);
    if (out.text.isEmpty()) return std::nullopt;
    out.kind = liveread::string(json, "kind", defaultKind).toLower();
    out.id = liveread::string(json, "id", out.kind + u':' + out.text);
    return out;
}

} // namespace

std::optional<QString> Nudge::dimension() const { return liveread::nonEmptyString(raw, "dimension"); }

std::optional<Nudge> Nudge::parse(const JSONValue& json) {
    // "message" stands in only when "text" is not a string at all.
    auto text = liveread::string(json, "text");
    if (!text) text = liveread::string(json, "message");
    if (!text || text->isEmpty()) return std::nullopt;
    Nudge nudge;
    nudge.text = std::move(*text);
    nudge.severity = liveread::string(json, "severity", nudge.severity);
    nudge.theme = liveread::string(json, "theme");
    nudge.supersedes = assistItemStrings(json["supersedes"], false);
    nudge.id = liveread::textOrIntegerId(json["id"]).value_or(nudge.theme.value_or(QString()) + u'|' + nudge.text);
    nudge.raw = json;
    return nudge;
}

std::optional<ScreenFrame> ScreenFrame::parse(const JSONValue& json) {
    auto frameId = liveread::nonEmptyString(json, "frame_id");
    if (!frameId) return std::nullopt;
    ScreenFrame frame;
    frame.frameId = std::move(*frameId);
    frame.title = liveread::string(json, "title", QString());
    frame.kind = liveread::string(json, "kind", frame.kind);
    frame.notable = assistItemStrings(json["notable"], true);
    frame.atLabel = liveread::string(json, "at_label", QString());
    frame.atMs = json["at_ms"].intValue().value_or(0);
    frame.digestStatus = liveread::string(json, "digest_status", frame.digestStatus);
    frame.raw = json;
    return frame;
}

std::optional<Tuning> Tuning::parse(const JSONValue& json) {
    auto id = liveread::nonEmptyString(json, "id");
    if (!id) return std::nullopt;
    Tuning tuning;
    tuning.id = std::move(*id);
    tuning.scope = liveread::string(json, "scope", tuning.scope);
    tuning.theme = liveread::string(json, "theme", QString());
    tuning.text = liveread::string(json, "text", QString());
    return tuning;
}

QString Suggestion::kindLabel() const {
    if (kind == u"ask") return L10n::string(QStringLiteral("Ask"));
    if (kind == u"raise") return L10n::string(QStringLiteral("Raise"));
    return L10n::string(QStringLiteral("Say"));
}

std::optional<Suggestion> Suggestion::parse(const JSONValue& json) {
    auto item = assistKindedText(json, QStringLiteral("say"));
    if (!item) return std::nullopt;
    return Suggestion{std::move(item->id), std::move(item->kind), std::move(item->text), liveread::string(json, "theme")};
}

QString Commitment::kindLabel() const {
    static constexpr std::pair<QStringView, const char*> labels[] = {
        {u"date", "Date"}, {u"owner", "Owner"}, {u"price", "Price"}, {u"security", "Security"}, {u"note", "Note"}};
    for (const auto& [value, label] : labels) {
        if (kind == value) return L10n::string(QString::fromLatin1(label));
    }
    return L10n::string(QStringLiteral("Decision"));
}

JSONValue::Object Commitment::payload() const {
    JSONValue::Object out{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}};
    if (!quote.isEmpty()) out.insert(QStringLiteral("quote"), quote);
    return out;
}

std::optional<Commitment> Commitment::parse(const JSONValue& json) {
    auto item = assistKindedText(json, QStringLiteral("decision"));
    if (!item) return std::nullopt;
    return Commitment{std::move(item->id), std::move(item->kind), std::move(item->text),
                      liveread::string(json, "quote", QString())};
}

std::optional<SpeakerSuggestion> SpeakerSuggestion::parse(const JSONValue& json) {
    auto speaker = liveread::nonEmptyString(json, "speaker");
    auto name = liveread::nonEmptyString(json, "name");
    if (!speaker || !name) return std::nullopt;
    SpeakerSuggestion suggestion;
    suggestion.speaker = std::move(*speaker);
    suggestion.name = std::move(*name);
    suggestion.quote = liveread::string(json, "quote", QString());
    const JSONValue& confidence = json["confidence"];
    if (auto number = confidence.asNumber()) {
        suggestion.confidence = *number;
    } else if (const QString* text = confidence.asString()) {
        suggestion.confidence = liveread::finiteNumber(*text).value_or(suggestion.confidence);
    }
    suggestion.onRoster = json["on_roster"].boolValue().value_or(false);
    return suggestion;
}

QString AttendeeSuggestion::detail() const {
    QStringList parts;
    if (!title.isEmpty()) parts.append(title);
    if (!company.isEmpty()) parts.append(company);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<AttendeeSuggestion> AttendeeSuggestion::parse(const JSONValue& json) {
    auto key = liveread::string(json, "key");
    auto name = liveread::nonEmptyString(json, "name");
    if (!key || !name) return std::nullopt;
    return AttendeeSuggestion{std::move(*key), std::move(*name), liveread::string(json, "title", QString()),
                              liveread::string(json, "company", QString()),
                              liveread::string(json, "at_label", QString())};
}

} // namespace pemmo
