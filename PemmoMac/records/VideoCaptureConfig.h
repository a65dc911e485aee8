#pragma once
// The workspace's video-capture settings, carried in the recording readiness as "video_capture".
// Reading is lenient: a malformed member falls back to its default, and a value that is not an
// object reads as the all-default configuration (video not available).
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct VideoCaptureConfig {
    bool available = false;  // the workspace offers meeting video at all
    bool enabled = false;    // video is in force for this user; false unless available
    bool preference = false; // the user's own switch, as last saved
    std::optional<QString> reason;
    // Carried and compared only: an upload's limits come with the upload itself.
    std::optional<qint64> partSizeBytes;
    std::optional<qint64> minPartSizeBytes;
    std::optional<qint64> maxParts;
    std::optional<qint64> maxBytes;
    // The "mime_type" values of "accepted", in order; absent when the list is malformed.
    std::optional<QStringList> acceptedMimeTypes;

    bool operator==(const VideoCaptureConfig&) const = default;

    // Never fails.
    static VideoCaptureConfig fromJson(const JSONValue& json);
    JSONValue toJson() const;

    // No list, an empty list, or an entry that begins with "video/mp4" in any letter case.
    bool acceptsMP4() const;
};

} // namespace pemmo
