#include "ui/HiddenWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

#include "platform/FreedMemory.h"

namespace pemmo {
namespace {

// When the launch's own allocations (signing in, the first refreshes) are over.
constexpr std::chrono::seconds kLaunchSettled{20};

// QWidget::destroy is protected; a pointer to it formed through a subclass may be applied to any
// widget.
struct NativeWindowRelease : QWidget {
    static void destroyNativeWindow(QWidget& window) { (window.*(&NativeWindowRelease::destroy))(true, true); }
};

class HiddenWindowWatch final : public QObject {
public:
    HiddenWindowWatch(QWidget& window, std::chrono::milliseconds after) : QObject(&window), window_(&window) {
        hidden_.setSingleShot(true);
        hidden_.setInterval(after);
        connect(&hidden_, &QTimer::timeout, this, &HiddenWindowWatch::release);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A close ends in a hide too. Qt finishes hiding after the event: look on a later turn.
        if (watched == window_ && event->type() == QEvent::Hide) hidden_.start();
        else if (watched == window_ && event->type() == QEvent::Show) hidden_.stop();
        return QObject::eventFilter(watched, event);
    }

private:
    void release() {
        // A minimized window is still visible; one closed before it ever showed has no window
        // object (after a close Qt keeps the object, which owns the pixels).
        if (!window_ || window_->isVisible() || !window_->windowHandle()) return;
        for (QWidget* child : window_->findChildren<QWidget*>()) {
            if (child->inherits("QWindowContainer")) {
                // An embedded window leaves first: look again once it went.
                connect(child, &QObject::destroyed, this, &HiddenWindowWatch::release,
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
                return;
            }
        }
        NativeWindowRelease::destroyNativeWindow(*window_);
    }

    QPointer<QWidget> window_;
    QTimer hidden_;
};

class WindowHideWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            auto* window = qobject_cast<QWindow*>(watched);
            // Menus and tool tips come and go all the time and free little.
            if (window && window->isTopLevel() && window->type() != Qt::Popup && window->type() != Qt::ToolTip)
                handBackFreedMemorySoon();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void releaseWhenHidden(QWidget& window, std::chrono::milliseconds after) {
    new HiddenWindowWatch(window, after);
}

void handBackFreedMemoryAsItRuns(QApplication& app) {
    QTimer::singleShot(kLaunchSettled, &app, &handBackFreedMemory);
    app.installEventFilter(new WindowHideWatch(&app));
}

} // namespace pemmo
