#pragma once
// The beat the stepped decorations of the main thread move on: one clock ticking every
// kIntervalMs (60 ms: half the level meter's 0.12 s course, the finest step the meeting panel's
// animations need) from one origin for every window. Decorations that move at about the same
// time (a meter's step, a caption's push, the caret's blink) then move in the same event, and
// their repaints reach the window as one: in a see-through panel each separate repaint costs a
// wake-up of the main thread, a pass through the window's painting and a round trip to the
// display server. One precise timer serves every BeatTimer, armed for the earliest beat asked for.
//
// A BeatTimer is armed like a single-shot QTimer, for a delay, and fires on a beat: the first beat
// at or after the delay's end (later), or the beat nearest to it (nearest); never on the beat
// being served as it is armed, nor on one already past. A repeating BeatTimer fires on every beat.
// Main thread only.
#include <QObject>

namespace pemmo {

class BeatTimer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 60;
    enum class Rounding { later, nearest };

    explicit BeatTimer(QObject* parent = nullptr);
    ~BeatTimer() override;

    void start(int delayMs, Rounding rounding = Rounding::later);
    // Fires on every beat from the next one until stopped.
    void startRepeating();
    void stop();
    bool isActive() const { return beat_ >= 0; }
    bool isRepeating() const { return repeating_; }

    // The index of the beat it fires on (-1 when stopped), and the beat now (the one being served
    // while timers fire), on the shared clock.
    qint64 beat() const { return beat_; }
    static qint64 currentBeat();

Q_SIGNALS:
    void timeout();

private:
    friend class BeatScheduler;
    qint64 beat_ = -1;
    bool repeating_ = false;
};

} // namespace pemmo
