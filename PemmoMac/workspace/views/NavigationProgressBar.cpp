#include "workspace/views/NavigationProgressBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "ui/Tokens.h"

namespace pemmo {

using std::chrono::milliseconds;

namespace {

double ratio(milliseconds part, milliseconds whole) {
    return std::clamp(static_cast<double>(part.count()) / static_cast<double>(whole.count()), 0.0, 1.0);
}

} // namespace

NavigationProgressBar::NavigationProgressBar(Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), frames_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, &NavigationProgressBar::updateFrames);
}

QSize NavigationProgressBar::sizeHint() const {
    return {200, 3};
}

milliseconds NavigationProgressBar::now() const {
    return clock_.monotonic();
}

double NavigationProgressBar::creep(int steps) {
    if (steps <= 0) return kStart;
    return 0.9 - 0.82 * std::pow(0.88, std::max(0, steps));
}

bool NavigationProgressBar::isRunning() const {
    return began_.has_value() && !finished_.has_value();
}

double NavigationProgressBar::progress() const {
    if (!isRunning()) return lastProgress_;
    return creep(static_cast<int>((now() - *began_) / kStep));
}

double NavigationProgressBar::displayedFraction() const {
    return fractionAt(now());
}

double NavigationProgressBar::opacity() const {
    return opacityAt(now());
}

double NavigationProgressBar::fractionAt(milliseconds t) const {
    if (!began_) return 0;
    if (finished_) {
        // From where the fill was to the full width, over one step.
        return finishedFrom_ + (1.0 - finishedFrom_) * ratio(t - *finished_, kStep);
    }
    // Step n starts at began + n × step and slides from the previous creep to its own.
    const int steps = static_cast<int>((t - *began_) / kStep);
    if (steps == 0) return kStart;
    const milliseconds into = t - *began_ - steps * kStep;
    return creep(steps - 1) + (creep(steps) - creep(steps - 1)) * ratio(into, kStep);
}

double NavigationProgressBar::runOpacityAt(milliseconds t) const {
    // The opacity it had when the run began until the reveal, then a fade to fully shown.
    const milliseconds reveal = *began_ + kRevealDelay;
    if (t < reveal) return heldOpacity_;
    return heldOpacity_ + (1.0 - heldOpacity_) * ratio(t - reveal, kFadeInDuration);
}

double NavigationProgressBar::opacityAt(milliseconds t) const {
    if (!began_) return 0;
    if (!finished_) return runOpacityAt(t);
    // A run that finished before its reveal never shows more than it held.
    const bool revealed = *finished_ >= *began_ + kRevealDelay;
    const auto before = [&](milliseconds at) { return revealed ? runOpacityAt(at) : heldOpacity_; };
    const milliseconds fadeStart = *finished_ + kFadeOutDelay;
    if (t < fadeStart) return before(t);
    return before(fadeStart) * (1.0 - ratio(t - fadeStart, kFadeOutDuration));
}

void NavigationProgressBar::begin() {
    const milliseconds t = now();
    heldOpacity_ = opacityAt(t);
    began_ = t;
    finished_.reset();
    updateFrames();
}

void NavigationProgressBar::finish() {
    const milliseconds t = now();
    // An idle bar stays idle; a completing one completes again from where it is.
    if (!isRunning() && opacityAt(t) <= 0) return;
    const double from = fractionAt(t);
    if (!isRunning()) {
        // Completing again: the bar holds what it shows now and waits afresh before fading.
        heldOpacity_ = opacityAt(t);
        began_ = t;
    }
    finished_ = t;
    finishedFrom_ = from;
    lastProgress_ = 1;
    updateFrames();
}

void NavigationProgressBar::updateFrames() {
    const milliseconds t = now();
    // Only a frame that looks different is painted: the bar sits over the page, and in a window
    // with a web view every paint composes the whole window again. The late steps of a creep
    // move the fill by less than a pixel a frame, and nothing shows before the reveal.
    const double alpha = opacityAt(t);
    const double fraction = fractionAt(t);
    const std::pair<int, int> look = alpha <= 0 || fraction <= 0
                                         ? std::pair(0, 0)
                                         : std::pair(int(std::lround(width() * fraction * 2)), int(std::lround(alpha * 255)));
    if (look != paintedLook_) {
        paintedLook_ = look;
        update();
    }
    const bool moving = isRunning() || (finished_ && t < *finished_ + kFadeOutDelay + kFadeOutDuration);
    // A bar off screen (a window started early, or closed while its page loads) needs no frames:
    // showing works out where the bar is by then.
    if (moving && isVisible()) {
        if (!frames_->isActive()) frames_->start();
    } else {
        frames_->stop();
    }
}

void NavigationProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateFrames();
}

void NavigationProgressBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->stop();
}

void NavigationProgressBar::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    const double fraction = displayedFraction();
    if (alpha <= 0 || fraction <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha);
    const qreal w = width() * fraction;
    const qreal h = height();
    // Square at the start, the two trailing corners rounded.
    const qreal r = std::min<qreal>({1.5, w / 2, h / 2});
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w - r, 0);
    path.quadTo(w, 0, w, r);
    path.lineTo(w, h - r);
    path.quadTo(w, h, w - r, h);
    path.lineTo(0, h);
    path.closeSubpath();
    p.fillPath(path, Color::fromHex(kFillHex));
}

} // namespace pemmo
