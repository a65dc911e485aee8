#include "ui/OruReveal.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
const QEasingCurve& revealCurve() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}
} // namespace

OruReveal* OruReveal::apply(QWidget* content, bool isNew) {
    auto* reveal = new OruReveal(content, isNew);
    content->setGraphicsEffect(reveal);
    return reveal;
}

OruReveal::OruReveal(QWidget* content, bool isNew)
    : QGraphicsEffect(content), content_(content), isNew_(isNew), timer_(new QTimer(this)) {
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (isSettled() || FrameClock::isFixed()) timer_->stop();
        if (isSettled()) setEnabled(false);
        update();
    });
    content->installEventFilter(this);
    if (content->isVisible()) startAt(FrameClock::now());
    // Settled content draws itself: the effect steps aside.
    if (isSettled()) setEnabled(false);
}

bool OruReveal::reduceMotion() const {
    return ViewEnvironment::of(content_).reduceMotion();
}

double OruReveal::easedAt(double elapsed) {
    const double fraction = std::clamp(elapsed / kDurationSeconds, 0.0, 1.0);
    return revealCurve().valueForProgress(fraction);
}

double OruReveal::progress() const {
    if (!isNew_ || reduceMotion()) return 1;
    if (!start_) return 0;
    return easedAt(FrameClock::now() - *start_);
}

bool OruReveal::isSettled() const {
    if (!isNew_ || reduceMotion()) return true;
    return start_ && FrameClock::now() - *start_ >= kDurationSeconds;
}

void OruReveal::startAt(double seconds) {
    if (!isNew_ || start_) return;
    if (reduceMotion()) {
        // Nothing to animate; the content counts as shown for good.
        start_ = seconds - kDurationSeconds;
        setEnabled(false);
        return;
    }
    start_ = seconds;
    if (!FrameClock::isFixed()) timer_->start();
    update();
}

bool OruReveal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Show) startAt(FrameClock::now());
    return QGraphicsEffect::eventFilter(watched, event);
}

void OruReveal::draw(QPainter* painter) {
    // Settled content is drawn from its snapshot unchanged for this frame only; then the effect
    // steps aside and the live content draws itself. (The snapshot path also places the content
    // right when a widget is rendered into a picture, where drawing the source directly does not.)
    const double t = isSettled() ? 1.0 : progress();
    if (t >= 1) QMetaObject::invokeMethod(this, [this] { setEnabled(false); }, Qt::QueuedConnection);
    if (t <= 0) return; // wholly transparent
    QPoint offset;
    const QPixmap snapshot = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (snapshot.isNull()) return;
    QPixmap shown = snapshot;
    if (t >= 1) {
        painter->drawPixmap(offset, snapshot);
        return;
    }
    const qreal blur = kBlurRadius * (1 - t);
    if (blur > 0.5) {
        // A cheap blur: shrink the snapshot by about the blur radius and draw it back up smoothed.
        const qreal factor = std::clamp(1.0 / (1.0 + blur / 2), 0.1, 1.0);
        const QSize small = (QSizeF(snapshot.size()) * factor).toSize().expandedTo(QSize(1, 1));
        shown = snapshot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(snapshot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(snapshot.devicePixelRatio());
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * t);
    painter->translate(offset.x(), offset.y() + kOffset * (1 - t));
    const qreal scale = Kit::lerp(kScale, 1.0, t);
    painter->scale(scale, scale);
    painter->drawPixmap(0, 0, shown);
    painter->restore();
}

} // namespace pemmo
