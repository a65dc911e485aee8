#include "ui/FrameBeat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace pemmo {

// The shared clock and its one timer, owned by the application object (made with the first
// BeatTimer armed, gone with the application).
class BeatScheduler final : public QObject {
public:
    static BeatScheduler& shared() {
        static QPointer<BeatScheduler> scheduler;
        if (!scheduler) scheduler = new BeatScheduler(QCoreApplication::instance());
        return *scheduler;
    }

    qint64 nowMs() const { return clock_.elapsed(); }
    qint64 currentBeat() const { return serving_ >= 0 ? serving_ : nowMs() / BeatTimer::kIntervalMs; }

    void arm(BeatTimer* timer, qint64 beat) {
        timer->beat_ = std::max(beat, currentBeat() + 1);
        if (!timers_.contains(timer)) timers_.append(timer);
        if (serving_ < 0) rearm();
    }

    void disarm(BeatTimer* timer) {
        timer->beat_ = -1;
        timers_.removeOne(timer);
        if (serving_ < 0) rearm();
    }

private:
    explicit BeatScheduler(QObject* parent) : QObject(parent) {
        clock_.start();
        timer_.setSingleShot(true);
        // A coarse timer fires up to 5 % early or late: a beat would be served twice or late.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &BeatScheduler::fire);
    }

    void fire() {
        // A precise timer can come a millisecond early: that beat is the one served.
        constexpr qint64 kSlackMs = 2;
        serving_ = (nowMs() + kSlackMs) / BeatTimer::kIntervalMs;
        QList<QPointer<BeatTimer>> due;
        for (BeatTimer* timer : std::as_const(timers_))
            if (timer->beat_ <= serving_) due.append(timer);
        for (const QPointer<BeatTimer>& timer : std::as_const(due)) {
            // One fired before may have stopped, re-armed or deleted it.
            if (!timer || timer->beat_ < 0 || timer->beat_ > serving_) continue;
            if (timer->repeating_) {
                timer->beat_ = serving_ + 1;
            } else {
                timer->beat_ = -1;
                timers_.removeOne(timer.data());
            }
            Q_EMIT timer->timeout();
        }
        serving_ = -1;
        rearm();
    }

    void rearm() {
        if (timers_.isEmpty()) {
            timer_.stop();
            return;
        }
        qint64 earliest = timers_.front()->beat_;
        for (BeatTimer* timer : std::as_const(timers_)) earliest = std::min(earliest, timer->beat_);
        timer_.start(int(std::max<qint64>(0, earliest * BeatTimer::kIntervalMs - nowMs())));
    }

    QElapsedTimer clock_;
    QTimer timer_;
    QList<BeatTimer*> timers_;
    qint64 serving_ = -1;
};

BeatTimer::BeatTimer(QObject* parent) : QObject(parent) {}

BeatTimer::~BeatTimer() {
    if (isActive()) BeatScheduler::shared().disarm(this);
}

void BeatTimer::start(int delayMs, Rounding rounding) {
    BeatScheduler& scheduler = BeatScheduler::shared();
    repeating_ = false;
    const qint64 due = scheduler.nowMs() + std::max(0, delayMs);
    const qint64 beat = rounding == Rounding::later ? (due + kIntervalMs - 1) / kIntervalMs
                                                    : (due + kIntervalMs / 2) / kIntervalMs;
    scheduler.arm(this, beat);
}

void BeatTimer::startRepeating() {
    BeatScheduler& scheduler = BeatScheduler::shared();
    repeating_ = true;
    scheduler.arm(this, scheduler.currentBeat() + 1);
}

void BeatTimer::stop() {
    repeating_ = false;
    if (isActive()) BeatScheduler::shared().disarm(this);
}

qint64 BeatTimer::currentBeat() {
    return BeatScheduler::shared().currentBeat();
}

} // namespace pemmo
