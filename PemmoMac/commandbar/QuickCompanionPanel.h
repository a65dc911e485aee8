#pragma once
// The command bar's window: a frameless, translucent tool window above other windows, out of the
// taskbar and pager, created once and shown and hidden again for every showing. Its native window
// and pixels go once it has been hidden for kPanelReleaseWait (ui/HiddenWindows.h): its standing
// is set at every show, and `onScreenChanged` follows whichever native window it has. Unlike the
// meeting panel it takes the keyboard focus when it shows: X11 has no key window that leaves
// another application active, so the bar is focused while open and the controller gives the
// focus back when it closes.
//
// Every key press inside the window is offered to `onKey` before the focused widget sees it
// (true consumes it); Escape that `onKey` leaves goes to `onCancel` (or `onResign` when there is
// none); a focused field whose "ownsKeys" property is true (the rename field of a conversation)
// keeps all its keys. Losing the focus calls `onResign`, except while a modal window of the application (a
// window-modal alert over the bar) is up. A loss while the desktop still names this window as its
// active one is the window manager settling (seen while the window maps: the focus leaves and
// comes back): it counts only once the desktop names another window or none, or when the focus
// has not come back within kResignSettleMs. Until the desktop has named the window once since it
// showed, the name it holds is still the earlier window's (the one the bar opened over): a loss
// then waits the same way. While a key press is being dispatched, `currentKey()` tells its time
// and whether it repeats.
//
// Its place: the controller puts it with `placeAt`, a drag on the background moves it, and
// `placedAt()` is where it stands for every later frame. A place the toolkit reports by itself
// is not taken on trust: while the window manager maps the window, X11 toolkits read the
// window's place when they handle the configure event, and the window can stand in the window
// manager's fresh frame at the screen's origin at that moment, a place nothing corrects later.
// So a reported place counts only when the server holds it too and the window has been shown
// (the window manager then moved it, for the user); otherwise the window goes back where it
// was put. Once exposed after each show, the server's place is checked once more.
//
// Main thread only.
#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace pemmo {

class QuickCompanionPanel final : public QWidget {
    Q_OBJECT

public:
    struct KeyStamp {
        double timestamp = 0; // ms, the event's own time
        bool autoRepeat = false;
    };

    static constexpr int kResignSettleMs = 1000;

    explicit QuickCompanionPanel(qreal width, QWidget* parent = nullptr);
    ~QuickCompanionPanel() override;

    std::function<void()> onResign;
    std::function<bool(QKeyEvent* event)> onKey;
    std::function<void()> onCancel;
    // The window's layout has been redone (a new minimum size may hold).
    std::function<void()> onLayout;
    // The window is now on another screen.
    std::function<void()> onScreenChanged;

    const std::optional<KeyStamp>& currentKey() const { return currentKey_; }
    // Whether the panel has the keyboard focus (the active window of the application).
    bool isKey() const;
    // Shows the window above the others on every desktop and asks for the focus.
    void orderFront();
    // Hides the window (kept for the next showing).
    void orderOut();
    // Puts the window at `frame` and keeps its top left as its place.
    void placeAt(const QRect& frame);
    // Where the window was put, dragged or moved by the window manager.
    QPoint placedAt() const { return placedAt_.value_or(pos()); }
    // Floating, a drag on the background moves the window.
    void setMovableByBackground(bool movable) { movable_ = movable; }
    bool isMovableByBackground() const { return movable_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dispatchKey(QKeyEvent* event);
    // The focus is gone: resigns, or looks again shortly while the desktop still names this window.
    void focusLost();
    // Learns whether the desktop names this window active (once it has, since the show).
    void noteNamed();
    // A place the toolkit reported without being asked (the window manager's or a stale one).
    void reportedMove();
    // The window has been exposed after a show: the server's place is checked against ours.
    void settlePlace();
    // Moves the window back to its place, on the server too when the toolkit already agrees.
    void restorePlace();

    std::optional<KeyStamp> currentKey_;
    bool movable_ = true;
    std::optional<QPoint> dragOffset_;
    std::optional<QPoint> placedAt_;
    bool placing_ = false; // our own move is under way: its events are not reports
    bool placeSettled_ = false; // exposed since the last show
    QTimer resignCheck_;
    QElapsedTimer focusLostAt_;
    bool namedSinceShow_ = false; // the desktop has named this window active since it showed
};

} // namespace pemmo
