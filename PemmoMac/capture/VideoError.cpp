#include "capture/VideoError.h"

namespace pemmo {

QString VideoError::errorDescription() const {
    switch (kind_) {
    case Kind::Refused:
    case Kind::GaveUp:
        return text_;
    case Kind::Storage:
        return QStringLiteral("storage answered %1").arg(status_);
    case Kind::WriterFailed:
        return QStringLiteral("video writer failed");
    case Kind::RemuxFailed:
        return QStringLiteral("video could not be prepared for upload");
    case Kind::EmptyCapture:
        return QStringLiteral("no video was captured");
    case Kind::TooLarge:
        return QStringLiteral("video is larger than the server accepts");
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

} // namespace pemmo
