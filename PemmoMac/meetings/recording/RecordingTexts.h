#pragma once
// The recording's user texts: looked up in the text tables by their English text; and the text and
// kind of a failure caught in a recording's flows.
#include <QString>
#include <exception>

#include "foundation/L10n.h"
#include "platform/Failure.h"

namespace pemmo {

inline QString recordingText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

inline QString recordingErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeFailure(e);
    } catch (...) {
        return {};
    }
}

inline bool recordingIsCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pemmo
