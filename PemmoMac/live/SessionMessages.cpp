#include "live/SessionMessages.h"

#include "foundation/JSONValue.h"
#include "live/LiveReading.h"
#include "platform/Clock.h"

namespace pemmo {
namespace {

// The sender of a member message: absent only when "by" is missing or null.
std::optional<Participant> sessionMessageSender(const JSONValue& json) {
    const JSONValue& by = json["by"];
    if (by.isNull()) return std::nullopt;
    return Participant::parse(by);
}

} // namespace

std::optional<HostPrompt> HostPrompt::parse(const JSONValue& json, const Clock& clock) {
    auto id = liveread::textOrIntegerId(json["id"]);
    auto text = liveread::string(json, "text");
    if (!id || !text) return std::nullopt;
    return HostPrompt{std::move(*id), std::move(*text), sessionMessageSender(json), clock.now()};
}

std::optional<HostPrompt> HostPrompt::parse(const JSONValue& json) { return parse(json, Clock::system()); }

std::optional<Flare> Flare::parse(const JSONValue& json, const Clock& clock) {
    auto id = liveread::textOrIntegerId(json["id"]);
    if (!id) return std::nullopt;
    Flare flare;
    flare.id = std::move(*id);
    flare.note = liveread::string(json, "note", QString());
    const JSONValue::Array& lines = json["lines"].arrayValue();
    flare.lines.reserve(qsizetype(lines.size()));
    for (const JSONValue& line : lines) {
        // Strings and numbers in the array still count as lines, with both fields empty.
        flare.lines.append(Line{liveread::string(line, "speaker", QString()), liveread::string(line, "text", QString())});
    }
    flare.by = sessionMessageSender(json);
    flare.receivedAt = clock.now();
    return flare;
}

std::optional<Flare> Flare::parse(const JSONValue& json) { return parse(json, Clock::system()); }

Reaction Reaction::parse(const JSONValue& json) {
    Reaction reaction;
    reaction.id = QUuid::createUuid();
    reaction.emoji = liveread::string(json, "emoji", reaction.emoji);
    reaction.by = sessionMessageSender(json);
    return reaction;
}

} // namespace pemmo
