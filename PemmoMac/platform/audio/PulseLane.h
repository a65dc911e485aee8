#pragma once
// The stream handling every capture lane shares: a record session on the sound server that is
// started and stopped from the lane's owner thread, the session being started kept apart from the
// running one, and the running session's frames handed to the lane on its own serial queue.
//
// A stop ends whatever a start is waiting for (the server's first listing, the streams' start),
// at once and inside the stop call, so no start outlives its lane. Frames of a session that is not
// (or no longer) the running one are read and dropped.
//
// The lane declares its PulseLane last, so that it goes first: the destructor stops the session
// and then drains the queue while the lane's own fields (its converter) are still there.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Async.h"
#include "platform/SerialQueue.h"
#include "platform/audio/PulseCapture.h"

namespace pemmo {

class PulseLane {
public:
    // Called on the queue with interleaved float frames in the session's format.
    using FrameHandler = std::function<void(const float* frames, std::size_t count, PulseSampleFormat format)>;

    PulseLane(PulseContext& context, const QString& queueLabel, FrameHandler onFrames);
    ~PulseLane();
    PulseLane(const PulseLane&) = delete;
    PulseLane& operator=(const PulseLane&) = delete;

    // Server thread, set before the first start: the running session broke (`session` is the
    // serial that openSession() returned; the session is no longer the running one, and the
    // lane's queue closes it: closing it inside the server's callback would break the lock order
    // of PulseCapture.h), or its device was suspended.
    std::function<void(int error, quint64 session)> onLost;
    std::function<void()> onSuspended;

    // The current start attempt: cancelled by stop(). A start passes it to every wait.
    CancellationToken attempt() const;
    // Waits for the server's first listing; false when it did not come in time or the attempt
    // was cancelled.
    QCoro::Task<bool> waitUntilSynced(CancellationToken token);
    // Opens a session with `resolver` and `options`; on success it becomes the running session and
    // its serial is returned. Fails with PulseError (nothing left open), or Cancelled when `token`
    // was cancelled or stop() came first.
    QCoro::Task<quint64> openSession(PulseCapture::Resolver resolver, PulseCapture::Options options,
                                     CancellationToken token);
    // Cancels the attempt in progress and closes the sessions; never fails.
    void stop();

    bool isRunning() const;
    // Serial of the running session; 0 when none runs.
    quint64 runningSession() const;
    // Streams the running session records right now, and whether it has recorded any since it
    // started (a following session may have none at first).
    int streamCount() const;
    bool hasRecordedAnyStream() const;

    SerialQueue& queue() { return queue_; }
    PulseContext& context() { return context_; }

private:
    void drain(const std::shared_ptr<PulseCapture>& session, PulseSampleFormat format); // on queue_
    void handleLost(const std::shared_ptr<PulseCapture>& session, quint64 serial, int error);

    PulseContext& context_;
    FrameHandler onFrames_;
    mutable std::mutex mutex_;
    std::shared_ptr<PulseCapture> running_; // guarded by mutex_
    std::shared_ptr<PulseCapture> pending_; // the one being started; guarded by mutex_
    quint64 runningSerial_ = 0;             // guarded by mutex_
    quint64 nextSerial_ = 0;                // owner thread
    CancellationToken attempt_;             // guarded by mutex_
    std::vector<float> readBuffer_;         // queue only

    SerialQueue queue_; // last: destroyed first, draining what is queued while the fields above live
};

} // namespace pemmo
