#include "ui/PulseDot.h"

#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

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
    frames_.clear();
    watch({});
    if (backdrop_.isNull() && !testAttribute(Qt::WA_OpaquePaintEvent)) return;
    backdrop_ = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void PulseDot::watch(const QList<QWidget*>& widgets) {
    for (const QPointer<QWidget>& w : std::as_const(watched_))
        if (w) w->removeEventFilter(this);
    watched_.clear();
    for (QWidget* w : widgets) {
        w->installEventFilter(this);
        watched_ << w;
    }
}

void PulseDot::takeBackdrop() {
    QWidget* window = this->window();
    if (!window || window == this) return;
    const QRect area(mapTo(window, QPoint()), size());
    // Only what lies under the dot is painted: each widget from the window down to the dot's parent
    // draws itself (not its children), and each of their children stacked below that chain and
    // overlapping the dot draws whole. A grab of the window, even of this rectangle alone, would
    // walk every widget in it.
    QList<QWidget*> chain;
    for (QWidget* w = this; w != window; w = w->parentWidget()) chain.prepend(w);
    QList<QWidget*> under{window};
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
    taking_ = true; // the paints the copy sends are not changes
    draw(window, QWidget::DrawWindowBackground);
    QWidget* parent = window;
    for (QWidget* next : std::as_const(chain)) {
        for (QObject* object : parent->children()) {
            if (object == next) break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            if (!sibling->geometry().intersects(QRect(parent->mapFrom(window, area.topLeft()), area.size()))) continue;
            draw(sibling, QWidget::DrawChildren);
            under << sibling;
        }
        if (next != this) {
            draw(next, {});
            under << next;
        }
        parent = next;
    }
    p.end();
    taking_ = false;
    backdropCopies_ += 1;
    backdropAt_ = area.topLeft();
    watch(under);
    // The step pictures stand while the copy shows the same pixels.
    if (backdrop_.isNull() || copy.toImage() != backdrop_.toImage()) {
        backdrop_ = copy;
        frames_.clear();
        paintAsked_ = true;
        update();
    }
    // The copy stands in for everything under the dot: the widgets below need not paint.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void PulseDot::backdropMayHaveChanged() {
    if (retakeQueued_) return;
    retakeQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        retakeQueued_ = false;
        if (stillBackdrop_ && isPulsing() && isVisible() && !backdrop_.isNull()) takeBackdrop();
    }, Qt::QueuedConnection);
}

bool PulseDot::eventFilter(QObject* watched, QEvent* event) {
    // A widget under the dot painting beside it: what it changed may reach under the dot (the
    // dot's own rectangle is left out of the region of every widget under it, as the dot is opaque).
    if (event->type() == QEvent::Paint && !taking_ && !backdrop_.isNull() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QRect around = QRect(backdropAt_, size()).adjusted(-1, -1, 1, 1);
        if (static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window(), QPoint())).intersects(around))
            backdropMayHaveChanged();
    }
    return false;
}

void PulseDot::frame() {
    if (stillBackdrop_ && isPulsing() &&
        (backdrop_.isNull() || mapTo(window(), QPoint()) != backdropAt_ || backdrop_.devicePixelRatio() != devicePixelRatioF()))
        takeBackdrop();
    if (stepAt(FrameClock::now(), size_) != paintedStep_) {
        // The step asked for before was never painted: the dot is out of sight (scrolled away,
        // clipped, covered). It asks no more until it is painted again, which is how it comes
        // back into sight.
        if (stepUnpainted_) return;
        stepUnpainted_ = true;
        paintAsked_ = true;
        update();
    }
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
    stepUnpainted_ = false;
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
    paintedStep_ = isPulsing() ? stepAt(FrameClock::now(), size_) : 0;
    if (std::exchange(stepUnpainted_, false) || !timer_->isActive()) updateTimer();
    const Halo halo = currentHalo();
    const bool asked = std::exchange(paintAsked_, false);
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent) && !backdrop_.isNull()) {
        // A paint the dot did not ask for comes from a change around or under it.
        if (!asked) backdropMayHaveChanged();
        const std::size_t steps = std::size_t(stepsPerPulse(size_));
        if (frames_.size() != steps || framesColor_ != color.rgba()) {
            frames_.assign(steps, QPixmap());
            framesColor_ = color.rgba();
        }
        QPixmap& picture = frames_[std::size_t(paintedStep_)];
        if (picture.isNull()) {
            picture = backdrop_;
            QPainter onPicture(&picture);
            paintDot(onPicture, color, halo);
            framesDrawn_ += 1;
        }
        p.drawPixmap(0, 0, picture);
        return;
    }
    paintDot(p, color, halo);
}

void PulseDot::paintDot(QPainter& p, const QColor& color, const Halo& halo) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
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
