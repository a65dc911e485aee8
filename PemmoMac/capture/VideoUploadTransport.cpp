#include "capture/VideoUploadTransport.h"

namespace pemmo {

std::optional<VideoUploadTicket> VideoUploadTicket::fromJson(const JSONValue& json) {
    const QString* uploadId = json["upload_id"].asString();
    if (!json.isObject() || !uploadId || uploadId->isEmpty()) return std::nullopt;
    VideoUploadTicket ticket;
    ticket.uploadId = *uploadId;
    ticket.partSize = json["part_size_bytes"].intValue().value_or(kDefaultPartSize);
    ticket.minPartSize = json["min_part_size_bytes"].intValue().value_or(kDefaultMinPartSize);
    ticket.maxParts = json["max_parts"].intValue().value_or(kDefaultMaxParts);
    ticket.maxBytes = json["max_bytes"].intValue().value_or(kDefaultMaxBytes);
    return ticket;
}

} // namespace pemmo
