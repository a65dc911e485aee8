#pragma once
// Which of the sound server's playing streams (sink inputs) belong to which processes. The meeting
// lanes record such streams one by one through monitor streams, on whatever output each plays.
//
// An application's process counts with its descendants: applications often play from a child
// process (a launcher, a separate audio or renderer process). Parents come from /proc.
#include <functional>
#include <optional>
#include <vector>

#include "platform/audio/PulseCapture.h"
#include "platform/audio/PulseContext.h"

namespace pemmo::PlaybackStreams {

// The parent of a process, absent when it is not running (or for the first process).
using ParentLookup = std::function<std::optional<qint64>(qint64 pid)>;
// Parents as /proc (or `procRoot`, for tests) tells them.
ParentLookup procParents();

// The process a playing stream belongs to: its own "application.process.id", else its client's.
std::optional<qint64> processOf(const PulseServerState& state, const PulseSinkInput& input);
// Whether `pid` is one of `family` or descends from one of them.
bool belongsTo(qint64 pid, const std::vector<qint64>& family, const ParentLookup& parents);

// Monitor targets of the playing streams of `family` (with descendants).
std::vector<PulseCaptureTarget> of(const PulseServerState& state, const std::vector<qint64>& family,
                                   const ParentLookup& parents);
// Monitor targets of every playing stream except those of process `self` (and of this program's
// own connection) and those the server plays itself. A stream that names no process is kept: it
// is not this program's. Processes this program started are other applications here.
std::vector<PulseCaptureTarget> allBut(const PulseServerState& state, qint64 self);
// Whether the sound server plays this stream itself on behalf of a module (a loopback, a remap or
// virtual sink, a filter chain or equalizer): it carries a copy of what applications play, so
// recording it as well would hear each sound twice. PulseAudio names the owning module (and no
// client; a client's stream names the protocol module as its owner); PipeWire's
// server names it for modules loaded through it ("pulse.module.id") and links the two sides of its
// own filters and loopbacks in a group ("node.link-group").
bool isServerStream(const PulseSinkInput& input);
// Whether a client of the server (or one of its streams) belongs to `family`.
bool hasClient(const PulseServerState& state, const std::vector<qint64>& family, const ParentLookup& parents);

// The monitor target of one playing stream; absent when its output has no monitor.
std::optional<PulseCaptureTarget> monitorOf(const PulseServerState& state, const PulseSinkInput& input);

} // namespace pemmo::PlaybackStreams
