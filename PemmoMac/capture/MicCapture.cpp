#include "capture/MicCapture.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include "capture/AudioInputDevices.h"
#include "foundation/L10n.h"
#include "capture/LaneMixer.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr std::chrono::milliseconds kMicFragment{80};
constexpr std::chrono::milliseconds kMirrorCatchUp{500};

// The device the lane opens when the chosen one cannot be opened: the server's default source,
// unless that is a monitor of an output (recording it would put the meeting audio on the
// microphone lane), else the first real input.
const PulseSource* micFallbackSource(const PulseServerState& state) {
    if (const PulseSource* d = state.sourceNamed(state.defaultSource); d && !d->isMonitor() && d->channels > 0)
        return d;
    for (const auto& s : state.sources)
        if (!s.isMonitor() && s.channels > 0) return &s;
    return nullptr;
}

} // namespace

MicCapture::MicCapture(Clock& clock, PulseContext& context, QObject* parent)
    : QObject(parent),
      clock_(clock),
      context_(context),
      lane_(context, QStringLiteral("app.pemmo.mac.mic"),
            [this](const float* frames, std::size_t count, PulseSampleFormat format) { convert(frames, count, format); }) {
    // Both run on the server thread; the lane is closed before this object goes.
    lane_.onLost = [this](int error, quint64 session) { postTo(this, [this, session, error] { handleLost(session, error); }); };
    lane_.onSuspended = [this] { postTo(this, [] { pemmoInfo(logCapture) << "Mic session interrupted"; }); };
}

MicCapture::~MicCapture() {
    wantsCapture = false;
    stop();
}

QCoro::Task<void> MicCapture::start() {
    wantsCapture = true;
    if (isRunning_ || starting_) co_return;
    auto guard = guardOf(this);
    starting_ = true;
    const CancellationToken attempt = lane_.attempt();
    // Queued ahead of anything the new stream delivers.
    lane_.queue().async([this] { resampler_.reset(); });

    // Ended at once by a stop (or the lane's end): nothing waits on after its owner.
    co_await lane_.waitUntilSynced(attempt);
    if (!guard || attempt.isCancelled()) throw Cancelled();

    std::optional<quint32> deviceID = resolveDevice ? resolveDevice() : std::nullopt;
    if (!deviceID) {
        if (auto d = AudioInputDevices::systemDefault(*context_.state())) deviceID = d->deviceID;
    }
    const auto usable = [&deviceID](const PulseServerState& state) {
        return deviceID && AudioInputDevices::inputChannelCount(state, *deviceID) > 0 &&
               AudioInputDevices::stringProperty(state, *deviceID, AudioInputDevices::StringProperty::uid) &&
               AudioInputDevices::stringProperty(state, *deviceID, AudioInputDevices::StringProperty::name);
    };
    // The device may have been chosen from another connection's picture of the server, a moment
    // ahead of this lane's (a device just plugged in): the lane's picture is given that moment.
    const auto catchUpUntil = std::chrono::steady_clock::now() + kMirrorCatchUp;
    while (deviceID && !usable(*context_.state()) && std::chrono::steady_clock::now() < catchUpUntil) {
        const bool changed = co_await context_.waitForChange(kMirrorCatchUp, attempt);
        if (!guard || attempt.isCancelled()) throw Cancelled();
        if (!changed) break;
    }
    const auto state = context_.state();
    const PulseSource* source = usable(*state) ? state->source(*deviceID) : nullptr;
    if (!source) source = micFallbackSource(*state);
    if (!source) {
        starting_ = false;
        throw PlatformError(QString::fromLatin1(kErrorDomain), 1, L10n::string(QStringLiteral("No microphone input available.")));
    }
    const QString sourceName = source->name;
    const QString description = source->description;
    buffersSeen_ = 0;

    PulseCapture::Options options;
    options.format = PulseSampleFormat{source->rate, source->channels};
    options.mode = PulseCapture::Mode::fixed;
    options.dontMove = true; // a vanished device ends the stream; the lane reopens by its own rule
    options.fragment = kMicFragment;
    options.streamName = QStringLiteral("Pemmo microphone");
    options.wakeEvery = LaneMixer::kLaneWakeEvery;
    // Named, not a temporary of the co_await expression (g++ 12 would destroy that twice).
    PulseCapture::Resolver resolver = [sourceName](const PulseServerState&) {
        return std::vector{PulseCaptureTarget{sourceName}};
    };
    try {
        sessionSerial_ = co_await lane_.openSession(std::move(resolver), options, attempt);
    } catch (const PulseError& e) {
        if (!guard || attempt.isCancelled()) throw Cancelled();
        starting_ = false;
        pemmoWarning(logCapture).noquote() << "Mic stream refused:" << Reason(e.localizedDescription());
        throw PlatformError(QString::fromLatin1(kErrorDomain), 2,
                            L10n::string(QStringLiteral("Could not open the selected microphone.")));
    }
    if (!guard || attempt.isCancelled()) throw Cancelled();

    activeDeviceID_ = deviceID;
    isRunning_ = true;
    starting_ = false;
    pemmoInfo(logCapture).noquote().nospace() << "Mic capture: " << Public(description) << " (" << Public(sourceName) << ")";
}

void MicCapture::stop() {
    if (restart_) {
        restart_->cancel();
        restart_.reset();
    }
    starting_ = false;
    isRunning_ = false;
    activeDeviceID_.reset();
    lane_.stop();
    lane_.queue().async([this] { resampler_.reset(); });
}

void MicCapture::handleLost(quint64 session, int error) {
    if (session != sessionSerial_ || !isRunning_ || !wantsCapture) return;
    if (error == PA_ERR_KILLED) {
        pemmoInfo(logCapture) << "Mic device disconnected — reopening";
    } else {
        const QString reason = error ? QString::fromUtf8(pa_strerror(error)) : QStringLiteral("unknown");
        pemmoWarning(logCapture).noquote() << "Mic session error:" << Reason(reason) << "— reopening";
    }
    lane_.queue().async([this] {
        if (onInterrupted) onInterrupted();
    });
    scheduleReopen();
}

void MicCapture::scheduleReopen() {
    stop();
    wantsCapture = true;
    CancellationToken token;
    restart_ = token;
    spawn(this, reopenAfterDelay(token), "mic reopen");
}

QCoro::Task<void> MicCapture::reopenAfterDelay(CancellationToken token) {
    auto guard = guardOf(this);
    co_await clock_.sleep(kReopenDelay, token);
    if (!guard) co_return;
    restart_.reset();
    if (!wantsCapture) co_return;
    std::optional<QString> failure;
    try {
        co_await start();
    } catch (const Cancelled&) {
    } catch (const Failure& e) {
        failure = e.localizedDescription();
    }
    if (!guard) co_return;
    if (!failure) {
        reopenFailures_ = 0;
        co_return;
    }
    // A sound server that is restarting answers again within seconds: the microphone keeps
    // trying while it is wanted, and says so once per outage.
    if (reopenFailures_++ == 0) pemmoWarning(logCapture).noquote() << "Mic reopen failed:" << Public(*failure) << "(trying again)";
    if (wantsCapture && !isRunning_ && !restart_) scheduleReopen();
}

void MicCapture::convert(const float* frames, std::size_t count, PulseSampleFormat format) {
    if (buffersSeen_.fetch_add(1) == 0) {
        pemmoInfo(logCapture) << "Mic stream:" << double(format.rate) << "Hz /" << format.channels << "ch, float=" << true;
    }
    deliverLaneSamples(resampler_, frames, count, double(format.rate), int(format.channels), onSamples, onLevel);
}

} // namespace pemmo
