#include "capture/VideoPartPlan.h"

#include <algorithm>

namespace pemmo::VideoPartPlan {

namespace {
qint64 partPlanCeilDiv(qint64 a, qint64 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}
} // namespace

qint64 partSize(qint64 size, const VideoUploadTicket& ticket) {
    qint64 p = std::max<qint64>(std::max(ticket.partSize, ticket.minPartSize), 1);
    const qint64 m = std::max<qint64>(ticket.maxParts, 1);
    if (size > 0 && partPlanCeilDiv(size, p) > m) p = partPlanCeilDiv(size, m);
    return p;
}

std::vector<Part> parts(qint64 size, qint64 partSize) {
    std::vector<Part> result;
    if (size < 1) return result;
    const qint64 step = std::max<qint64>(partSize, 1);
    result.reserve(size_t(partPlanCeilDiv(size, step)));
    for (qint64 offset = 0, number = 1; offset < size; offset += step, ++number)
        result.push_back(Part{number, offset, std::min(step, size - offset)});
    return result;
}

} // namespace pemmo::VideoPartPlan
