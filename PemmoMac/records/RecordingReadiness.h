#pragma once
// The recording policy of the current workspace for the signed-in user. Every field is optional.
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"
#include "records/VideoCaptureConfig.h"

namespace pemmo {

struct RecordingReadiness {
    std::optional<QString> workspaceId;
    std::optional<bool> notetakerAvailable;
    std::optional<bool> notetakerManaged;
    // "all": meetings may start automatically; "external": only those with an attendee from
    // another domain; anything else: by hand.
    std::optional<QString> autoJoin;
    std::optional<bool> screenContextAvailable;
    std::optional<bool> firstRecordingSaved;
    std::optional<bool> setupDismissed;
    std::optional<QStringList> blockers; // carried and compared, never interpreted here
    // Read by its own lenient rules; absent only when the member is missing or null.
    std::optional<VideoCaptureConfig> videoCapture;

    bool operator==(const RecordingReadiness&) const = default;

    static std::expected<RecordingReadiness, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;
};

} // namespace pemmo
