#include "capture/MicDevicePolicy.h"

#include <algorithm>

#include "platform/audio/LidState.h"

namespace pemmo::MicDevicePolicy {

namespace {

int rank(AudioInputDevice::Transport t) {
    using T = AudioInputDevice::Transport;
    switch (t) {
    case T::display: return 0;
    case T::thunderbolt: return 1;
    case T::usb: return 2;
    case T::bluetooth: return 3;
    case T::continuity: return 4;
    case T::other: return 5;
    default: return 99;
    }
}

// Names compare by Unicode scalar values, case-sensitively ("Z" before "a").
bool nameLess(const QString& a, const QString& b) {
    const auto ua = a.toUcs4();
    const auto ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Spaces and tabs only: a line break is part of the stored text.
QString trimSpacesAndTabs(const QString& s) {
    qsizetype start = 0, end = s.size();
    while (start < end && (s[start] == u' ' || s[start] == u'\t')) ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t')) --end;
    return s.mid(start, end - start);
}

bool isFallbackCandidate(const std::optional<AudioInputDevice>& d) {
    return d && d->transport == AudioInputDevice::Transport::builtIn;
}

} // namespace

bool isLidClosed() { return LidState::isClosed(); }

std::optional<AudioInputDevice> bestExternal(const QString& excluded, const std::vector<AudioInputDevice>& devices) {
    using T = AudioInputDevice::Transport;
    std::vector<AudioInputDevice> candidates;
    for (const auto& d : devices)
        if (d.id != excluded && d.transport != T::builtIn && d.transport != T::aggregate && d.transport != T::virtualDevice)
            candidates.push_back(d);
    std::stable_sort(candidates.begin(), candidates.end(), [](const AudioInputDevice& a, const AudioInputDevice& b) {
        if (rank(a.transport) != rank(b.transport)) return rank(a.transport) < rank(b.transport);
        return nameLess(a.name, b.name);
    });
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

Choice choose(const std::optional<QString>& preferred, const std::vector<AudioInputDevice>& devices,
              const std::optional<AudioInputDevice>& systemDefault, bool lidClosed) {
    const QString wanted = preferred ? trimSpacesAndTabs(*preferred) : QString();
    if (!wanted.isEmpty()) {
        auto it = std::find_if(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == wanted; });
        if (it != devices.end()) return {*it, Reason::preferred};
        if (lidClosed && isFallbackCandidate(systemDefault)) {
            if (auto external = bestExternal(systemDefault->id, devices)) return {external, Reason::preferredUnavailable};
        }
        return {systemDefault, Reason::preferredUnavailable};
    }
    if (lidClosed && isFallbackCandidate(systemDefault)) {
        if (auto external = bestExternal(systemDefault->id, devices)) return {external, Reason::lidClosedFallback};
    }
    return {systemDefault, Reason::systemDefault};
}

} // namespace pemmo::MicDevicePolicy
