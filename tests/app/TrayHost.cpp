#include "TrayHost.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QMutexLocker>

#include "support/TestSupport.h"

namespace pemmo::test {

QStringList TestTrayWatcher::items() const {
    QMutexLocker lock(&mutex_);
    return items_;
}

void TestTrayWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    QMutexLocker lock(&mutex_);
    // An item may give its object path instead of a service: it is then the sender's.
    items_.append(service.startsWith(u'/') ? message.service() + service : service);
}

TrayWatcherThread::TrayWatcherThread()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-watcher"))) {
    // Registered while it still lives here (the connection gives it children), then moved with
    // them: calls reach it on its own thread from then on.
    ok_ = bus_.isConnected() &&
          bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                  QDBusConnection::ExportAllSignals);
    thread_.start();
    watcher_.moveToThread(&thread_);
    ok_ = ok_ && bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TrayWatcherThread::~TrayWatcherThread() {
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-watcher"));
}

QDBusMessage desktopCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = bus.asyncCall(message, 5000);
    waitUntil([&] { return call.isFinished(); });
    return call.reply();
}

QVariant desktopProperty(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                         const QString& name) {
    const QDBusMessage reply = desktopCall(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void desktopMenuEntries(const QDBusArgument& item, QList<TrayMenuEntry>& entries) {
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        entries.append({id, properties.value(QStringLiteral("label")).toString().remove(u'_')});
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        desktopMenuEntries(child.variant().value<QDBusArgument>(), entries);
    }
    item.endArray();
    item.endStructure();
}

void desktopMenuLabels(const QDBusArgument& item, QStringList& labels) {
    QList<TrayMenuEntry> entries;
    desktopMenuEntries(item, entries);
    for (const TrayMenuEntry& entry : entries) labels.append(entry.label);
}

namespace {
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
} // namespace

TrayHostClient::TrayHostClient(const TrayWatcherThread& watcher)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pemmo-test-tray-host"))) {
    if (!waitUntil([&] { return !watcher.items().isEmpty(); })) return;
    QString service = watcher.items().first();
    QString path = QStringLiteral("/StatusNotifierItem");
    if (const qsizetype slash = service.indexOf(u'/'); slash > 0) {
        path = service.mid(slash);
        service = service.left(slash);
    }
    service_ = service;
    path_ = path;
}

TrayHostClient::~TrayHostClient() {
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-tray-host"));
}

void TrayHostClient::activate() {
    desktopCall(bus_, service_, path_, kItemInterface, QStringLiteral("Activate"), {0, 0});
}

QList<TrayMenuEntry> TrayHostClient::openMenu() {
    if (menuPath_.isEmpty())
        menuPath_ = desktopProperty(bus_, service_, path_, kItemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (menuPath_.isEmpty()) return {};
    desktopCall(bus_, service_, menuPath_, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage layout =
        desktopCall(bus_, service_, menuPath_, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2) return {};
    QList<TrayMenuEntry> entries;
    desktopMenuEntries(layout.arguments().at(1).value<QDBusArgument>(), entries);
    return entries;
}

bool TrayHostClient::clickMenu(const QString& label) {
    for (const TrayMenuEntry& entry : openMenu()) {
        if (entry.label != label) continue;
        desktopCall(bus_, service_, menuPath_, kMenuInterface, QStringLiteral("Event"),
                    {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                     uint(QDateTime::currentSecsSinceEpoch())});
        return true;
    }
    return false;
}

} // namespace pemmo::test
