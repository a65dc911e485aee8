#include "ui/KeyboardWindow.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace pemmo {

KeyboardWindow& KeyboardWindow::shared() {
    static auto* instance = new KeyboardWindow; // lives as long as the application
    return *instance;
}

KeyboardWindow::KeyboardWindow() {
    // A window of ours that the toolkit counts active has the keyboard, not a page it saw before.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && pageHolder_) pageHolder_ = nullptr;
    });
}

QWidget* KeyboardWindow::window() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return pageHolder_ && pageHolder_->isVisible() ? pageHolder_ : nullptr;
}

void KeyboardWindow::pageHoldsKeyboard(QWidget* window) {
    if (window) window = window->window();
    if (window == pageHolder_ || QApplication::activeWindow()) return;
    if (pageHolder_) disconnect(pageHolder_, &QObject::destroyed, this, nullptr);
    pageHolder_ = window;
    if (window)
        connect(window, &QObject::destroyed, this, [this, window] {
            if (pageHolder_ != window) return;
            pageHolder_ = nullptr;
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

QWidget* keyboardWindow() {
    return KeyboardWindow::shared().window();
}

} // namespace pemmo
