#include "platform/audio/PlaybackStreams.h"

#include <algorithm>

#include "platform/audio/AppIdentity.h"

namespace pemmo::PlaybackStreams {

namespace {
// Deeper than any real process tree; a cycle in a torn /proc reading cannot loop for long.
constexpr int kPlaybackMaxAncestry = 64;
} // namespace

ParentLookup procParents() {
    return [](qint64 pid) { return RunningApplications::parentPid(pid); };
}

std::optional<qint64> processOf(const PulseServerState& state, const PulseSinkInput& input) {
    if (auto pid = pulseProcessId(input.properties)) return pid;
    if (const PulseClient* client = state.client(input.client)) return pulseProcessId(client->properties);
    return std::nullopt;
}

bool belongsTo(qint64 pid, const std::vector<qint64>& family, const ParentLookup& parents) {
    for (int depth = 0; depth < kPlaybackMaxAncestry && pid > 1; ++depth) {
        if (std::find(family.begin(), family.end(), pid) != family.end()) return true;
        const auto parent = parents ? parents(pid) : std::nullopt;
        if (!parent || *parent == pid) return false;
        pid = *parent;
    }
    return false;
}

std::optional<PulseCaptureTarget> monitorOf(const PulseServerState& state, const PulseSinkInput& input) {
    const PulseSink* sink = state.sink(input.sink);
    if (!sink || sink->monitorSourceName.isEmpty()) return std::nullopt;
    return PulseCaptureTarget{sink->monitorSourceName, input.index, input.sink};
}

std::vector<PulseCaptureTarget> of(const PulseServerState& state, const std::vector<qint64>& family,
                                   const ParentLookup& parents) {
    std::vector<PulseCaptureTarget> out;
    for (const auto& input : state.sinkInputs) {
        const auto pid = processOf(state, input);
        if (!pid || !belongsTo(*pid, family, parents)) continue;
        if (auto target = monitorOf(state, input)) out.push_back(std::move(*target));
    }
    return out;
}

bool isServerStream(const PulseSinkInput& input) {
    // PulseAudio also names its protocol module as the owner of every client's stream: only a
    // stream with an owner and no client is the server's own.
    return (input.ownerModule != 0xffffffffu && input.client == 0xffffffffu) ||
           input.properties.contains(QStringLiteral("pulse.module.id")) ||
           input.properties.contains(QStringLiteral("node.link-group"));
}

std::vector<PulseCaptureTarget> allBut(const PulseServerState& state, qint64 self) {
    std::vector<PulseCaptureTarget> out;
    for (const auto& input : state.sinkInputs) {
        if (input.client != 0xffffffffu && input.client == state.ownClient) continue;
        if (isServerStream(input)) continue;
        if (processOf(state, input) == self) continue;
        if (auto target = monitorOf(state, input)) out.push_back(std::move(*target));
    }
    return out;
}

bool hasClient(const PulseServerState& state, const std::vector<qint64>& family, const ParentLookup& parents) {
    for (const auto& client : state.clients)
        if (auto pid = pulseProcessId(client.properties); pid && belongsTo(*pid, family, parents)) return true;
    for (const auto& input : state.sinkInputs)
        if (auto pid = processOf(state, input); pid && belongsTo(*pid, family, parents)) return true;
    return false;
}

} // namespace pemmo::PlaybackStreams
