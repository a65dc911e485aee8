#include "capture/ProcessAudioTap.h"

#include <algorithm>
#include <pulse/def.h>
#include <unistd.h>

#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr std::size_t kTapMaxReadFrames = 8192; // more than one wake-up's worth: one hand-over to the mixer per wake-up

std::optional<qint64> processOf(const PulseServerState& state, const PulseSinkInput& input) {
    if (auto pid = pulseProcessId(input.properties)) return pid;
    if (const PulseClient* client = state.client(input.client)) return pulseProcessId(client->properties);
    return std::nullopt;
}

bool hasClient(const PulseServerState& state, qint64 pid) {
    return std::any_of(state.clients.begin(), state.clients.end(),
                       [pid](const PulseClient& c) { return pulseProcessId(c.properties) == pid; });
}

} // namespace

ProcessAudioTap::ProcessAudioTap(PulseContext& context) : context_(context) {}

ProcessAudioTap::~ProcessAudioTap() { teardown(); }

std::vector<PulseCaptureTarget> ProcessAudioTap::targetsFor(const PulseServerState& state, const std::vector<qint64>& pids,
                                                            qint64 ownPid) {
    std::vector<PulseCaptureTarget> out;
    for (const auto& input : state.sinkInputs) {
        const PulseSink* sink = state.sink(input.sink);
        if (!sink || sink->monitorSourceName.isEmpty()) continue;
        const auto pid = processOf(state, input);
        const bool wanted = pids.empty() ? pid != ownPid
                                         : (pid && std::find(pids.begin(), pids.end(), *pid) != pids.end());
        if (wanted) out.push_back(PulseCaptureTarget{sink->monitorSourceName, input.index, input.sink});
    }
    return out;
}

QCoro::Task<void> ProcessAudioTap::start(std::vector<qint64> pids) {
    if (isRunning_) co_return;
    if (!co_await context_.waitUntilSynced())
        throw TapError(QStringLiteral("pa_context_connect"), PA_ERR_CONNECTIONREFUSED);

    // A process can be tapped once it is a client of the sound server. An application's helper
    // processes often never are, so the tap needs one of the given processes to be, not all.
    const qint64 ownPid = ::getpid();
    const auto state = context_.state();
    if (pids.empty()) {
        if (!hasClient(*state, ownPid))
            throw TapError(QStringLiteral("TranslatePIDToProcessObject(%1)").arg(ownPid), 0);
    } else if (std::none_of(pids.begin(), pids.end(), [&](qint64 pid) { return hasClient(*state, pid); })) {
        throw TapError(QStringLiteral("TranslatePIDToProcessObject(%1)").arg(pids.front()), 0);
    }

    auto session = std::make_shared<PulseCapture>(context_);
    std::weak_ptr<PulseCapture> weak = session;
    // Runs on the server thread; teardown() closes the session before this object goes.
    session->onData = [this, weak] {
        queue_.async([this, weak] {
            if (auto s = weak.lock()) handleInput(s);
        });
    };
    session_ = session;
    PulseCapture::Options options;
    options.format = kTapFormat;
    options.mode = PulseCapture::Mode::follow;
    options.streamName = QStringLiteral("Pemmo meeting tap");
    // Named, not a temporary of the co_await expression (g++ 12 would destroy that twice).
    PulseCapture::Resolver resolver = [pids, ownPid](const PulseServerState& s) { return targetsFor(s, pids, ownPid); };
    try {
        co_await session->start(std::move(resolver), options);
    } catch (const PulseError& e) {
        session->close();
        if (session_ == session) session_.reset();
        throw TapError(QStringLiteral("pa_stream_connect_record"), e.code());
    }
    if (session_ != session) throw Cancelled(); // torn down while starting
    tapFormat_ = kTapFormat;
    isRunning_ = true;
    qCInfo(logCapture).noquote() << QStringLiteral("Process tap started on %1 pid(s) at %2 Hz")
                                        .arg(pids.size())
                                        .arg(double(kTapFormat.rate), 0, 'f', 6);
}

void ProcessAudioTap::stop() {
    isRunning_ = false;
    teardown();
}

void ProcessAudioTap::teardown() {
    if (session_) {
        session_->close();
        session_.reset();
    }
}

void ProcessAudioTap::handleInput(const std::shared_ptr<PulseCapture>& session) {
    session->rearm();
    const std::size_t channels = kTapFormat.channels;
    if (readBuffer_.size() < kTapMaxReadFrames * channels) readBuffer_.resize(kTapMaxReadFrames * channels);
    const PCMFormat format{double(kTapFormat.rate), int(channels), PCMFormat::SampleType::Float32, true};
    while (const std::size_t frames = session->read(readBuffer_.data(), kTapMaxReadFrames)) {
        const auto samples = resampler_.convert(PCMBufferView::interleaved(format, readBuffer_.data(), qint64(frames)));
        if (samples.empty()) continue;
        if (onSamples) onSamples(samples);
        if (onLevel) onLevel(rmsLevel(samples));
    }
}

} // namespace pemmo
