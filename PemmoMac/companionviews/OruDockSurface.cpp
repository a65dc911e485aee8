#include "companionviews/OruDockSurface.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/Glass.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

qreal smoothstep(qreal t) {
    return t * t * (3 - 2 * t);
}

// The eased reveal value shared by the rect, the shoulders and the surface phase.
qreal easedReveal(qreal progress) {
    return smoothstep(dockClamp01(progress / 0.86));
}

// The strip above docked content: a small grip capsule; the drag region sits over it.
class DockGrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF grip(width() / 2.0 - 16, height() / 2.0 - 1.5, 32, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(std::lround(0.28 * 255))));
        painter.drawRoundedRect(grip, 1.5, 1.5);
    }
};

} // namespace

qreal dockClamp01(qreal value) {
    if (!std::isfinite(value)) return 1;
    return std::clamp<qreal>(value, 0, 1);
}

QRectF revealRect(const QRectF& rect, qreal cameraWidth, qreal progress) {
    const qreal e = easedReveal(progress);
    const qreal w0 = std::clamp<qreal>(cameraWidth, 0, rect.width());
    const qreal g = 1 - std::pow(1 - e, 1.35);
    const qreal width = w0 + g * (rect.width() - w0);
    const qreal height = e * rect.height();
    return QRectF(rect.center().x() - width / 2, rect.top(), width, height);
}

qreal contentPhase(qreal progress) {
    return smoothstep(dockClamp01((dockClamp01(progress) - 0.1) / 0.35));
}

qreal surfacePhase(qreal progress) {
    return smoothstep(dockClamp01((easedReveal(progress) - 0.1) * 2));
}

QPainterPath OruDockReveal::path(const QRectF& rect) const {
    const QRectF r = revealRect(rect, cameraWidth_, progress_);
    if (!(r.height() > 0) || !(r.width() > 0)) return {};
    const qreal e = easedReveal(progress_);
    const qreal n = std::min(r.width(), std::max<qreal>(cameraWidth_, 0));
    const qreal nl = r.center().x() - n / 2;
    const qreal nr = r.center().x() + n / 2;
    // No housing to grow out of (no neck): no shoulders either, a plain rounded shape.
    const qreal d = n > 0 ? std::min(r.height() * 0.25, 16 * e) : 0;
    const qreal side = (r.width() - n) / 2;
    const qreal c = std::max<qreal>(0, std::min({side, qreal(24), (r.height() - d) / 2}));
    const qreal top = r.top();
    const qreal y1 = r.top() + d;
    const qreal bottom = r.bottom();

    QPainterPath p;
    p.moveTo(nl, top);
    p.lineTo(nr, top);
    p.quadTo(QPointF(nr, y1), QPointF(r.right() - c, y1));
    p.quadTo(QPointF(r.right(), y1), QPointF(r.right(), y1 + c));
    p.lineTo(r.right(), bottom - c);
    p.quadTo(QPointF(r.right(), bottom), QPointF(r.right() - c, bottom));
    p.lineTo(r.left() + c, bottom);
    p.quadTo(QPointF(r.left(), bottom), QPointF(r.left(), bottom - c));
    p.lineTo(r.left(), y1 + c);
    p.quadTo(QPointF(r.left(), y1), QPointF(r.left() + c, y1));
    p.quadTo(QPointF(nl, y1), QPointF(nl, top));
    p.closeSubpath();
    return p;
}

QColor dockSurfaceColor(bool dark) {
    const quint32 primary = ThemePalette::current().primaryHex;
    return dark ? Color::fromHex(mixHex(0x0F172A, primary, 0.14)) : Color::fromHex(mixHex(0xFFFFFF, primary, 0.015));
}

double dockOpacity(double opacity, bool reduceTransparency) {
    if (reduceTransparency || !std::isfinite(opacity)) return 1;
    return std::clamp(opacity, 0.2, 1.0);
}

QColor dockFill(const QColor& surface, double opacity, qreal p) {
    const QColor s = surface.toRgb();
    QColor fill = QColor::fromRgbF(float(s.redF() * p), float(s.greenF() * p), float(s.blueF() * p));
    fill.setAlphaF(float(1 - (1 - opacity) * p));
    return fill;
}

// ---- OruDockDragRegion

OruDockDragRegion::OruDockDragRegion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dockDragRegion"));
    setCursor(Qt::OpenHandCursor);
    setToolTip(L10n::string(QStringLiteral("Drag to detach")));
    // The first click acts even when the window is not the active one.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void OruDockDragRegion::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    pressGlobal_ = event->globalPosition();
    windowStart_ = window()->pos();
}

void OruDockDragRegion::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!pressGlobal_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF delta = event->globalPosition() - *pressGlobal_;
    if (!dragging_) {
        if (delta.isNull()) return;
        dragging_ = true;
        if (onBegin) onBegin();
        QWindow* handle = window()->windowHandle();
        if (QGuiApplication::platformName() == QLatin1String("wayland") && handle && handle->startSystemMove()) {
            // The compositor moves it from here; the window's next pointer event ends it.
            systemMove_ = true;
            handle->installEventFilter(this);
            pressGlobal_.reset();
            return;
        }
    }
    window()->move(windowStart_ + delta.toPoint());
}

void OruDockDragRegion::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    pressGlobal_.reset();
    if (dragging_ && !systemMove_) finish();
}

bool OruDockDragRegion::eventFilter(QObject* watched, QEvent* event) {
    if (systemMove_ && watched == window()->windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::MouseButtonPress: finish(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OruDockDragRegion::finish() {
    if (systemMove_)
        if (QWindow* handle = window()->windowHandle()) handle->removeEventFilter(this);
    systemMove_ = false;
    dragging_ = false;
    if (onEnd) onEnd();
}

// ---- OruDockSurface

OruDockSurface::OruDockSurface(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("oruDockSurface"));
    setAttribute(Qt::WA_TranslucentBackground);
    glass_ = new GlassBackground(20, false, false, 1, AdaptiveColor(dockSurfaceColor(false), dockSurfaceColor(true)), this);
    glass_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass_->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = new DockGrip(this);
    strip_->setObjectName(QStringLiteral("dockStrip"));
    strip_->setFixedHeight(int(kStripHeight));
    drag_ = new OruDockDragRegion(strip_);
    drag_->onBegin = [this] {
        if (onDragBegin) onDragBegin();
    };
    drag_->onEnd = [this] {
        if (onDragEnd) onDragEnd();
    };
    column->addWidget(strip_);
    content_->setParent(this);
    column->addWidget(content_, 1);
    fade_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(fade_);

    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        apply();
    });
    apply();
}

OruDockSurface::~OruDockSurface() = default;

void OruDockSurface::setCameraWidth(std::optional<qreal> width) {
    if (width == cameraWidth_) return;
    cameraWidth_ = width;
    apply();
}

void OruDockSurface::setRevealed(bool revealed) {
    if (revealed == revealed_ && animation_->state() != QAbstractAnimation::Running) {
        if (progress_ == (revealed ? 1 : 0)) return;
    }
    revealed_ = revealed;
    animation_->stop();
    const qreal target = revealed ? 1 : 0;
    if (ViewEnvironment::of(this).reduceMotion()) {
        progress_ = target;
        apply();
        return;
    }
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->setDuration(revealed ? kRevealMs : kHideMs);
    animation_->start();
}

void OruDockSurface::setOpacity(double opacity) {
    opacity_ = opacity;
    apply();
}

void OruDockSurface::setProgress(qreal progress) {
    animation_->stop();
    progress_ = progress;
    apply();
}

qreal OruDockSurface::contentOpacity() const {
    return cameraWidth_ ? contentPhase(progress_) : 1;
}

void OruDockSurface::apply() {
    const bool docked = cameraWidth_.has_value();
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    strip_->setVisible(docked);
    glass_->setVisible(!docked);
    if (!docked) {
        glass_->setTranslucency(opacity_);
        glass_->setGeometry(rect());
    } else {
        // Beside a housing the grip is the band and a margin; with none, the whole strip.
        const int regionWidth = *cameraWidth_ > 0 ? int(std::lround(*cameraWidth_ + 48)) : width();
        drag_->setGeometry((width() - regionWidth) / 2, 0, regionWidth, int(kStripHeight));
    }
    const qreal shown = contentOpacity();
    fade_->setOpacity(shown);
    fade_->setEnabled(shown < 1);
    Q_UNUSED(environment);
    applyMask();
    update();
}

void OruDockSurface::applyMask() {
    if (!cameraWidth_) {
        clearMask();
    } else if (const QPainterPath path = OruDockReveal(*cameraWidth_, progress_).path(rect()); path.isEmpty()) {
        // Nothing shows at all: a mask outside the widget hides every pixel.
        setMask(QRegion(-2, -2, 1, 1));
    } else {
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Without a compositor the window's own shape is what the X server shows: it follows the
    // morph, or the window's unpainted room shows black around the growing band.
    reshapeToPaintedWithoutCompositor(this);
}

void OruDockSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    apply();
}

void OruDockSurface::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void OruDockSurface::paintEvent(QPaintEvent*) {
    if (!cameraWidth_) return; // the glass draws the floating surface
    const QPainterPath path = OruDockReveal(*cameraWidth_, progress_).path(rect());
    if (path.isEmpty()) return;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path);
    const qreal p = surfacePhase(progress_);
    const double opacity = dockOpacity(opacity_, environment.reduceTransparency());
    painter.fillPath(path, dockFill(dockSurfaceColor(environment.isDark()), opacity, p));
    // The strip beside the band always stays black.
    painter.save();
    painter.setClipRect(QRectF(0, 0, width(), kStripHeight), Qt::IntersectClip);
    painter.fillPath(path, Qt::black);
    painter.restore();
    QColor hairline = Color::ink().resolve(environment);
    hairline.setAlphaF(float((environment.increaseContrast() ? 0.36 : 0.1) * contentPhase(progress_)));
    painter.setPen(QPen(hairline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace pemmo
