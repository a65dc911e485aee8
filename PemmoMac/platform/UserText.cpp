#include "platform/UserText.h"

#include <atomic>

namespace pemmo {

namespace {
constinit std::atomic<UserTextLookup> userTextLookup{nullptr};
} // namespace

void setUserTextLookup(UserTextLookup lookup) {
    userTextLookup.store(lookup, std::memory_order_release);
}

QString userText(const char* key) {
    const UserTextLookup lookup = userTextLookup.load(std::memory_order_acquire);
    return lookup ? lookup(key) : QString::fromUtf8(key);
}

} // namespace pemmo
