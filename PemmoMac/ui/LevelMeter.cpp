#include "ui/LevelMeter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/KitDrawing.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

constexpr qreal kLevelBarWidth = 3;
constexpr qreal kLevelBarSpacing = 2;

} // namespace

bool LevelMeter::isLit(float level, int bar) {
    // Single precision throughout, so the thresholds are exactly the float values 0.1f … 0.9f.
    const float threshold = float(bar + 1) / 5.0f - 0.1f;
    return level >= threshold; // false for NaN
}

int LevelMeter::litBars(float level) {
    int lit = 0;
    for (int i = 0; i < kBars; ++i)
        if (isLit(level, i)) ++lit;
    return lit;
}

LevelMeter::LevelMeter(float level, AdaptiveColor tint, QWidget* parent)
    : QWidget(parent), level_(level), tint_(std::move(tint)), shown_(new SteppedValue(this, litBars(level))) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(float level) {
    level_ = level;
    shown_->moveTo(litBars(level), ViewEnvironment::of(this).reduceMotion());
}

int LevelMeter::shownBars() const {
    return int(std::lround(shown_->value()));
}

QSize LevelMeter::sizeHint() const {
    return QSize(int(kBars * kLevelBarWidth + (kBars - 1) * kLevelBarSpacing), int(barHeight(kBars - 1)));
}

void LevelMeter::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor lit = tint_.resolve(env);
    const QColor unlit = Color::ink().opacity(0.14).resolve(env);
    const qreal total = kBars * kLevelBarWidth + (kBars - 1) * kLevelBarSpacing;
    const qreal x0 = (width() - total) / 2;
    const qreal cy = height() / 2.0;
    const qreal shown = shown_->value();
    for (int i = 0; i < kBars; ++i) {
        const qreal h = barHeight(i);
        // Moving between levels, the bar at the edge fades with the fraction it has reached.
        const qreal amount = std::clamp(shown - i, 0.0, 1.0);
        p.setBrush(Kit::mix(unlit, lit, amount));
        p.drawRoundedRect(QRectF(x0 + i * (kLevelBarWidth + kLevelBarSpacing), cy - h / 2, kLevelBarWidth, h), 1, 1);
    }
}

} // namespace pemmo
