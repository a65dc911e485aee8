#include "capture/MicCapture.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include "capture/AudioInputDevices.h"
#include "foundation/L10n.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr std::size_t kMaxReadFrames = 8192; // more than one wake-up's worth: one hand-over to the mixer per wake-up
constexpr std::chrono::milliseconds kFragment{80};

// The device the lane opens when the chosen one cannot be opened: the server's default source,
// unless that is a monitor of an output (recording it would put the meeting audio on the
// microphone lane), else the first real input.
const PulseSource* fallbackSource(const PulseServerState& state) {
    if (const PulseSource* d = state.sourceNamed(state.defaultSource); d && !d->isMonitor() && d->channels > 0)
        return d;
    for (const auto& s : state.sources)
        if (!s.isMonitor() && s.channels > 0) return &s;
    return nullptr;
}

} // namespace

MicCapture::MicCapture(Clock& clock, PulseContext& context, QObject* parent)
    : QObject(parent), clock_(clock), context_(context) {}

MicCapture::~MicCapture() {
    wantsCapture = false;
    stop();
}

QCoro::Task<void> MicCapture::start() {
    wantsCapture = true;
    if (isRunning_ || starting_) co_return;
    auto guard = guardOf(this);
    starting_ = true;
    const quint64 generation = generation_;
    // Queued ahead of anything the new stream delivers.
    queue_.async([this] { resampler_.reset(); });

    co_await context_.waitUntilSynced();
    if (!guard || generation != generation_) throw Cancelled();

    std::optional<quint32> deviceID = resolveDevice ? resolveDevice() : std::nullopt;
    if (!deviceID) {
        if (auto d = AudioInputDevices::systemDefault()) deviceID = d->deviceID;
    }
    const auto state = context_.state();
    const PulseSource* source = nullptr;
    if (deviceID && AudioInputDevices::inputChannelCount(*state, *deviceID) > 0 &&
        AudioInputDevices::stringProperty(*state, *deviceID, AudioInputDevices::StringProperty::uid) &&
        AudioInputDevices::stringProperty(*state, *deviceID, AudioInputDevices::StringProperty::name)) {
        source = state->source(*deviceID);
    }
    if (!source) source = fallbackSource(*state);
    if (!source) {
        starting_ = false;
        throw PlatformError(QString::fromLatin1(kErrorDomain), 1, L10n::string(QStringLiteral("No microphone input available.")));
    }
    const QString sourceName = source->name;
    const QString description = source->description;
    const PulseSampleFormat format{source->rate, source->channels};

    auto session = std::make_shared<PulseCapture>(context_);
    const quint64 serial = ++sessionSerial_;
    std::weak_ptr<PulseCapture> weak = session;
    // The callbacks run on the server thread; stop() closes the session before this object goes.
    session->onData = [this, weak, format] {
        queue_.async([this, weak, format] {
            if (auto s = weak.lock()) drain(s, format);
        });
    };
    session->onLost = [this, serial](int error) { postTo(this, [this, serial, error] { handleLost(serial, error); }); };
    session->onSuspended = [this] { postTo(this, [] { pemmoInfo(logCapture) << "Mic session interrupted"; }); };
    session_ = session;
    buffersSeen_ = 0;

    PulseCapture::Options options;
    options.format = format;
    options.mode = PulseCapture::Mode::fixed;
    options.dontMove = true; // a vanished device ends the stream; the lane reopens by its own rule
    options.fragment = kFragment;
    options.streamName = QStringLiteral("Pemmo microphone");
    // Named, not a temporary of the co_await expression (g++ 12 would destroy that twice).
    PulseCapture::Resolver resolver = [sourceName](const PulseServerState&) {
        return std::vector{PulseCaptureTarget{sourceName}};
    };
    try {
        co_await session->start(std::move(resolver), options);
    } catch (const PulseError& e) {
        if (!guard || generation != generation_) throw Cancelled();
        session_.reset();
        starting_ = false;
        pemmoWarning(logCapture).noquote() << "Mic stream refused:" << Public(e.localizedDescription());
        throw PlatformError(QString::fromLatin1(kErrorDomain), 2,
                            L10n::string(QStringLiteral("Could not open the selected microphone.")));
    }
    if (!guard || generation != generation_) throw Cancelled();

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
    ++generation_;
    starting_ = false;
    if (session_) {
        session_->close();
        session_.reset();
    }
    queue_.async([this] { resampler_.reset(); });
    isRunning_ = false;
    activeDeviceID_.reset();
}

void MicCapture::handleLost(quint64 session, int error) {
    if (session != sessionSerial_ || !isRunning_ || !wantsCapture) return;
    if (error == PA_ERR_KILLED) {
        pemmoInfo(logCapture) << "Mic device disconnected — reopening";
    } else {
        const QString reason = error ? QString::fromUtf8(pa_strerror(error)) : QStringLiteral("unknown");
        pemmoWarning(logCapture).noquote() << "Mic session error:" << Public(reason) << "— reopening";
    }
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
    try {
        co_await start();
    } catch (const Cancelled&) {
    } catch (const Failure& e) {
        pemmoWarning(logCapture).noquote() << "Mic reopen failed:" << Public(e.localizedDescription());
    }
}

void MicCapture::drain(const std::shared_ptr<PulseCapture>& session, PulseSampleFormat format) {
    session->rearm();
    const std::size_t channels = format.channels;
    if (readBuffer_.size() < kMaxReadFrames * channels) readBuffer_.resize(kMaxReadFrames * channels);
    CapturedStreamDescription description;
    description.sampleRate = format.rate;
    description.channels = channels;
    description.bitsPerChannel = 32;
    description.bytesPerFrame = quint32(4 * channels);
    description.isFloat = true;
    while (const std::size_t frames = session->read(readBuffer_.data(), kMaxReadFrames)) {
        if (buffersSeen_.fetch_add(1) == 0) {
            pemmoInfo(logCapture) << "Mic stream:" << double(format.rate) << "Hz /" << channels << "ch, float=" << true;
        }
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(readBuffer_.data()),
                                               frames * channels * sizeof(float));
        const CapturedAudioBuffer input{description, qint64(frames), std::span(&bytes, 1)};
        if (!monoPCMBuffer(input, mono_)) continue;
        const auto samples = resampler_.convert(mono_.view());
        if (samples.empty()) continue;
        if (onSamples) onSamples(samples);
        if (onLevel) onLevel(rmsLevel(samples));
    }
}

} // namespace pemmo
