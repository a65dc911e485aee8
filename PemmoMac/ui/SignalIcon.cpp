#include "ui/SignalIcon.h"

#include <QPainter>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "assistantcore/OruStrandsMark.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

struct SignalBar {
    double height; // in 28ths of the side
    double opacity;
};
constexpr std::array<SignalBar, 3> kSignalBars{{{11, 1}, {21, 1}, {15, 0.72}}};

struct SignalKeyframe {
    double at;
    double scale;
};
constexpr std::array<SignalKeyframe, 4> kSignalKeyframes{{{0.0, 1.0}, {0.38, 0.68}, {0.7, 1.06}, {1.0, 1.0}}};

constexpr double kSignalCycle = 1.5;
constexpr double kSignalDelay = 0.11;

} // namespace

SignalIcon::SignalIcon(qreal size, bool active, bool strands, std::optional<OruActivityForm> activity, QWidget* parent)
    : QWidget(parent), size_(size), active_(active), strands_(strands), activity_(activity) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(1000 / 60);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (strands_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        mark_ = new OruStrandsMark(this);
        mark_->setMarkSize(size_);
        mark_->setScale(2.1);
        mark_->setBleed(1.3);
        mark_->setStill(false);
        mark_->setSpeaking(false);
        mark_->setTipOpacity(0.72);
        mark_->setTimeSource([this] { return now_ ? now_() : FrameClock::now(); });
        layout->addWidget(mark_, 0, Qt::AlignCenter);
    }
    KitAccessibility::setName(this, QString());
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        configureMark();
        updateTimer();
        update();
    });
    configureMark();
}

void SignalIcon::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    configureMark();
    updateTimer();
    update();
}

void SignalIcon::setActivity(std::optional<OruActivityForm> activity) {
    activity_ = activity;
    configureMark();
}

void SignalIcon::setForeground(const QColor& color) {
    // Hosts pass their colour again with every refresh (the meeting panel's capsule at each caption
    // line): the same colour repaints nothing.
    if (foreground_ == color) return;
    foreground_ = color;
    if (mark_) mark_->setForeground(color);
    update();
}

void SignalIcon::setTimeSource(std::function<double()> now) {
    now_ = std::move(now);
    update();
}

QColor SignalIcon::foreground() const {
    return foreground_.value_or(Color::ink().resolve(this));
}

void SignalIcon::configureMark() {
    if (!mark_) return;
    // An idle assistant shows the resting mark whatever activity was last given.
    mark_->setForm(active_ ? std::optional<OruActivityForm>(activity_.value_or(OruActivityForm::think)) : std::nullopt);
    mark_->setReduceMotion(ViewEnvironment::of(this).reduceMotion());
    mark_->setForeground(foreground());
}

bool SignalIcon::barsMoving() const {
    return !strands_ && active_ && !ViewEnvironment::of(this).reduceMotion() && isVisible();
}

void SignalIcon::updateTimer() {
    if (barsMoving() && !FrameClock::isFixed()) {
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
}

void SignalIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void SignalIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

double SignalIcon::barScale(int k, double t) {
    double u = std::fmod(t - kSignalDelay * k, kSignalCycle) / kSignalCycle;
    if (u < 0) u += 1;
    for (std::size_t i = 1; i < kSignalKeyframes.size(); ++i) {
        if (kSignalKeyframes[i].at < u) continue;
        const SignalKeyframe& a = kSignalKeyframes[i - 1];
        const SignalKeyframe& b = kSignalKeyframes[i];
        const double s = (u - a.at) / std::max(b.at - a.at, 0.0001);
        return a.scale + (b.scale - a.scale) * (3 - 2 * s) * s * s;
    }
    return 1.0;
}

void SignalIcon::paintBars(QPainter& painter, const QRectF& rect, const QColor& color, std::optional<double> t) {
    const double side = std::min(rect.width(), rect.height());
    const double unit = side / 28.0;
    const double barWidth = 4 * unit;
    const double spacing = 3 * unit;
    const double total = 3 * barWidth + 2 * spacing;
    double x = rect.center().x() - total / 2;
    const double cy = rect.center().y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < int(kSignalBars.size()); ++k) {
        const double scale = t ? barScale(k, *t) : 1.0;
        const double h = kSignalBars[k].height * unit * scale;
        QColor c = color;
        c.setAlphaF(c.alphaF() * float(kSignalBars[k].opacity));
        painter.setBrush(c);
        const double r = std::min(barWidth, h) / 2;
        painter.drawRoundedRect(QRectF(x, cy - h / 2, barWidth, h), r, r);
        x += barWidth + spacing;
    }
    painter.restore();
}

QSize SignalIcon::sizeHint() const {
    if (mark_) return mark_->sizeHint();
    const int s = int(std::ceil(size_));
    return QSize(s, s);
}

void SignalIcon::paintEvent(QPaintEvent*) {
    if (strands_) return;
    QPainter p(this);
    const QRectF square(QPointF(width() / 2.0 - size_ / 2, height() / 2.0 - size_ / 2), QSizeF(size_, size_));
    const bool moving = active_ && !ViewEnvironment::of(this).reduceMotion();
    paintBars(p, square, foreground(), moving ? std::optional<double>(now_ ? now_() : FrameClock::now()) : std::nullopt);
}

} // namespace pemmo
