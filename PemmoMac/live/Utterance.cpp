#include "live/Utterance.h"

#include "foundation/JSONValue.h"
#include "live/LiveReading.h"

namespace pemmo {

Utterance::Utterance(QString resultId, QString speaker, QString text, qint64 startMs, qint64 endMs,
                     std::optional<QString> source, bool isPartial)
    : speaker(std::move(speaker)), text(std::move(text)), startMs(startMs), endMs(endMs),
      source(std::move(source)), isPartial(isPartial), resultId_(std::move(resultId)) {}

std::optional<Utterance> Utterance::parse(const JSONValue& json) {
    auto resultId = liveread::string(json, "result_id");
    if (!resultId) return std::nullopt;
    // A time that is not a finite 64-bit number reads as missing, like any other unusable member.
    const qint64 start = json["start_ms"].intValue().value_or(0);
    const qint64 end = json["end_ms"].intValue().value_or(start);
    return Utterance(std::move(*resultId), liveread::string(json, "speaker", QString()),
                     liveread::string(json, "text", QString()), start, end,
                     liveread::string(json, "source"), json["is_partial"].boolValue().value_or(false));
}

} // namespace pemmo
