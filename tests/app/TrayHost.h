#pragma once
// A stand-in for the desktop's tray on the private session bus: the StatusNotifierWatcher that
// items register with (served from a thread of its own, as the application's tray asks it with
// blocking calls from the main thread), and the calls a tray host makes on an item: its
// properties, Activate, and its dbusmenu (layout, AboutToShow, a "clicked" event).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <optional>

namespace pemmo::test {

// The tray's side of the protocol: items register here, and a host is said to be present.
class TestTrayWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
};

class TrayWatcherThread {
public:
    TrayWatcherThread();
    ~TrayWatcherThread();
    bool ok() const { return ok_; }
    QStringList items() const { return watcher_.items(); }

private:
    QDBusConnection bus_;
    QThread thread_;
    TestTrayWatcher watcher_;
    bool ok_ = false;
};

// A call from a connection of the test's own, answered while the event loop runs (the item lives
// on this thread).
QDBusMessage desktopCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments = {});
QVariant desktopProperty(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& name);

// One entry of a dbusmenu layout.
struct TrayMenuEntry {
    int id = 0;
    QString label; // mnemonic underscores removed
};
// The entries of a dbusmenu layout with a label, depth first.
void desktopMenuEntries(const QDBusArgument& item, QList<TrayMenuEntry>& entries);
void desktopMenuLabels(const QDBusArgument& item, QStringList& labels);

// The registered item as a tray host sees it: its service and path, and what a person does on it.
class TrayHostClient {
public:
    // The first item registered with `watcher`, on a connection of the client's own.
    explicit TrayHostClient(const TrayWatcherThread& watcher);
    ~TrayHostClient();
    bool ok() const { return !service_.isEmpty(); }
    const QString& service() const { return service_; }
    const QString& path() const { return path_; }
    QDBusConnection& bus() { return bus_; }

    // A click on the icon.
    void activate();
    // The menu as the tray opens it (AboutToShow, then the layout).
    QList<TrayMenuEntry> openMenu();
    // A click on the menu's entry labelled `label`; false when there is none.
    bool clickMenu(const QString& label);

private:
    QDBusConnection bus_;
    QString service_;
    QString path_;
    QString menuPath_;
};

} // namespace pemmo::test
