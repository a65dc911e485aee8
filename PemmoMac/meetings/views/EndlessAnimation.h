#pragma once
// The repaint beat of an animation that never ends (a breathing halo, a running highlight): the
// owner draws each frame from the frame clock, and this keeps repainting it while it is shown,
// while it has something moving and while the frame clock runs free. Hiding the owner stops it.
#include <QObject>
#include <functional>

class QTimer;
class QWidget;

namespace pemmo {

class EndlessAnimation final : public QObject {
public:
    // `moving` says whether the owner draws anything that moves now (Reduce Motion included).
    EndlessAnimation(QWidget* owner, std::function<bool()> moving);

    bool isRunning() const;
    // Re-evaluates after the owner's state changed (the environment is followed already).
    void refresh();

    // How far into a repeating period `seconds` lies: 0 up to 1.
    static double phase(double seconds, double period);
    // That phase on the kit's ease-out curve.
    static double easedPhase(double seconds, double period);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool shown);

    QWidget* owner_;
    std::function<bool()> moving_;
    QTimer* timer_;
};

} // namespace pemmo
