#pragma once
// How "upload.mp4" is cut into numbered parts. Pure functions of the file's size and the upload's
// limits, so a later run for the same spool cuts exactly the same parts.
#include <QtGlobal>
#include <vector>

#include "capture/VideoUploadTransport.h"

namespace pemmo::VideoPartPlan {

struct Part {
    qint64 number = 0; // 1, 2, ...
    qint64 offset = 0;
    qint64 length = 0;
    bool operator==(const Part&) const = default;
};

// The part size for a file of `size` bytes (at least 1): the ticket's part size raised to its
// minimum, enlarged when the file would need more than `maxParts` parts.
qint64 partSize(qint64 size, const VideoUploadTicket& ticket);
// Parts of `partSize` bytes covering `size` bytes, the last one shorter; none for an empty file.
std::vector<Part> parts(qint64 size, qint64 partSize);

} // namespace pemmo::VideoPartPlan
