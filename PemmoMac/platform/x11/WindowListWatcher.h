#pragma once
// Tells when the desktop's windows may have changed in a way a meeting finder cares about: a window
// came or went (the window manager's _NET_CLIENT_LIST or the root window's children mapped,
// unmapped or destroyed), a window was retitled (_NET_WM_NAME, WM_NAME), hidden or moved to another
// desktop (_NET_WM_STATE, _NET_WM_DESKTOP), or the current desktop changed. It reads nothing else
// and decides nothing: the caller looks at the windows when told, so a desktop at rest costs nothing.
//
// It keeps an X connection of its own (its event selections never mix with Qt's or the window
// reader's), watched by a socket notifier on the thread that made it; onChange runs on that
// thread, once per batch of events. The only requests it makes are a listing of the clients when
// that list changed and event selections on new windows: short round trips, as Qt's own.
//
// start() returns nothing where there are no such events (Wayland, no display): callers poll then.
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace pemmo {

class WindowListWatcher final : public QObject {
    Q_OBJECT

public:
    // Watching until the object goes; none without an X display (and on Wayland).
    static std::unique_ptr<WindowListWatcher> start(std::function<void()> onChange);
    ~WindowListWatcher() override;

    // Windows whose titles and states are watched (for tests).
    int watchedWindowCount() const { return int(watched_.size()); }

private:
    struct Connection;
    explicit WindowListWatcher(std::unique_ptr<Connection> connection, std::function<void()> onChange);
    void readEvents();
    // Selects property changes on windows not watched yet; forgets windows that are gone.
    void watchClients();

    std::unique_ptr<Connection> connection_;
    std::function<void()> onChange_;
    QSocketNotifier* notifier_ = nullptr;
    QSet<quint32> watched_;
};

} // namespace pemmo
