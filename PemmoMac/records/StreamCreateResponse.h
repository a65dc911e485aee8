#pragma once
// The answer to opening a recording stream for an event (the segment uploader's first request).
#include <QString>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct StreamCreateResponse {
    QString streamId;
    QString eventId;
    std::optional<qint64> maxSegmentBytes;
    std::optional<qint64> heartbeatIntervalS;

    bool operator==(const StreamCreateResponse&) const = default;
    static std::expected<StreamCreateResponse, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;
};

} // namespace pemmo
