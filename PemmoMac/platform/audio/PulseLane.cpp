#include "platform/audio/PulseLane.h"

#include <algorithm>

namespace pemmo {

namespace {
// More than one wake-up's worth: one hand-over to the lane per wake-up.
constexpr std::size_t kPulseLaneMaxReadFrames = 8192;
} // namespace

PulseLane::PulseLane(PulseContext& context, const QString& queueLabel, FrameHandler onFrames)
    : context_(context), onFrames_(std::move(onFrames)), queue_(queueLabel) {}

PulseLane::~PulseLane() { stop(); }

CancellationToken PulseLane::attempt() const {
    std::lock_guard lock(mutex_);
    return attempt_;
}

QCoro::Task<bool> PulseLane::waitUntilSynced(CancellationToken token) {
    return context_.waitUntilSynced(std::chrono::seconds(5), std::move(token));
}

QCoro::Task<quint64> PulseLane::openSession(PulseCapture::Resolver resolver, PulseCapture::Options options,
                                            CancellationToken token) {
    token.throwIfCancelled();
    auto session = std::make_shared<PulseCapture>(context_);
    const quint64 serial = ++nextSerial_;
    std::weak_ptr<PulseCapture> weak = session;
    // Both run on the server thread; stop() closes every session before this object goes.
    const PulseSampleFormat format = options.format;
    session->onData = [this, weak, format] {
        queue_.async([this, weak, format] {
            if (auto s = weak.lock()) drain(s, format);
        });
    };
    session->onLost = [this, weak, serial](int error) {
        if (auto s = weak.lock()) handleLost(s, serial, error);
    };
    session->onSuspended = [this] {
        if (onSuspended) onSuspended();
    };
    {
        std::lock_guard lock(mutex_);
        pending_ = session;
    }
    // A cancellation of the caller's token closes the session, which ends its start.
    CancelRegistration closeOnCancel(token, [weak] {
        if (auto s = weak.lock()) s->close();
    });
    try {
        co_await session->start(std::move(resolver), std::move(options));
    } catch (...) {
        session->close();
        std::lock_guard lock(mutex_);
        if (pending_ == session) pending_.reset();
        if (token.isCancelled()) throw Cancelled();
        throw;
    }
    std::lock_guard lock(mutex_);
    const bool overtaken = pending_ != session; // stop() came first
    if (!overtaken) pending_.reset();
    if (overtaken || token.isCancelled()) {
        session->close();
        throw Cancelled();
    }
    running_ = session;
    runningSerial_ = serial;
    co_return serial;
}

void PulseLane::stop() {
    std::shared_ptr<PulseCapture> running, pending;
    CancellationToken attempt;
    {
        std::lock_guard lock(mutex_);
        running = std::move(running_);
        pending = std::move(pending_);
        runningSerial_ = 0;
        attempt = std::exchange(attempt_, CancellationToken());
    }
    if (running) running->close();
    if (pending) pending->close();
    // Last, outside the lock: a start waiting on this thread resumes inside this call.
    attempt.cancel();
}

bool PulseLane::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_ != nullptr;
}

quint64 PulseLane::runningSession() const {
    std::lock_guard lock(mutex_);
    return runningSerial_;
}

int PulseLane::streamCount() const {
    std::shared_ptr<PulseCapture> running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    return running ? running->streamCount() : 0;
}

bool PulseLane::hasRecordedAnyStream() const {
    std::shared_ptr<PulseCapture> running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    return running && running->hasRecordedAnyStream();
}

void PulseLane::handleLost(const std::shared_ptr<PulseCapture>& session, quint64 serial, int error) {
    {
        std::lock_guard lock(mutex_);
        if (running_ != session) return;
        running_.reset();
        runningSerial_ = 0;
    }
    // This runs inside a connection's listener, with its loop lock held: closing here would take
    // the watching connection's lock under the capture connection's, against the order that
    // PulseCapture.h sets. The lane's queue closes it, holding no lock; until then the lost
    // session delivers nothing that counts (it is no longer the running one).
    queue_.async([session] { session->close(); });
    if (onLost) onLost(error, serial);
}

void PulseLane::drain(const std::shared_ptr<PulseCapture>& session, PulseSampleFormat format) {
    session->rearm();
    const std::size_t channels = std::max<std::size_t>(1, format.channels);
    if (readBuffer_.size() < kPulseLaneMaxReadFrames * channels) readBuffer_.resize(kPulseLaneMaxReadFrames * channels);
    bool current = false;
    {
        std::lock_guard lock(mutex_);
        current = running_ == session;
    }
    while (const std::size_t frames = session->read(readBuffer_.data(), kPulseLaneMaxReadFrames)) {
        // Not running yet, or a session that is no longer current: its audio is dropped.
        if (current && onFrames_) onFrames_(readBuffer_.data(), frames, format);
    }
}

} // namespace pemmo
