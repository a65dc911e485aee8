#include "platform/Failure.h"

namespace pemmo {

const char* Failure::what() const noexcept {
    what_ = localizedDescription().toStdString();
    return what_.c_str();
}

QString describeFailure(const std::exception& e) {
    if (auto f = dynamic_cast<const Failure*>(&e)) return f->localizedDescription();
    if (dynamic_cast<const Cancelled*>(&e)) return {};
    return QString::fromUtf8(e.what());
}

} // namespace pemmo
