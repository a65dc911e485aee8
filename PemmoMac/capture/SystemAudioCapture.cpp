#include "capture/SystemAudioCapture.h"

#include <algorithm>
#include <pulse/def.h>
#include <unistd.h>

#include "foundation/L10n.h"
#include "capture/LaneMixer.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

// The server cannot record one playing stream on its own.
bool sysAudioRefusesSingleStreams(int error) { return error == PA_ERR_NOTSUPPORTED || error == PA_ERR_NOTIMPLEMENTED; }

} // namespace

SystemAudioCapture::SystemAudioCapture(PulseContext& context)
    : lane_(context, QStringLiteral("app.pemmo.mac.sysaudio"),
            [this](const float* frames, std::size_t count, PulseSampleFormat format) { handleSamples(frames, count, format); }) {
    // Runs on the server thread; the lane is closed before this object goes.
    lane_.onLost = [this](int error, quint64) {
        const PulseError failure(error, QStringLiteral("system audio"));
        pemmoWarning(logCapture) << "System audio stream stopped:" << Reason(failure.localizedDescription());
        if (onStopped) onStopped(failure);
    };
}

SystemAudioCapture::~SystemAudioCapture() { lane_.stop(); }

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
        const auto pid = PlaybackStreams::processOf(state, input);
        PulseProperties properties = input.properties;
        if (const PulseClient* client = state.client(input.client)) {
            for (auto it = client->properties.begin(); it != client->properties.end(); ++it)
                if (!properties.contains(it.key())) properties.insert(it.key(), it.value());
        }
        const bool byProcess = pid && std::find(pids.begin(), pids.end(), *pid) != pids.end();
        const bool byName = std::any_of(identities.begin(), identities.end(),
                                        [&](const AppIdentity& id) { return id.matchesSoundClient(properties); });
        if (!byProcess && !byName) continue;
        if (auto target = PlaybackStreams::monitorOf(state, input)) out.push_back(std::move(*target));
    }
    return out;
}

std::vector<PulseCaptureTarget> SystemAudioCapture::everythingBut(const PulseServerState& state, qint64 self,
                                                                  bool perStreamCapture) {
    if (perStreamCapture) return PlaybackStreams::allBut(state, self);
    // Everything the default output plays, following the default output when it changes.
    std::vector<PulseCaptureTarget> out;
    if (const PulseSink* sink = state.sinkNamed(state.defaultSink); sink && !sink->monitorSourceName.isEmpty())
        out.push_back(PulseCaptureTarget{sink->monitorSourceName});
    return out;
}

QCoro::Task<void> SystemAudioCapture::start(std::optional<QStringList> apps, CancellationToken token) {
    if (lane_.isRunning() || starting_) co_return;
    // Cancelled by a stop (through the lane) or by the caller.
    const CancellationToken attempt = lane_.attempt().child();
    CancelRegistration link(token, [attempt] { attempt.cancel(); });
    // Cancellations end the waits on this thread, inside the cancelling call (a stop, the
    // destructor, the caller's token), so this object is still whole when a start resumes.
    starting_ = true;
    const bool synced = co_await lane_.waitUntilSynced(attempt);
    starting_ = false;
    attempt.throwIfCancelled();
    if (!synced) throw PulseError(PA_ERR_CONNECTIONREFUSED, QStringLiteral("sound server"));

    const auto state = lane_.context().state();
    if (std::none_of(state->sinks.begin(), state->sinks.end(), [](const PulseSink& s) { return !s.monitorSourceName.isEmpty(); })) {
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
    PulseCapture::Options options;
    options.format = kFormat;
    options.mode = PulseCapture::Mode::follow;
    options.streamName = QStringLiteral("Pemmo system audio");
    options.paceOutputs = true;
    options.wakeEvery = LaneMixer::kLaneWakeEvery;
    PulseCapture::Resolver resolver;
    if (!matched.isEmpty()) {
        resolver = [matched, running](const PulseServerState& s) { return targetsFor(s, matched, running); };
    } else {
        const qint64 self = ::getpid();
        auto refused = perStreamRefused_;
        resolver = [self, refused](const PulseServerState& s) { return everythingBut(s, self, !refused->load()); };
        options.onTargetRefused = [refused](const PulseCaptureTarget& target, int error) {
            if (target.sinkInput != 0xffffffffu && sysAudioRefusesSingleStreams(error) && !refused->exchange(true))
                pemmoWarning(logCapture) << "Sound server cannot record single streams; recording the default output";
        };
    }
    attempt.throwIfCancelled();

    starting_ = true;
    for (int tries = 0;; ++tries) {
        std::optional<PulseError> failure;
        try {
            // Named copies, not temporaries of the co_await expression (g++ 12).
            PulseCapture::Resolver pass = resolver;
            co_await lane_.openSession(std::move(pass), options, attempt);
        } catch (const PulseError& e) {
            failure = e;
        } catch (const Cancelled&) {
            starting_ = false;
            throw;
        }
        if (attempt.isCancelled()) {
            starting_ = false;
            throw Cancelled();
        }
        if (!failure) break;
        // A server that refuses single streams at the start gets the default output's monitor.
        if (tries > 0 || !matched.isEmpty() || !sysAudioRefusesSingleStreams(failure->code())) {
            starting_ = false;
            throw *failure;
        }
        perStreamRefused_->store(true);
    }
    starting_ = false;
    {
        std::lock_guard lock(stateLock_);
        captured_ = matched;
    }
    const QString what = apps ? apps->join(QStringLiteral(", ")) : QStringLiteral("all apps");
    pemmoInfo(logCapture).nospace() << "System audio capture started (" << what << ")";
}

QCoro::Task<void> SystemAudioCapture::stop() {
    starting_ = false;
    lane_.stop();
    lane_.queue().sync([this] { resampler_.reset(); });
    co_return;
}

QStringList SystemAudioCapture::capturedBundleIdentifiers() const {
    std::lock_guard lock(stateLock_);
    return captured_;
}

bool SystemAudioCapture::isCapturing() const { return lane_.isRunning(); }

void SystemAudioCapture::handleSamples(const float* frames, std::size_t count, PulseSampleFormat format) {
    deliverLaneSamples(resampler_, frames, count, double(format.rate), int(format.channels), onSamples, onLevel);
}

} // namespace pemmo
