#pragma once
// The window of ours the keyboard is in, for what acts on "the window in front" (menu items'
// enabling, Reload, Close Window). It is the toolkit's active window, except while a page that
// another process shows inside our window (the web host's, on X11) holds the keyboard: the
// toolkit then counts no window of ours active, though the person types in ours. The page's
// embedder says so (pageHoldsKeyboard) as a key from the page reaches us, before the key acts;
// the toolkit's own active window counts again as soon as it has one.
//
// Main thread.
#include <QObject>

class QWidget;

namespace pemmo {

class KeyboardWindow final : public QObject {
    Q_OBJECT

public:
    static KeyboardWindow& shared();

    // The active window, else the shown window whose hosted page has the keyboard, else none.
    QWidget* window() const;
    // `window` (a top-level window) shows the page that has the keyboard.
    void pageHoldsKeyboard(QWidget* window);

Q_SIGNALS:
    void changed();

private:
    KeyboardWindow();
    QWidget* pageHolder_ = nullptr; // cleared when it is destroyed
};

// KeyboardWindow::shared().window().
QWidget* keyboardWindow();

} // namespace pemmo
