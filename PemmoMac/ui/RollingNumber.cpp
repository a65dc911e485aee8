#include "ui/RollingNumber.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

RollingNumber::RollingNumber(QString text, QFont font, AdaptiveColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!isRolling() || FrameClock::isFixed()) {
            timer_->stop();
            rollStart_.reset();
        }
        update();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

std::vector<bool> RollingNumber::changedPositions(const QString& from, const QString& to) {
    std::vector<bool> changed(std::size_t(to.size()), true);
    for (qsizetype k = 1; k <= to.size() && k <= from.size(); ++k)
        changed[std::size_t(to.size() - k)] = to.at(to.size() - k) != from.at(from.size() - k);
    return changed;
}

void RollingNumber::setText(const QString& text) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    updateGeometry();
    if (ViewEnvironment::of(this).reduceMotion()) {
        rollStart_.reset();
        timer_->stop();
    } else {
        setRollStart(FrameClock::now());
    }
    update();
}

void RollingNumber::setRollStart(double seconds) {
    rollStart_ = seconds;
    if (!FrameClock::isFixed() && isRolling()) timer_->start();
    update();
}

double RollingNumber::rollProgress() const {
    if (!rollStart_ || ViewEnvironment::of(this).reduceMotion()) return 1;
    const AnimationCurve& curve = Animation::quick();
    const double fraction = std::clamp((FrameClock::now() - *rollStart_) * 1000.0 / curve.durationMs, 0.0, 1.0);
    return curve.easing.valueForProgress(fraction);
}

bool RollingNumber::isRolling() const {
    return rollProgress() < 1;
}

QSize RollingNumber::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const qreal width = std::max(numericTextWidth(text_, font_), numericTextWidth(previous_, font_));
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

void RollingNumber::paintLine(QPainter& painter, const QString& text, const std::vector<bool>& rolling,
                              bool incoming, double progress, qreal baseline) {
    const qreal lineHeight = QFontMetricsF(font_).height();
    // Right-aligned, so matching characters of the old and new text share their cells.
    const qreal left = width() - numericTextWidth(text, font_);
    for (qsizetype k = 0; k < text.size(); ++k) {
        const qreal x = left + numericTextWidth(text.left(k), font_);
        qreal dy = 0;
        qreal opacity = 1;
        if (rolling[std::size_t(k)]) {
            dy = incoming ? (1 - progress) * lineHeight : -progress * lineHeight;
            opacity = incoming ? progress : 1 - progress;
        } else if (!incoming) {
            continue; // drawn once, with the new text
        }
        if (opacity <= 0) continue;
        painter.setOpacity(opacity);
        drawNumericText(painter, QPointF(x, baseline + dy), text.mid(k, 1), font_);
    }
    painter.setOpacity(1);
}

void RollingNumber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.resolve(this));
    painter.setClipRect(rect());
    const QFontMetricsF metrics(font_);
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const double progress = rollProgress();
    if (progress >= 1) {
        paintLine(painter, text_, std::vector<bool>(std::size_t(text_.size()), false), true, 1, baseline);
        return;
    }
    paintLine(painter, previous_, changedPositions(text_, previous_), false, progress, baseline);
    paintLine(painter, text_, changedPositions(previous_, text_), true, progress, baseline);
}

} // namespace pemmo
