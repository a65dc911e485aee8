#pragma once
// Real desktop peers for the window and notification tests, all on the display and session bus
// that scripts/test provides: a program showing windows under a chosen executable name, the
// openbox window manager, and the dunst notification server.
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "support/TestSupport.h"

namespace pemmo::test {

// A window to open: title, size and WM_CLASS.
struct TestWindow {
    QString title;
    int width = 800;
    int height = 600;
    QString windowClass = QStringLiteral("pemmo-test");
};

// The test window program run as `executable` (a copy of it by that name in a temporary folder),
// so that the process table shows that application. Its windows stay open until the object goes.
class TestWindows {
public:
    TestWindows(const QString& executable, const QList<TestWindow>& windows, bool setPid = true);
    ~TestWindows();
    bool isReady() const { return ready_; }
    qint64 pid() const { return process_.processId(); }
    const QList<quint32>& windowIds() const { return ids_; }
    // Asks the window manager to minimise window `index`, or to move it to `desktop`.
    bool iconify(int index);
    bool moveToDesktop(int index, int desktop);
    // Retitles window `index`.
    bool retitle(int index, const QString& title);
    // Gives window `index` hostile properties: "empty", "unterminated", "huge" or "wrongtype".
    bool makeHostile(int index, const QByteArray& kind);
    // Shows "slide-a", "slide-b", "tiles" (moving) or "blank" in window `index`.
    bool showScene(int index, const QByteArray& scene);
    // Closes the windows and waits for the program to end.
    void close();

private:
    bool command(const QByteArray& line);

    QTemporaryDir dir_;
    QProcess process_;
    QList<quint32> ids_;
    bool ready_ = false;
};

// The test display's root painted one colour (black again after): without a compositor a
// translucent window's clear pixels show black, which only a root that is not black reveals.
class RootBackground {
public:
    explicit RootBackground(quint32 rgb);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;
};

// openbox on the test display; running once an EWMH check window names it.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool isRunning() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

// Whether an EWMH window manager answers on the display.
bool ewmhWindowManagerRuns();

// Whether the running window manager lists window `id` among its clients within `deadline`.
bool windowIsManaged(quint32 id, std::chrono::milliseconds deadline);

// Whether window `windowId`'s _NET_WM_STATE holds _NET_WM_STATE_SKIP_TASKBAR (as the window
// manager keeps it), read through the application's own X connection; false when unreadable.
bool windowSkipsTaskbar(quint32 windowId);

// A round trip through the window manager: a frame-extents request for a window of our own, which
// it answers only after everything asked of it before (activations, maps, focus given back), so the
// focus changes it still owed have reached the server by the time this returns true.
bool windowManagerRoundTrip(std::chrono::milliseconds deadline = kSafetyNet);

// Where window `id` stands on the screen as the server has it (root coordinates), if it exists.
std::optional<QRect> windowRectOnScreen(quint32 id);

// The window manager's clients from bottom to top (_NET_CLIENT_LIST_STACKING).
QList<quint32> stackingOrder();

// Whether window `id` or one of its descendants holds the X input focus.
bool holdsInputFocus(quint32 id);

// Waits until the desktop has settled on window `id`: after a round trip through the window
// manager, `id` holds the input focus and is _NET_ACTIVE_WINDOW, and `settled` (what the
// application itself shows, e.g. its window being active) holds. On a loaded machine a focus
// change the manager still owed would otherwise arrive in the middle of the next step.
bool focusSettlesOn(quint32 id, const std::function<bool()>& settled = {},
                    std::chrono::milliseconds deadline = kSafetyNet);
// The same for whichever window `window` names at each look (0: none yet).
bool focusSettles(const std::function<quint32()>& window, const std::function<bool()>& settled = {},
                  std::chrono::milliseconds deadline = kSafetyNet);

// dunst on the private session bus. What it shows is read from its -print output; the
// context menu (dunstctl context) picks the line holding pick()'s text.
class NotificationServer {
public:
    NotificationServer();
    ~NotificationServer();
    bool isRunning() const { return running_; }

    // One shown notification as dunst printed it.
    struct Shown {
        uint id = 0;
        QString summary;
        QString body;
        QString urgency;
        QString icon; // the app_icon sent, as dunst names it
        QStringList actions; // identifiers, in dunst's order
    };
    // The notifications printed so far (the latest state of each id).
    QList<Shown> shown();
    std::optional<Shown> waitForSummary(const QString& summary);

    // Chooses `action` of notification `id` in the context menu.
    bool pick(uint id, const QString& action);
    // A click on the topmost notification.
    bool click();

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray printed_;
    bool running_ = false;
};

} // namespace pemmo::test
