#include "commandbar/QuickCompanionPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWindow>

#include "platform/x11/FloatingWindows.h"
#include "ui/FloatingGeometry.h"
#include "ui/Glass.h"
#include "ui/HiddenWindows.h"

namespace pemmo {

QuickCompanionPanel::QuickCompanionPanel(qreal width, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(this);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Pemmo"));
    setObjectName(QStringLiteral("quickCompanionPanel"));
    // The meeting panel's click monitors leave our floating panels alone.
    setProperty("pemmoFloatingPanel", true);
    // Nothing on this desktop keeps a window out of a screen share: the bar shows in shares.
    setFloatingSize(this, QSize(qRound(width), 72));
    resignCheck_.setSingleShot(true);
    resignCheck_.setInterval(50);
    connect(&resignCheck_, &QTimer::timeout, this, &QuickCompanionPanel::focusLost);
    qApp->installEventFilter(this);
    releaseWhenHidden(*this, kPanelReleaseWait);
}

QuickCompanionPanel::~QuickCompanionPanel() = default;

bool QuickCompanionPanel::isKey() const {
    return isVisible() && isActiveWindow();
}

void QuickCompanionPanel::placeAt(const QRect& frame) {
    placedAt_ = frame.topLeft();
    const QScopedValueRollback guard(placing_, true);
    setFloatingGeometry(this, frame);
}

void QuickCompanionPanel::reportedMove() {
    if (!placedAt_ || pos() == *placedAt_) return;
    const std::optional<QRect> server = windowFrameOnScreen(static_cast<quint32>(winId()));
    if (!server) {
        placedAt_ = pos(); // no server to ask: the report is all there is
        return;
    }
    if (placeSettled_ && server->topLeft() == pos()) {
        placedAt_ = pos(); // the window manager moved it, for the user
        return;
    }
    restorePlace();
}

void QuickCompanionPanel::settlePlace() {
    placeSettled_ = true;
    if (!placedAt_) return;
    const std::optional<QRect> server = windowFrameOnScreen(static_cast<quint32>(winId()));
    if (server && (server->topLeft() != *placedAt_ || pos() != *placedAt_)) restorePlace();
}

void QuickCompanionPanel::restorePlace() {
    const QScopedValueRollback guard(placing_, true);
    if (pos() != *placedAt_) move(*placedAt_);
    else moveWindowOnScreen(windowHandle(), *placedAt_);
}

void QuickCompanionPanel::orderFront() {
    winId(); // the native window, so that its standing is set before it maps
    pinFloatingWindow(windowHandle());
    if (!isVisible()) {
        placeSettled_ = false;
        namedSinceShow_ = false;
    }
    show();
    raise();
    activateWindow();
    if (QWindow* window = windowHandle()) window->requestActivate();
}

void QuickCompanionPanel::orderOut() {
    resignCheck_.stop();
    hide();
}

void QuickCompanionPanel::focusLost() {
    if (!isVisible() || isActiveWindow() || QApplication::activeModalWidget()) return;
    const std::optional<quint32> active = activeWindowId();
    const bool stillNamed = active && *active == static_cast<quint32>(winId());
    if (stillNamed) namedSinceShow_ = true;
    // While the window manager maps the window, the focus can come and go before the desktop names
    // it: the other window it still names is the one the bar was opened over, not a user's choice.
    const bool settling = stillNamed || (active && !namedSinceShow_);
    if (settling && !focusLostAt_.hasExpired(kResignSettleMs)) {
        resignCheck_.start();
        return;
    }
    if (onResign) onResign();
}

void QuickCompanionPanel::noteNamed() {
    if (namedSinceShow_) return;
    const std::optional<quint32> active = activeWindowId();
    namedSinceShow_ = active && *active == static_cast<quint32>(winId());
}

bool QuickCompanionPanel::dispatchKey(QKeyEvent* key) {
    currentKey_ = KeyStamp{static_cast<double>(key->timestamp()), key->isAutoRepeat()};
    bool handled = onKey && onKey(key);
    if (!handled && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (onCancel) onCancel();
        else if (onResign) onResign();
        handled = true;
    }
    currentKey_.reset();
    return handled;
}

bool QuickCompanionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose) {
        QWindow* window = windowHandle();
        if (window && watched == window && !placeSettled_ && isVisible() && window->isExposed()) settlePlace();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    // A press not taken by its first receiver travels up to the parents: offer it once.
    QWidget* receiver = QApplication::focusWidget();
    if (receiver ? widget != receiver : widget != this) return false;
    // A field that handles its own Return and Escape (renaming a conversation) keeps them.
    if (receiver && receiver->property("ownsKeys").toBool()) return false;
    return dispatchKey(static_cast<QKeyEvent*>(event));
}

void QuickCompanionPanel::mousePressEvent(QMouseEvent* event) {
    if (movable_ && event->button() == Qt::LeftButton) {
        dragOffset_ = event->globalPosition().toPoint() - pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void QuickCompanionPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOffset_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint to = event->globalPosition().toPoint() - *dragOffset_;
    placedAt_ = to;
    const QScopedValueRollback guard(placing_, true);
    move(to);
    event->accept();
}

void QuickCompanionPanel::mouseReleaseEvent(QMouseEvent* event) {
    dragOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}

bool QuickCompanionPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !QApplication::activeModalWidget()) {
        const bool result = QWidget::event(event);
        focusLostAt_.start();
        focusLost();
        return result;
    }
    if (event->type() == QEvent::WindowActivate) {
        resignCheck_.stop();
        noteNamed();
    }
    if (event->type() == QEvent::Move && !placing_ && isVisible()) {
        const bool result = QWidget::event(event);
        reportedMove();
        return result;
    }
    if (event->type() == QEvent::LayoutRequest) {
        const bool result = QWidget::event(event); // the layout has been redone already
        if (onLayout) onLayout();
        return result;
    }
    if (event->type() == QEvent::ScreenChangeInternal && onScreenChanged) onScreenChanged();
    return QWidget::event(event);
}

} // namespace pemmo
