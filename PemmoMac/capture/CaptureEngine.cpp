#include "capture/CaptureEngine.h"

#include <QCollator>
#include <QCoreApplication>
#include <algorithm>
#include <pulse/def.h>

#include "foundation/L10n.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

QString localized(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString trFormat(const char* key, const QString& argument) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), {argument});
}

QString trimSpacesAndTabs(const QString& s) {
    qsizetype start = 0, end = s.size();
    while (start < end && (s[start] == u' ' || s[start] == u'\t')) ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t')) --end;
    return s.mid(start, end - start);
}

} // namespace

CaptureEngine::CaptureEngine(UserDefaults& defaults, Clock& clock, PulseContext& context, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), context_(context) {
    selectedInputUID_ = defaults_.string(kMicDeviceKey).value_or(QString());
    mic_ = std::make_unique<MicCapture>(clock_, context_);
    system_ = std::make_unique<SystemAudioCapture>(context_);

    // The lanes live no longer than the engine (they are its members and go first), so their
    // callbacks may use it directly.
    mic_->onSamples = [this](std::span<const qint16> samples) {
        std::shared_ptr<const std::function<void(std::span<const qint16>)>> tap;
        {
            std::lock_guard lock(callbackMutex_);
            tap = micTap_;
        }
        // The tap first: the push may complete a chunk, and the chunk's consumers then run before
        // it returns. A tap told afterwards would learn of samples that have already left, and
        // would wait for the chunk's hand-over work besides.
        if (tap && *tap) (*tap)(samples);
        mixer_.push(LaneMixer::Lane::mic, samples);
    };
    mic_->resolveDevice = [this] { return resolveMicDevice(); };
    // A microphone that comes back after its device went away lines up with the meeting lane
    // again, instead of holding it back by the gap.
    mic_->onInterrupted = [this] { mixer_.laneStopped(LaneMixer::Lane::mic); };
    system_->onSamples = [this](std::span<const qint16> samples) { pushMeeting(samples); };
    system_->onStopped = [this](const PlatformError& error) {
        postTo(this, [this, error] { handleSourceLost(error); });
    };
    mixer_.setOnChunk([this](const LaneMixer::Chunk& chunk) { handleChunk(chunk); });

    refreshInputDevices();
    deviceObserver_ = AudioInputDevices::observe([this] { handleDeviceChange(); }, context_);
}

CaptureEngine::~CaptureEngine() {
    // Everything in flight ends here, while this object is whole: a start, a microphone rebind or
    // a tap's replacement resumes inside the stops below (their waits end at once on this thread), sees
    // that it was overtaken and gives up. Then the lanes go, explicitly: after this none of their
    // callbacks (some of which post to this object from other threads) can run.
    ++startGeneration_;
    isRunning_ = false;
    tapReplacement_.cancel();
    laneReconnect_.cancel();
    deviceObserver_.reset();
    mic_->wantsCapture = false;
    mic_->stop();
    if (processTap_) processTap_->stop();
    mic_.reset();
    processTap_.reset();
    system_.reset();
    mixer_.stop();
    mixer_.setOnChunk(nullptr);
}

void CaptureEngine::setPaused(bool paused) {
    if (isPaused_ == paused) return;
    isPaused_ = paused;
    Q_EMIT changed();
}

void CaptureEngine::setOnChunk(std::function<void(const LaneMixer::Chunk&)> onChunk) {
    auto fn = onChunk ? std::make_shared<const std::function<void(const LaneMixer::Chunk&)>>(std::move(onChunk)) : nullptr;
    std::lock_guard lock(callbackMutex_);
    onChunk_ = std::move(fn);
}

void CaptureEngine::setMicTap(std::function<void(std::span<const qint16>)> micTap) {
    auto fn = micTap ? std::make_shared<const std::function<void(std::span<const qint16>)>>(std::move(micTap)) : nullptr;
    std::lock_guard lock(callbackMutex_);
    micTap_ = std::move(fn);
}

void CaptureEngine::pushMeeting(std::span<const qint16> samples) {
    mixer_.push(LaneMixer::Lane::meeting, samples);
}

bool CaptureEngine::processTapEnabled() const {
    const auto value = defaults_.boolean(kProcessTapKey);
    return !(value.has_value() && !*value);
}

QStringList CaptureEngine::bundleIdentifiers(std::optional<MeetingLink::Platform> platform) {
    if (!platform) return {};
    switch (*platform) {
    case MeetingLink::Platform::zoom: return {QStringLiteral("us.zoom.xos")};
    case MeetingLink::Platform::teams: return {QStringLiteral("com.microsoft.teams2"), QStringLiteral("com.microsoft.teams")};
    case MeetingLink::Platform::webex:
        return {QStringLiteral("Cisco-Systems.Spark"), QStringLiteral("com.cisco.webexmeetingsapp")};
    case MeetingLink::Platform::meet:
    case MeetingLink::Platform::other: return {};
    }
    return {};
}

QStringList CaptureEngine::meetingApplications(std::optional<MeetingLink::Platform> platform) {
    if (platform) return bundleIdentifiers(platform);
    QStringList all;
    for (MeetingLink::Platform each : MeetingLink::allPlatforms())
        for (const QString& id : bundleIdentifiers(each))
            if (!all.contains(id)) all.append(id);
    return all;
}

std::vector<qint64> CaptureEngine::meetingProcesses(const RunningApplication& app,
                                                    const std::vector<RunningApplication>& running,
                                                    const std::function<bool(qint64 pid)>& inSession) {
    std::vector<qint64> out;
    // An empty identifier would make every process part of the family.
    if (app.bundleIdentifier && !app.bundleIdentifier->isEmpty()) {
        const QStringList parts = app.bundleIdentifier->split(u'.', Qt::SkipEmptyParts);
        const QString prefix = parts.mid(0, 3).join(u'.');
        for (const auto& other : running)
            if (other.bundleIdentifier.value_or(QString()).startsWith(prefix) &&
                (other.pid == app.pid || !inSession || inSession(other.pid)))
                out.push_back(other.pid);
    }
    if (std::find(out.begin(), out.end(), app.pid) == out.end()) out.push_back(app.pid);
    return out;
}

QCoro::Task<void> CaptureEngine::start(std::optional<RunningApplication> app,
                                       std::optional<MeetingLink::Platform> platform, CancellationToken token) {
    if (isRunning_) co_return;
    auto guard = guardOf(this);
    const quint64 generation = ++startGeneration_;
    const bool wasPaused = isPaused_;
    std::exception_ptr failure;

    try {
        co_await mic_->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) throw Cancelled();
    if (generation != startGeneration_) throw Cancelled(); // a stop or another start came first
    if (failure) {
        co_await stop();
        std::rethrow_exception(failure);
    }
    silence_.reset();
    micSilent_ = false;
    micError_.reset();
    Q_EMIT changed();

    bool tapRunning = false;
    if (processTapEnabled() && app) {
        // Only this login session's processes: the same user may run the application elsewhere.
        const auto own = RunningApplications::loginSession(QCoreApplication::applicationPid());
        const auto inSession = [&own](qint64 pid) {
            const auto other = RunningApplications::loginSession(pid);
            return !own || (other && RunningApplications::sameLoginSession(*own, *other));
        };
        const auto pids = meetingProcesses(*app, RunningApplications::list(), inSession);
        // Held by the engine while it starts, so that a stop (or the engine's end) ends the start.
        ProcessAudioTap* tap = makeTap();
        std::optional<QString> tapFailure;
        try {
            co_await tap->start(pids);
        } catch (const ProcessAudioTap::TapError& e) {
            tapFailure = e.localizedDescription();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard) throw Cancelled();
        if (generation != startGeneration_) throw Cancelled(); // that stop dropped the tap
        if (failure) {
            co_await stop();
            std::rethrow_exception(failure);
        }
        if (tapFailure) {
            processTap_->stop();
            processTap_.reset();
            pemmoWarning(logCapture).noquote().nospace() << "Process tap unavailable (" << Reason(*tapFailure)
                                            << "); falling back to system audio";
        } else {
            source_ = Source::tap(pids);
            tapRunning = true;
        }
    }

    if (!tapRunning) {
        auto requested = runningMeetingApplications(platform); // named for g++ 12's co_await
        try {
            co_await system_->start(std::move(requested), token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard) throw Cancelled();
        if (generation != startGeneration_) throw Cancelled();
        if (failure) {
            co_await stop();
            std::rethrow_exception(failure);
        }
        source_ = Source::systemAudio(system_->capturedBundleIdentifiers());
    }

    if (token.isCancelled()) {
        co_await stop();
        throw Cancelled();
    }
    mixer_.queue().sync([this] { mixer_.setPaused(false); });
    isPaused_ = false;
    if (!wasPaused) mixer_.start();
    isRunning_ = true;
    platform_ = platform;
    Q_EMIT changed();
    if (tapRunning) {
        tapWindowStart_ = clock_.monotonic();
        tapPlatform_ = platform;
    }
}

std::optional<QStringList> CaptureEngine::runningMeetingApplications(std::optional<MeetingLink::Platform> platform) {
    const QStringList wanted = bundleIdentifiers(platform);
    if (wanted.isEmpty()) return std::nullopt;
    const auto running = RunningApplications::list();
    QStringList apps;
    for (const QString& id : wanted) {
        if (std::any_of(running.begin(), running.end(), [&](const RunningApplication& r) { return r.bundleIdentifier == id; }))
            apps.append(id);
    }
    if (apps.isEmpty()) return std::nullopt;
    return apps;
}

QCoro::Task<void> CaptureEngine::replaceSilentTap(quint64 generation, std::optional<MeetingLink::Platform> platform,
                                                  CancellationToken token) {
    auto guard = guardOf(this);
    // The application is a client of the sound server but plays nothing the tap can find (a
    // process outside its family, a stream that names no process): a silent lane would lose the
    // meeting, so the system-audio lane takes over.
    pemmoWarning(logCapture) << "Process tap unavailable (no stream of the application after"
                              << qint64(kTapStreamWindow.count() / 1000) << "s); falling back to system audio";
    processTap_->stop();
    processTap_.reset();
    auto requested = runningMeetingApplications(platform); // named for g++ 12's co_await
    std::optional<PlatformError> lost;
    try {
        co_await system_->start(std::move(requested), token);
    } catch (const PlatformError& e) {
        lost = e;
    } catch (const Failure& e) {
        lost = PlatformError(QString::fromLatin1(SystemAudioCapture::kErrorDomain), 0, e.localizedDescription());
    }
    if (!guard || generation != startGeneration_ || !isRunning_) co_return;
    if (lost) {
        handleSourceLost(lost);
        co_return;
    }
    source_ = Source::systemAudio(system_->capturedBundleIdentifiers());
    Q_EMIT changed();
}

QCoro::Task<void> CaptureEngine::stop() {
    auto guard = guardOf(this);
    isRunning_ = false;
    ++startGeneration_;
    tapWindowStart_.reset();
    tapReplacement_.cancel();
    laneReconnect_.cancel();
    mic_->wantsCapture = false;
    mic_->stop();
    co_await system_->stop();
    if (!guard) co_return;
    if (processTap_) {
        processTap_->stop();
        processTap_.reset();
    }
    source_ = Source();
    micLevel_ = 0;
    meetingLevel_ = 0;
    silence_.reset();
    micSilent_ = false;
    Q_EMIT changed();
}

MicDevicePolicy::Choice CaptureEngine::currentChoice() const {
    return MicDevicePolicy::choose(defaults_.string(kMicDeviceKey), AudioInputDevices::list(),
                                   AudioInputDevices::systemDefault(), MicDevicePolicy::isLidClosed());
}

std::optional<quint32> CaptureEngine::resolveMicDevice() {
    const auto choice = currentChoice();
    postTo(this, [this, choice] {
        if (micChoice_ == choice) return;
        micChoice_ = choice;
        Q_EMIT changed();
    });
    if (!choice.device) return std::nullopt;
    return choice.device->deviceID;
}

void CaptureEngine::refreshInputDevices() {
    auto devices = AudioInputDevices::list();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    bool changedAny = devices != inputDevices_;
    inputDevices_ = std::move(devices);
    if (!isRunning_) {
        auto choice = currentChoice();
        changedAny = changedAny || !(choice == micChoice_);
        micChoice_ = std::move(choice);
    }
    if (changedAny) Q_EMIT changed();
}

void CaptureEngine::handleDeviceChange() {
    refreshInputDevices();
    if (!isRunning_ || isPaused_) return;
    const auto choice = currentChoice();
    const auto active = mic_->activeDeviceID();
    const bool same = (!choice.device && !active) || (choice.device && active && choice.device->deviceID == *active);
    if (same) {
        if (!(micChoice_ == choice)) {
            micChoice_ = choice;
            Q_EMIT changed();
        }
        return;
    }
    spawn(this, rebindMicrophone(), "microphone rebind");
}

void CaptureEngine::selectInput(const QString& uid) {
    const QString value = trimSpacesAndTabs(uid);
    if (value == selectedInputUID_) return;
    selectedInputUID_ = value;
    if (value.isEmpty()) defaults_.remove(kMicDeviceKey);
    else defaults_.set(kMicDeviceKey, value);
    micError_.reset();
    if (isRunning_ && !isPaused_) {
        spawn(this, rebindMicrophone(), "microphone rebind");
    } else {
        micChoice_ = currentChoice();
    }
    Q_EMIT changed();
}

QCoro::Task<void> CaptureEngine::rebindMicrophone() {
    auto guard = guardOf(this);
    if (mic_->wantsCapture) {
        mic_->stop();
        std::optional<QString> failure;
        try {
            co_await mic_->start();
        } catch (const Cancelled&) {
            co_return; // a newer rebind or a stop took over
        } catch (const Failure& e) {
            failure = e.localizedDescription();
        }
        if (!guard) co_return;
        if (failure) {
            micError_ = trFormat("Could not switch the microphone: %@", *failure);
            pemmoWarning(logCapture) << "Mic rebind failed:" << Reason(*failure);
        } else {
            micError_.reset();
        }
    } else {
        micError_.reset();
    }
    silence_.reset();
    micSilent_ = false;
    micChoice_ = currentChoice();
    Q_EMIT changed();
}

void CaptureEngine::handleChunk(const LaneMixer::Chunk& chunk) {
    std::shared_ptr<const std::function<void(const LaneMixer::Chunk&)>> consumer;
    {
        std::lock_guard lock(callbackMutex_);
        consumer = onChunk_;
    }
    if (consumer && *consumer) (*consumer)(chunk);
    // The main thread needs only the chunk's figures, not its buffers.
    const float micLevel = chunk.micLevel;
    const float meetingLevel = chunk.meetingLevel;
    const int micPeak = chunk.micPeak;
    postTo(this, [this, micLevel, meetingLevel, micPeak] { handleChunkFigures(micLevel, meetingLevel, micPeak); });
}

void CaptureEngine::handleChunkFigures(float micLevel, float meetingLevel, int micPeak) {
    if (!isRunning_ || isPaused_) return;
    if (tapWindowStart_ && clock_.monotonic() - *tapWindowStart_ >= kTapStreamWindow) {
        tapWindowStart_.reset();
        if (processTap_ && !processTap_->hasTappedAnyStream()) {
            tapReplacement_ = CancellationToken();
            spawn(this, replaceSilentTap(startGeneration_, tapPlatform_, tapReplacement_), "silent tap replacement");
        }
    }
    bool changedAny = false;
    ++levelTick_;
    if (levelTick_ % 2 == 0) {
        changedAny = micLevel_ != micLevel || meetingLevel_ != meetingLevel;
        micLevel_ = micLevel;
        meetingLevel_ = meetingLevel;
    }
    const double now = double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
    if (const auto silent = silence_.update(micPeak, now)) {
        micSilent_ = *silent;
        changedAny = true;
        if (*silent) {
            const QString device = micChoice_.device ? micChoice_.device->name : QStringLiteral("system default");
            pemmoInfo(logCapture).noquote() << "Mic lane silent for" << qint64(silence_.windowSeconds) << "s on"
                                            << Public(device);
        }
    }
    if (changedAny) Q_EMIT changed();
}

ProcessAudioTap* CaptureEngine::makeTap() {
    processTap_ = std::make_unique<ProcessAudioTap>(context_);
    ProcessAudioTap* tap = processTap_.get();
    tap->onSamples = [this](std::span<const qint16> samples) { pushMeeting(samples); };
    // Server thread; the tap goes before the engine does. Only the tap still held counts.
    tap->onLost = [this, tap](int error) {
        postTo(this, [this, tap, error] {
            if (processTap_.get() != tap || source_.kind != Source::Kind::processTap) return;
            handleSourceLost(PulseError(error, QStringLiteral("meeting tap")));
        });
    };
    return tap;
}

void CaptureEngine::handleSourceLost(const std::optional<PlatformError>& reported) {
    if (!isRunning_) return;
    // The person is told what happened in words of theirs: the sound server went away (it comes
    // back by itself, and so does the lane), not the server library's error name.
    std::optional<PlatformError> error = reported;
    if (error && error->domain() == u"PemmoMac.Pulse" &&
        (error->code() == PA_ERR_CONNECTIONTERMINATED || error->code() == PA_ERR_CONNECTIONREFUSED))
        error = PlatformError(QString::fromLatin1(SystemAudioCapture::kErrorDomain), kServerLostCode,
                              localized("The connection to the sound server was lost."));
    const Source lost = source_;
    source_ = Source{Source::Kind::microphoneOnly, {}, {}};
    // The microphone's chunks go on at once instead of waiting for a lane that is gone.
    mixer_.laneStopped(LaneMixer::Lane::meeting);
    meetingLevel_ = 0;
    tapWindowStart_.reset();
    Q_EMIT changed();
    if (onSourceLost) onSourceLost(error);
    // The lane comes back with the server: the meeting loses its sound only while it is down.
    if (lost.kind != Source::Kind::processTap && lost.kind != Source::Kind::screenCaptureKit) return;
    laneReconnect_.cancel();
    laneReconnect_ = CancellationToken();
    spawn(this, reconnectMeetingLane(startGeneration_, lost, laneReconnect_), "meeting lane reconnect");
}

QCoro::Task<void> CaptureEngine::reconnectMeetingLane(quint64 generation, Source lost, CancellationToken token) {
    auto guard = guardOf(this);
    const auto current = [&] { return guard && generation == startGeneration_ && isRunning_ && !token.isCancelled(); };
    bool tap = lost.kind == Source::Kind::processTap;
    // Since when the server is back while the tap finds no client of the application.
    std::optional<std::chrono::milliseconds> tapTriesSince;
    bool logged = false;
    for (;;) {
        const bool synced = co_await context_.waitUntilSynced(std::chrono::seconds(5), token);
        if (!current()) co_return;
        if (synced) {
            std::optional<QString> failure;
            bool cancelled = false;
            if (tap) {
                if (processTap_) processTap_->stop();
                ProcessAudioTap* lane = makeTap();
                try {
                    co_await lane->start(lost.pids);
                } catch (const Cancelled&) {
                    cancelled = true;
                } catch (const Failure& e) {
                    failure = e.localizedDescription();
                }
                if (!current()) co_return;
                if (!failure && !cancelled) {
                    source_ = Source::tap(lost.pids);
                    tapWindowStart_ = clock_.monotonic(); // a tap that finds nothing gives way again
                    tapPlatform_ = platform_;
                    pemmoInfo(logCapture) << "Meeting audio back: process tap";
                    Q_EMIT changed();
                    co_return;
                }
                processTap_->stop();
                processTap_.reset();
                if (!tapTriesSince) tapTriesSince = clock_.monotonic();
                if (clock_.monotonic() - *tapTriesSince >= kTapStreamWindow) {
                    // The application did not come back to the server: what it plays is still
                    // wanted, so the system-audio lane takes over as it does at a start.
                    pemmoWarning(logCapture) << "Process tap unavailable after the sound server returned; falling back to system audio";
                    tap = false;
                    continue;
                }
            } else {
                auto requested = runningMeetingApplications(platform_); // named for g++ 12's co_await
                try {
                    co_await system_->start(std::move(requested), token);
                } catch (const Cancelled&) {
                    cancelled = true;
                } catch (const Failure& e) {
                    failure = e.localizedDescription();
                }
                if (!current()) co_return;
                if (!failure && !cancelled) {
                    source_ = Source::systemAudio(system_->capturedBundleIdentifiers());
                    pemmoInfo(logCapture) << "Meeting audio back: system audio";
                    Q_EMIT changed();
                    co_return;
                }
                co_await system_->stop();
                if (!current()) co_return;
            }
            if (failure && !std::exchange(logged, true))
                pemmoInfo(logCapture) << "Meeting audio not back yet:" << Reason(*failure) << "(trying again)";
        }
        // The next try comes with the next change on the server (a device, the application's
        // stream, the connection itself), at the latest after kMeetingLaneRetry.
        co_await context_.waitForChange(kMeetingLaneRetry, token);
        if (!current()) co_return;
    }
}


QString CaptureEngine::sourceLabel() const {
    switch (source_.kind) {
    case Source::Kind::processTap: return localized("Meeting app + microphone");
    case Source::Kind::screenCaptureKit:
        return source_.apps.isEmpty() ? localized("All system audio + microphone") : localized("Meeting app + microphone");
    case Source::Kind::microphoneOnly: return localized("Microphone only · Meeting audio unavailable");
    case Source::Kind::none: return isPaused_ ? localized("Audio paused") : localized("Audio off");
    }
    return {};
}

QString CaptureEngine::micChoiceLabel() const {
    const QString name = micChoice_.device ? micChoice_.device->name : localized("System default microphone");
    switch (micChoice_.reason) {
    case MicDevicePolicy::Reason::preferred: return name;
    case MicDevicePolicy::Reason::systemDefault: return trFormat("Automatic · %@", name);
    case MicDevicePolicy::Reason::preferredUnavailable:
        return trFormat("Your chosen microphone is not connected · using %@", name);
    case MicDevicePolicy::Reason::lidClosedFallback:
        return trFormat("Lid closed · using %@ instead of the built-in microphone", name);
    }
    return name;
}

std::optional<QString> CaptureEngine::micSilentMessage() const {
    if (!micSilent_) return std::nullopt;
    const QString name = micChoice_.device ? micChoice_.device->name : localized("the system default microphone");
    return trFormat("No sound from %@. Lid closed? Choose the microphone your meeting app uses.", name);
}

} // namespace pemmo
