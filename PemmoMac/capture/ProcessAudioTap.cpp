#include "capture/ProcessAudioTap.h"

#include <algorithm>
#include <pulse/def.h>
#include <unistd.h>

#include "capture/LaneMixer.h"
#include "platform/Log.h"

namespace pemmo {

ProcessAudioTap::ProcessAudioTap(PulseContext& context)
    : lane_(context, QStringLiteral("app.pemmo.mac.processtap"),
            [this](const float* frames, std::size_t count, PulseSampleFormat format) { handleInput(frames, count, format); }) {
    // Runs on the server thread; the lane is closed before this object goes.
    lane_.onLost = [this](int error, quint64) {
        pemmoWarning(logCapture) << "Process tap stopped:" << Reason(PulseError(error, QStringLiteral("meeting tap")).localizedDescription());
        if (onLost) onLost(error);
    };
}

ProcessAudioTap::~ProcessAudioTap() { teardown(); }

std::vector<PulseCaptureTarget> ProcessAudioTap::targetsFor(const PulseServerState& state, const std::vector<qint64>& pids,
                                                            qint64 ownPid, const PlaybackStreams::ParentLookup& parents) {
    return pids.empty() ? PlaybackStreams::allBut(state, ownPid) : PlaybackStreams::of(state, pids, parents);
}

QCoro::Task<void> ProcessAudioTap::start(std::vector<qint64> pids) {
    if (isRunning_ || starting_) co_return;
    starting_ = true;
    const CancellationToken attempt = lane_.attempt();
    // A teardown ends the wait on this thread, inside the teardown call, so this object is still
    // whole when the start resumes.
    const bool synced = co_await lane_.waitUntilSynced(attempt);
    starting_ = false;
    attempt.throwIfCancelled();
    if (!synced) throw TapError(QStringLiteral("pa_context_connect"), PA_ERR_CONNECTIONREFUSED);

    // A process can be tapped once it (or a process it started) is a client of the sound server.
    // An application's helper processes often never are, so the tap needs one of the given
    // processes to be, not all.
    const qint64 ownPid = ::getpid();
    const auto parents = PlaybackStreams::procParents();
    const auto state = lane_.context().state();
    const std::vector<qint64> clients = pids.empty() ? std::vector<qint64>{ownPid} : pids;
    if (!PlaybackStreams::hasClient(*state, clients, parents))
        throw TapError(QStringLiteral("TranslatePIDToProcessObject(%1)").arg(clients.front()), 0);

    PulseCapture::Options options;
    options.format = kTapFormat;
    options.mode = PulseCapture::Mode::follow;
    options.streamName = QStringLiteral("Pemmo meeting tap");
    options.paceOutputs = true;
    options.wakeEvery = LaneMixer::kLaneWakeEvery;
    // Named, not a temporary of the co_await expression (g++ 12 would destroy that twice).
    PulseCapture::Resolver resolver = [pids, ownPid, parents](const PulseServerState& s) {
        return targetsFor(s, pids, ownPid, parents);
    };
    starting_ = true;
    std::optional<int> refused;
    try {
        co_await lane_.openSession(std::move(resolver), options, attempt);
    } catch (const PulseError& e) {
        refused = e.code();
    } catch (const Cancelled&) {
        starting_ = false;
        throw;
    }
    starting_ = false;
    attempt.throwIfCancelled();
    if (refused) throw TapError(QStringLiteral("pa_stream_connect_record"), *refused);
    tapFormat_ = kTapFormat;
    isRunning_ = true;
    pemmoInfo(logCapture) << "Process tap started on" << pids.size() << "pid(s) at" << double(kTapFormat.rate) << "Hz";
}

void ProcessAudioTap::stop() {
    isRunning_ = false;
    teardown();
}

void ProcessAudioTap::teardown() {
    starting_ = false;
    lane_.stop();
}

void ProcessAudioTap::handleInput(const float* frames, std::size_t count, PulseSampleFormat format) {
    deliverLaneSamples(resampler_, frames, count, double(format.rate), int(format.channels), onSamples, onLevel);
}

} // namespace pemmo
