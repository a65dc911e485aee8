#include "ui/PulseDot.h"

#include <QEvent>
#include <QList>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

double fractionOfPulse(double seconds) {
    double fraction = std::fmod(seconds, PulseDot::kPeriodSeconds) / PulseDot::kPeriodSeconds;
    if (fraction < 0) fraction += 1;
    return fraction;
}

double eased(double fraction) {
    return Animation::quick().easing.valueForProgress(fraction);
}

PulseDot::Halo haloOfEased(double e) {
    return PulseDot::Halo{Kit::lerp(0.55, 1.0, e), Kit::lerp(0.9, 0.0, e)};
}

constexpr double kShortestStep = 1.0 / 60;

} // namespace

PulseDot::Halo PulseDot::haloAt(double seconds) {
    return haloOfEased(eased(fractionOfPulse(seconds)));
}

int PulseDot::stepsPerPulse(qreal size) {
    // About one step per half pixel the halo's edge travels (0.45 of 1.1 × size), at least 8 so
    // that the fade does not read as a blink.
    return std::clamp(int(std::ceil(2 * 1.1 * size * 0.45)), 8, 24);
}

int PulseDot::stepAt(double seconds, qreal size) {
    const int steps = stepsPerPulse(size);
    return std::clamp(int(std::floor(eased(fractionOfPulse(seconds)) * steps)), 0, steps - 1);
}

PulseDot::Halo PulseDot::haloOfStep(int step, qreal size) {
    const int steps = stepsPerPulse(size);
    return haloOfEased(double(std::clamp(step, 0, steps - 1)) / (steps - 1));
}

double PulseDot::secondsToNextStep(double seconds, qreal size) {
    const int steps = stepsPerPulse(size);
    const double fraction = fractionOfPulse(seconds);
    const int step = stepAt(seconds, size);
    double next = 1; // the last step lasts until the pulse starts over
    if (step < steps - 1) {
        // The ease never decreases: the first moment it reaches the next step, by bisection.
        const double target = double(step + 1) / steps;
        double low = fraction;
        double high = 1;
        for (int i = 0; i < 30 && high - low > 1e-6; ++i) {
            const double middle = (low + high) / 2;
            (eased(middle) >= target ? high : low) = middle;
        }
        next = high;
    }
    return std::max(kShortestStep, (next - fraction) * kPeriodSeconds);
}

PulseDot::PulseDot(AdaptiveColor color, qreal size, bool animating, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), size_(size), animating_(animating), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early, before the step is due
    connect(timer_, &QTimer::timeout, this, &PulseDot::frame);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        dropBackdrop();
        updateTimer();
        update();
    });
}

void PulseDot::setStillBackdrop(bool still) {
    if (still == stillBackdrop_) return;
    stillBackdrop_ = still;
    if (!still) dropBackdrop();
}

void PulseDot::dropBackdrop() {
    if (backdrop_.isNull() && !testAttribute(Qt::WA_OpaquePaintEvent)) return;
    backdrop_ = QPixmap();
    backdropPulse_ = -1;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

bool PulseDot::takeBackdrop() {
    QWidget* window = this->window();
    if (!window || window == this) return false;
    const QRect area(mapTo(window, QPoint()), size());
    // Only what lies under the dot is painted: each widget from the window down to the dot's parent
    // draws itself (not its children), and each of their children stacked below that chain and
    // overlapping the dot draws whole. A grab of the window, even of this rectangle alone, would
    // walk every widget in it once a pulse.
    QList<QWidget*> chain;
    for (QWidget* w = this; w != window; w = w->parentWidget()) chain.prepend(w);
    const qreal ratio = window->devicePixelRatioF();
    QPixmap copy(size() * ratio);
    copy.setDevicePixelRatio(ratio);
    copy.fill(Qt::transparent);
    QPainter p(&copy);
    // `source` in `w`'s coordinates, clipped to it, drawn at its place under the dot.
    const auto draw = [&](QWidget* w, QWidget::RenderFlags flags) {
        const QRect source = QRect(w->mapFrom(window, area.topLeft()), area.size()) & w->rect();
        if (source.isEmpty()) return;
        w->render(&p, w->mapTo(window, source.topLeft()) - area.topLeft(), QRegion(source), flags);
    };
    draw(window, QWidget::DrawWindowBackground);
    QWidget* parent = window;
    for (QWidget* next : std::as_const(chain)) {
        for (QObject* object : parent->children()) {
            if (object == next) break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            if (!sibling->geometry().intersects(QRect(parent->mapFrom(window, area.topLeft()), area.size()))) continue;
            draw(sibling, QWidget::DrawChildren);
        }
        if (next != this) draw(next, {});
        parent = next;
    }
    p.end();
    backdrop_ = copy;
    backdropAt_ = area.topLeft();
    backdropPulse_ = int(std::floor(FrameClock::now() / kPeriodSeconds));
    // The copy stands in for everything under the dot: the widgets below need not paint.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    return true;
}

void PulseDot::frame() {
    if (stillBackdrop_ && isPulsing()) {
        const int pulse = int(std::floor(FrameClock::now() / kPeriodSeconds));
        if (backdrop_.isNull() || pulse != backdropPulse_ || mapTo(window(), QPoint()) != backdropAt_) takeBackdrop();
    }
    if (stepAt(FrameClock::now(), size_) != paintedStep_) update();
    updateTimer();
}

bool PulseDot::isPulsing() const {
    return animating_ && !ViewEnvironment::of(this).reduceMotion();
}

PulseDot::Halo PulseDot::currentHalo() const {
    return isPulsing() ? haloOfStep(stepAt(FrameClock::now(), size_), size_) : Halo{};
}

void PulseDot::updateTimer() {
    if (isPulsing() && isVisible() && !FrameClock::isFixed())
        // A millisecond late rather than early: the step is then surely due.
        timer_->start(int(std::ceil(secondsToNextStep(FrameClock::now(), size_) * 1000)) + 1);
    else
        timer_->stop();
}

void PulseDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void PulseDot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dropBackdrop();
    updateTimer();
}

void PulseDot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) dropBackdrop();
}

void PulseDot::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    dropBackdrop();
}

void PulseDot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dropBackdrop();
}

QSize PulseDot::sizeHint() const {
    const int side = int(std::ceil(2.2 * size_));
    return QSize(side, side);
}

void PulseDot::paintEvent(QPaintEvent*) {
    const QColor color = color_.resolve(this);
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent) && !backdrop_.isNull()) p.drawPixmap(0, 0, backdrop_);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    paintedStep_ = isPulsing() ? stepAt(FrameClock::now(), size_) : 0;
    const Halo halo = currentHalo();
    const qreal haloRadius = 1.1 * size_ * halo.scale;
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::withOpacity(color, 0.35 * halo.opacity));
    p.drawEllipse(c, haloRadius, haloRadius);
    // The glow: the dot's colour at 0.8 fading out over 4 points beyond its edge.
    const qreal r = size_ / 2;
    QRadialGradient glow(c, r + 4);
    glow.setColorAt(0, Kit::withOpacity(color, 0.8));
    glow.setColorAt(r / (r + 4), Kit::withOpacity(color, 0.8));
    glow.setColorAt(1, Kit::withOpacity(color, 0));
    p.setBrush(glow);
    p.drawEllipse(c, r + 4, r + 4);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
}

} // namespace pemmo
