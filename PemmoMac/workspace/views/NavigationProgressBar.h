#pragma once
// The thin lime bar along the top of a workspace window's page area while its page loads. The
// engine gives no usable progress figure, so the bar simulates one: a run starts at 8 % of the
// width and creeps toward 90 % in steps every 0.18 s that shrink as it nears (0.9 − 0.82 × 0.88^n
// after n steps), each step sliding over 0.18 s; finishing fills the width and fades the bar out
// 0.3 s later over 0.2 s. The bar shows itself only 0.15 s after a run begins (fading in over
// 0.25 s), so a load that completes sooner is never seen. A run that begins while the bar shows
// keeps it showing and starts again from 8 %.
//
// Everything follows the injected clock: the state at any moment (progress, what the fill shows,
// the bar's opacity) is worked out from the times of begin() and finish(), so a test on a manual
// clock reads exact values. A frame timer only repaints while something moves and the bar is on
// screen.
//
// The window places it (3 points high, full width, under the toolbar band, above the page); it
// takes no mouse events, so clicks reach the page beneath. Main thread only.
#include <QWidget>
#include <chrono>
#include <optional>
#include <utility>

class QTimer;

namespace pemmo {

class Clock;

class NavigationProgressBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRevealDelay{150};
    static constexpr std::chrono::milliseconds kStep{180};
    static constexpr std::chrono::milliseconds kFadeInDuration{250};
    static constexpr std::chrono::milliseconds kFadeOutDelay{300};
    static constexpr std::chrono::milliseconds kFadeOutDuration{200};
    static constexpr double kStart = 0.08;
    static constexpr quint32 kFillHex = 0x84CC16;

    explicit NavigationProgressBar(Clock& clock, QWidget* parent = nullptr);

    // Starts a run, or restarts the one in progress.
    void begin();
    // Completes the run; harmless when none is in progress.
    void finish();

    // A run is in progress (between begin and finish).
    bool isRunning() const;
    // The fraction of the width the fill is heading for: 0 before the first run, the creep while
    // running, 1 after a completed run.
    double progress() const;
    // The fraction the fill covers now (behind progress while a step slides).
    double displayedFraction() const;
    // The bar's opacity now, 0…1.
    double opacity() const;

    // The creep after `steps` steps of a run.
    static double creep(int steps);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::chrono::milliseconds now() const;
    double opacityAt(std::chrono::milliseconds t) const;
    double runOpacityAt(std::chrono::milliseconds t) const;
    double fractionAt(std::chrono::milliseconds t) const;
    void updateFrames();

    Clock& clock_;
    std::optional<std::chrono::milliseconds> began_;
    std::optional<std::chrono::milliseconds> finished_;
    // The opacity when the current run began (held until its reveal), and the fill's fraction
    // when it finished (from which it slides to the full width).
    double heldOpacity_ = 0;
    double finishedFrom_ = 0;
    double lastProgress_ = 0;
    // The fill's width in half pixels and the bar's alpha of the last frame asked for.
    std::pair<int, int> paintedLook_{0, 0};
    QTimer* frames_;
};

} // namespace pemmo
