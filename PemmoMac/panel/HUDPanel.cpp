#include "panel/HUDPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>
#include <cmath>

#include "platform/UserDefaults.h"
#include "ui/FloatingGeometry.h"
#include "platform/x11/WindowBlur.h"
#include "ui/CameraHousing.h"
#include "ui/Glass.h"
#include "ui/HiddenWindows.h"
#include "ui/KitAccessibility.h"
#include "ui/PanelLayout.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

struct HUDSizeGeometry {
    qreal width;
    qreal textAllowanceBase;
    qreal collapsedBase;
    qreal expandedMinimumBase;
};

HUDSizeGeometry hudGeometry(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return {380, 36.08, 52.0, 64.0};
    case HUDPrefs::Size::regular: return {440, 44.0, 52.0, 64.0};
    case HUDPrefs::Size::large: return {560, 59.400000000000006, 60.400000000000006, 72.4};
    }
    return {440, 44.0, 52.0, 64.0};
}

double hudTextFactor(ReadingPreferences::TextSize textSize) {
    switch (textSize) {
    case ReadingPreferences::TextSize::Standard: return 0;
    case ReadingPreferences::TextSize::Larger: return 0.1200000000000001;
    case ReadingPreferences::TextSize::Largest: return 0.25;
    }
    return 0;
}

constexpr int kSnapMilliseconds = 180;
constexpr int kResizeMilliseconds = 200;
constexpr qreal kFloatingInset = 4;
constexpr qreal kSavedPositionAllowance = 40;
constexpr qreal kDefaultBottomGap = 28;

// The panel's window flags, with the kit's reading of our windows installed first: the panel is
// built at launch, before any kit control, and Qt 6.8 makes a window's accessible interface as it
// is built and keeps it; made without the kit's reading, the panel would read as a filler, not a
// window, for good.
Qt::WindowFlags panelWindowFlags() {
    KitAccessibility::install();
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}

} // namespace

HUDPanel::HUDPanel(HUDPrefs& prefs, UserDefaults& defaults, ReadingPreferences& reading, ViewEnvironment& environment)
    : QWidget(nullptr, panelWindowFlags()),
      prefs_(prefs), defaults_(defaults), reading_(reading), environment_(environment) {
    setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty(kFloatingPanelProperty, true);
    setWindowTitle(QStringLiteral("Pemmo"));
    // Not shown in screen shares: nothing on this desktop keeps a window out of a capture, so the
    // preference has no effect here.
    frame_ = QRectF(0, 0, panelWidth(prefs_.size()), panelCollapsedHeight(prefs_.size(), reading_.textSize(), false));
    setFloatingGeometry(this, frame_.toAlignedRect());
    releaseWhenHidden(*this, kPanelReleaseWait);
}

HUDPanel::~HUDPanel() = default;

qreal HUDPanel::panelWidth(HUDPrefs::Size size) {
    return hudGeometry(size).width;
}

qreal HUDPanel::panelTextAllowance(HUDPrefs::Size size, ReadingPreferences::TextSize textSize) {
    return hudGeometry(size).textAllowanceBase * hudTextFactor(textSize);
}

qreal HUDPanel::panelCollapsedHeight(HUDPrefs::Size size, ReadingPreferences::TextSize textSize, bool docked) {
    return panelTextAllowance(size, textSize) + hudGeometry(size).collapsedBase + (docked ? 8 : 0);
}

qreal HUDPanel::expandedMinimumHeight(HUDPrefs::Size size, ReadingPreferences::TextSize textSize) {
    return panelTextAllowance(size, textSize) + hudGeometry(size).expandedMinimumBase;
}

QPointF HUDPanel::snappedOrigin(const QRectF& frame, const QRectF& visible) {
    qreal x = frame.x();
    qreal y = frame.y();
    const qreal w = frame.width();
    const qreal h = frame.height();
    if (x - visible.left() < kSnapDistance) x = visible.left() + kEdgeMargin;
    if (visible.right() - (x + w) < kSnapDistance) x = visible.right() - w - kEdgeMargin;
    if (visible.bottom() - (y + h) < kSnapDistance) y = visible.bottom() - h - kEdgeMargin;
    if (y - visible.top() < kSnapDistance) y = visible.top() + kEdgeMargin;
    // The centre line wins over both side edges.
    if (std::abs(frame.center().x() - visible.center().x()) < kSnapDistance) x = visible.center().x() - w / 2;
    return {x, y};
}

int HUDPanel::blurRadius(double opacity, bool reduceTransparency) {
    if (reduceTransparency || !std::isfinite(opacity)) return 0;
    return opacity < 0.995 ? 18 : 0;
}

QRectF HUDPanel::dockedFrame(const QSizeF& size, const QRectF& housing, const QRectF& visible) {
    const qreal top = std::max(housing.bottom(), visible.top());
    const QRectF frame(housing.center().x() - size.width() / 2, top, size.width(), size.height());
    return PanelLayout::clampFrame(frame, visible, 0);
}

QRectF HUDPanel::resizedFrame(const QRectF& frame, const QSizeF& size, bool keepTop,
                              const std::optional<QRectF>& housing, const QRectF& visible) {
    if (housing) return dockedFrame(size, *housing, visible);
    const bool top = keepTop || frame.center().y() < visible.center().y();
    const qreal y = top ? frame.top() : frame.bottom() - size.height();
    return PanelLayout::clampFrame(QRectF(frame.left(), y, size.width(), size.height()), visible, kFloatingInset);
}

QString HUDPanel::pointToString(const QPointF& point) {
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

QPointF HUDPanel::pointFromString(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

std::optional<QRectF> HUDPanel::screenForSavedPoint(const QPointF& point, const QList<QRectF>& visibleFrames) {
    const qreal a = kSavedPositionAllowance;
    for (const QRectF& visible : visibleFrames) {
        if (visible.adjusted(-a, -a, a, a).contains(point)) return visible;
    }
    return std::nullopt;
}

QRectF HUDPanel::visibleFrameOf(const QScreen* screen) {
    return screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
}

QScreen* HUDPanel::currentScreen() const {
    if (QScreen* screen = QGuiApplication::screenAt(frame_.center().toPoint())) return screen;
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

bool HUDPanel::applyPlacement(QScreen* screen) {
    if (!screen) screen = currentScreen();
    cameraHousing_ = prefs_.placement() == HUDPrefs::Placement::floating ? std::nullopt : cameraHousingRect(screen);
    if (cameraHousing_) setFrameNow(dockedFrame(frame_.size(), *cameraHousing_, visibleFrameOf(screen)));
    return cameraHousing_.has_value();
}

void HUDPanel::placeOnShow() {
    const auto pointerScreen = [] {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        return screen ? screen : QGuiApplication::primaryScreen();
    };
    if (applyPlacement(pointerScreen())) return;
    if (const std::optional<QString> saved = defaults_.string(QString::fromLatin1(kPositionKey))) {
        const QPointF point = pointFromString(*saved);
        QList<QRectF> frames;
        for (const QScreen* screen : QGuiApplication::screens()) frames << visibleFrameOf(screen);
        if (screenForSavedPoint(point, frames)) {
            setFrameNow(QRectF(point, frame_.size()));
            return;
        }
    }
    const QRectF visible = visibleFrameOf(pointerScreen());
    setFrameNow(QRectF(visible.center().x() - frame_.width() / 2, visible.bottom() - kDefaultBottomGap - frame_.height(),
                       frame_.width(), frame_.height()));
}

void HUDPanel::resizePanel(bool animated, bool keepTop, qreal width, qreal height) {
    const QRectF target = resizedFrame(frame_, QSizeF(width, height), keepTop, cameraHousing_,
                                       visibleFrameOf(currentScreen()));
    // An unchanged frame moves nothing: the activity's clock asks for a layout every second.
    if (target == frame_ && geometry() == target.toAlignedRect()) return;
    // A running move (a snap) carries on to the new frame rather than jumping.
    const bool moving = motion_ && motion_->state() == QAbstractAnimation::Running;
    if ((animated || moving) && !reduceMotion() && isVisible()) animateTo(target, kResizeMilliseconds);
    else setFrameNow(target);
}

void HUDPanel::snapToEdges() {
    const QPointF origin = snappedOrigin(frame_, visibleFrameOf(currentScreen()));
    const QRectF target(origin, frame_.size());
    if (reduceMotion()) setFrameNow(target);
    else animateTo(target, kSnapMilliseconds);
}

void HUDPanel::applyBlur(double opacity) {
    setWindowBackgroundBlur(this, blurRadius(opacity, environment_.reduceTransparency()));
}

void HUDPanel::setFrameNow(const QRectF& frame) {
    if (motion_) motion_->stop();
    frame_ = frame;
    const QRect aligned = frame.toAlignedRect();
    if (geometry() != aligned) setFloatingGeometry(this, aligned);
}

void HUDPanel::animateTo(const QRectF& target, int milliseconds) {
    if (motion_) motion_->stop();
    frame_ = target;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(QRectF(geometry()));
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFloatingGeometry(this, value.toRectF().toAlignedRect()); });
    motion_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool HUDPanel::reduceMotion() const {
    return environment_.reduceMotion();
}

void HUDPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (motion_) setFrameNow(QRectF(geometry()));
    dragOffset_ = event->position();
    dragMoved_ = false;
    event->accept();
}

void HUDPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOffset_) return;
    const QPointF origin = event->globalPosition() - *dragOffset_;
    if (std::abs(origin.x() - frame_.x()) + std::abs(origin.y() - frame_.y()) > kTapSlop) dragMoved_ = true;
    const QRectF limited =
        PanelLayout::clampFrame(QRectF(origin, frame_.size()), visibleFrameOf(currentScreen()), kFloatingInset);
    setFrameNow(limited);
    event->accept();
}

void HUDPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragOffset_) return;
    dragOffset_.reset();
    event->accept();
    if (!dragMoved_) {
        if (onTap) onTap();
        return;
    }
    cameraHousing_.reset();
    prefs_.setPlacement(HUDPrefs::Placement::floating);
    snapToEdges();
    if (onMoved) onMoved();
    // Where the panel comes to rest, after the snap and the owner's relayout: a floating panel in
    // the lower half keeps its bottom edge when its height changes, which moves its top-left.
    defaults_.set(QString::fromLatin1(kPositionKey), pointToString(frame_.topLeft()));
}

} // namespace pemmo
