#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), where a
// Wayland desktop's portal has a backend for them (KDE Plasma 5.27 has one, GNOME 43 none). The
// program binds all its shortcuts in one session, each with an identifier, a description and the
// trigger it prefers; the desktop settles the keys with the person and reports each press and
// release of a bound shortcut (Activated, Deactivated). A session binds its shortcuts once, so a
// new set closes the session and binds in a new one. The keys the desktop settled on may differ
// from the preferred ones (and change later, in the desktop's own dialog): what it reports for each
// shortcut, in the bind's answer and in ShortcutsChanged, is kept as the shortcut's trigger text.
//
// Every call is answered by a Request object's Response signal, subscribed to at the path the
// portal will use before the call goes out; nothing waits on the bus in a blocking way. Main
// thread only.
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMap>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace pemmo {

class AsyncEvent;
class PortalRequests;

class ShortcutsPortal final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    struct Shortcut {
        QString id;
        QString description;
        // As the portal writes triggers: "CTRL+ALT+v", "LOGO+SHIFT+v", "ALT+space".
        QString preferredTrigger;
        bool operator==(const Shortcut&) const = default;
    };

    explicit ShortcutsPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~ShortcutsPortal() override;

    // Whether the portal answered for the interface; false until the first probe has ended.
    bool available() const { return available_; }
    bool probed() const { return probed_; }
    // Asks once whether the portal offers the interface (its version property).
    QCoro::Task<void> probe();
    // Completes once the first probe has ended.
    QCoro::Task<void> whenProbed();

    // The shortcuts the program wants now (replacing the last set); bound after this turn of the
    // event loop, in a session of their own.
    void setShortcuts(QList<Shortcut> shortcuts);
    // The identifiers the portal bound in the current session: only those its answer listed (an
    // answer may list fewer than were asked for, or none, and a refused bind binds nothing).
    const QStringList& bound() const { return bound_; }
    // The portal answered the bind of the set asked for last (bound() is then its final word).
    bool settled() const { return settled_; }
    // The desktop's words for the keys that trigger bound shortcut `id` ("Ctrl+Alt+V", "Meta+O"),
    // as it gave them; empty when it gave none.
    QString trigger(const QString& id) const { return triggers_.value(id); }

Q_SIGNALS:
    // available, bound or a trigger changed.
    void changed();
    void activated(const QString& id);
    void deactivated(const QString& id);

private Q_SLOTS:
    // Activated and Deactivated: (session handle, shortcut id, timestamp, options).
    void onActivated(const QDBusMessage& signal);
    void onDeactivated(const QDBusMessage& signal);
    // ShortcutsChanged: (session handle, the session's shortcuts with their new triggers).
    void onShortcutsChanged(const QDBusMessage& signal);

private:
    QCoro::Task<void> bindLater(quint64 generation);
    QCoro::Task<std::optional<QVariantMap>> request(QString method, QList<QVariant> arguments, QString token);
    QString nextToken();
    // Whether `signal` names a shortcut bound in the current session (its id then in `id`).
    bool ours(const QDBusMessage& signal, QString* id) const;

    QDBusConnection bus_;
    bool available_ = false;
    bool probed_ = false;
    bool probing_ = false;
    std::shared_ptr<AsyncEvent> probedEvent_;
    QList<Shortcut> wanted_;
    // What the current session bound, as it was asked for.
    QList<Shortcut> sessionSet_;
    QStringList bound_;
    bool settled_ = false;
    // Bound identifier → the desktop's trigger description.
    QMap<QString, QString> triggers_;
    QString session_;
    quint64 generation_ = 0;
    quint64 tokens_ = 0;
    PortalRequests* requests_;
};

} // namespace pemmo
