#include "capture/SystemAudioCapture.h"

#include <algorithm>
#include <pulse/def.h>

#include "foundation/L10n.h"
#include "platform/Log.h"

namespace pemmo {

namespace {
constexpr std::size_t kSystemAudioMaxReadFrames = 8192; // more than one wake-up's worth: one hand-over to the mixer per wake-up
} // namespace

SystemAudioCapture::SystemAudioCapture(PulseContext& context) : context_(context) {}

SystemAudioCapture::~SystemAudioCapture() {
    std::shared_ptr<PulseCapture> stream, pending;
    {
        std::lock_guard lock(stateLock_);
        stream = std::move(stream_);
        pending = std::move(pending_);
    }
    if (stream) stream->close();
    if (pending) pending->close();
}

std::vector<PulseCaptureTarget> SystemAudioCapture::targetsFor(const PulseServerState& state, const QStringList& apps,
                                                               const std::vector<RunningApplication>& running) {
    std::vector<qint64> pids;
    for (const auto& app : running)
        if (app.bundleIdentifier && apps.contains(*app.bundleIdentifier)) pids.push_back(app.pid);
    std::vector<AppIdentity> identities;
    for (const QString& id : apps)
        if (auto identity = AppIdentity::forBundleIdentifier(id)) identities.push_back(std::move(*identity));

    std::vector<PulseCaptureTarget> out;
    for (const auto& input : state.sinkInputs) {
        const PulseSink* sink = state.sink(input.sink);
        if (!sink || sink->monitorSourceName.isEmpty()) continue;
        auto pid = pulseProcessId(input.properties);
        PulseProperties properties = input.properties;
        if (const PulseClient* client = state.client(input.client)) {
            if (!pid) pid = pulseProcessId(client->properties);
            for (auto it = client->properties.begin(); it != client->properties.end(); ++it)
                if (!properties.contains(it.key())) properties.insert(it.key(), it.value());
        }
        const bool byProcess = pid && std::find(pids.begin(), pids.end(), *pid) != pids.end();
        const bool byName = std::any_of(identities.begin(), identities.end(),
                                        [&](const AppIdentity& id) { return id.matchesSoundClient(properties); });
        if (byProcess || byName) out.push_back(PulseCaptureTarget{sink->monitorSourceName, input.index, input.sink});
    }
    return out;
}

QCoro::Task<void> SystemAudioCapture::start(std::optional<QStringList> apps, CancellationToken token) {
    {
        std::lock_guard lock(stateLock_);
        if (stream_ || pending_) co_return;
    }
    if (!co_await context_.waitUntilSynced())
        throw PulseError(PA_ERR_CONNECTIONREFUSED, QStringLiteral("sound server"));

    const auto state = context_.state();
    const PulseSink* output = state->sinkNamed(state->defaultSink);
    if (!output || output->monitorSourceName.isEmpty()) {
        throw PlatformError(QString::fromLatin1(kErrorDomain), 1,
                            L10n::string(QStringLiteral("No audio output available for capture.")));
    }

    // The requested applications that run, in the order of the process list.
    const auto running = RunningApplications::list();
    QStringList matched;
    if (apps && !apps->isEmpty()) {
        for (const auto& app : running)
            if (app.bundleIdentifier && apps->contains(*app.bundleIdentifier) && !matched.contains(*app.bundleIdentifier))
                matched.append(*app.bundleIdentifier);
    }
    PulseCapture::Resolver resolver;
    if (!matched.isEmpty()) {
        resolver = [matched, running](const PulseServerState& s) { return targetsFor(s, matched, running); };
    } else {
        // Everything the default output plays, following the default output when it changes.
        resolver = [](const PulseServerState& s) {
            std::vector<PulseCaptureTarget> out;
            if (const PulseSink* sink = s.sinkNamed(s.defaultSink); sink && !sink->monitorSourceName.isEmpty())
                out.push_back(PulseCaptureTarget{sink->monitorSourceName});
            return out;
        };
    }
    token.throwIfCancelled();

    auto session = std::make_shared<PulseCapture>(context_);
    std::weak_ptr<PulseCapture> weak = session;
    // Both run on the server thread; the destructor closes every session before this object goes.
    session->onData = [this, weak] {
        queue_.async([this, weak] {
            if (auto s = weak.lock()) handleBuffers(s);
        });
    };
    session->onLost = [this, weak](int error) {
        if (auto s = weak.lock()) handleLost(s, error);
    };
    {
        std::lock_guard lock(stateLock_);
        pending_ = session;
    }
    PulseCapture::Options options;
    options.format = kFormat;
    options.mode = PulseCapture::Mode::follow;
    options.streamName = QStringLiteral("Pemmo system audio");
    try {
        co_await session->start(std::move(resolver), options);
    } catch (...) {
        session->close();
        std::lock_guard lock(stateLock_);
        if (pending_ == session) pending_.reset();
        throw;
    }
    {
        std::lock_guard lock(stateLock_);
        const bool overtaken = pending_ != session; // stop() came first
        if (!overtaken) pending_.reset();
        if (!overtaken && !token.isCancelled()) {
            stream_ = session;
            captured_ = matched;
        } else {
            session->close();
            throw Cancelled();
        }
    }
    const QString what = apps ? apps->join(QStringLiteral(", ")) : QStringLiteral("all apps");
    qCInfo(logCapture).noquote() << QStringLiteral("System audio capture started (%1)").arg(what);
}

QCoro::Task<void> SystemAudioCapture::stop() {
    std::shared_ptr<PulseCapture> stream, pending;
    {
        std::lock_guard lock(stateLock_);
        stream = std::move(stream_);
        pending = std::move(pending_);
    }
    if (stream) stream->close();
    if (pending) pending->close();
    queue_.sync([this] { resampler_.reset(); });
    co_return;
}

QStringList SystemAudioCapture::capturedBundleIdentifiers() const {
    std::lock_guard lock(stateLock_);
    return captured_;
}

bool SystemAudioCapture::isCapturing() const {
    std::lock_guard lock(stateLock_);
    return stream_ != nullptr;
}

void SystemAudioCapture::handleLost(const std::shared_ptr<PulseCapture>& session, int error) {
    {
        std::lock_guard lock(stateLock_);
        if (!stream_ || stream_ != session) return;
        stream_.reset();
    }
    session->close();
    const PulseError failure(error, QStringLiteral("system audio"));
    qCWarning(logCapture).noquote() << QStringLiteral("System audio stream stopped: %1").arg(failure.localizedDescription());
    if (onStopped) onStopped(failure);
}

void SystemAudioCapture::handleBuffers(const std::shared_ptr<PulseCapture>& session) {
    session->rearm();
    const std::size_t channels = kFormat.channels;
    if (readBuffer_.size() < kSystemAudioMaxReadFrames * channels) readBuffer_.resize(kSystemAudioMaxReadFrames * channels);
    bool current = false;
    {
        std::lock_guard lock(stateLock_);
        current = stream_ == session;
    }
    if (!current) {
        // Not running yet, or a stream that is no longer current: its audio is dropped.
        while (session->read(readBuffer_.data(), kSystemAudioMaxReadFrames) > 0) {}
        return;
    }
    CapturedStreamDescription description;
    description.sampleRate = kFormat.rate;
    description.channels = channels;
    description.bitsPerChannel = 32;
    description.bytesPerFrame = quint32(4 * channels);
    description.isFloat = true;
    while (const std::size_t frames = session->read(readBuffer_.data(), kSystemAudioMaxReadFrames)) {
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
