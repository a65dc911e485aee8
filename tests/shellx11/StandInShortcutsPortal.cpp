#include "StandInShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

#include "support/PrivateBus.h"

Q_DECLARE_METATYPE(pemmo::test::StandInShortcut)

namespace pemmo::test {

QDBusArgument& operator<<(QDBusArgument& argument, const StandInShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kStandInPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kStandInInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

} // namespace

StandInShortcutsPortal::StandInShortcutsPortal(QDBusConnection bus) : bus_(std::move(bus)) {
    qDBusRegisterMetaType<StandInShortcut>();
    qDBusRegisterMetaType<QList<StandInShortcut>>();
}

bool StandInShortcutsPortal::serve() {
    return bus_.registerVirtualObject(kStandInPath, this) &&
           test::takeBusName(bus_, QStringLiteral("org.freedesktop.portal.Desktop"));
}

QVariantMap StandInShortcutsPortal::shortcut(const QString& id) const {
    for (const StandInShortcut& s : bound)
        if (s.id == id) return s.properties;
    return {};
}

void StandInShortcutsPortal::press(const QString& id, const QString& inSession) {
    signal("Activated", id, inSession);
}

void StandInShortcutsPortal::release(const QString& id, const QString& inSession) {
    signal("Deactivated", id, inSession);
}

void StandInShortcutsPortal::reassign(const QString& id, const QString& description) {
    assigns.insert(id, description);
    QDBusMessage message = QDBusMessage::createSignal(kStandInPath, kStandInInterface, QStringLiteral("ShortcutsChanged"));
    message << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(described());
    bus_.send(message);
}

QList<StandInShortcut> StandInShortcutsPortal::described() const {
    QList<StandInShortcut> shortcuts = bound;
    for (StandInShortcut& s : shortcuts)
        if (assigns.contains(s.id)) s.properties.insert(QStringLiteral("trigger_description"), assigns.value(s.id));
    return shortcuts;
}

void StandInShortcutsPortal::signal(const char* name, const QString& id, const QString& inSession) {
    QDBusMessage message = QDBusMessage::createSignal(kStandInPath, kStandInInterface, QString::fromLatin1(name));
    message << QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession)) << id << qulonglong(0)
            << QVariantMap();
    bus_.send(message);
}

bool StandInShortcutsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        return true;
    }
    if (message.interface() != kStandInInterface) return false;
    const QString sender = message.service().mid(1).replace(u'.', u'_');
    const auto tokenOf = [](const QVariant& options) {
        return qdbus_cast<QVariantMap>(options).value(QStringLiteral("handle_token")).toString();
    };
    if (message.member() == QLatin1String("CreateSession")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
        const QString created = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
        answer(message, sender, tokenOf(message.arguments().value(0)), {{QStringLiteral("session_handle"), created}});
        session = created;
        return true;
    }
    if (message.member() == QLatin1String("BindShortcuts")) {
        ++binds;
        bound = qdbus_cast<QList<StandInShortcut>>(message.arguments().value(1));
        if (grants) bound.removeIf([this](const StandInShortcut& s) { return !grants->contains(s.id); });
        answer(message, sender, tokenOf(message.arguments().value(3)), {{QStringLiteral("shortcuts"), QVariant::fromValue(described())}});
        return true;
    }
    return false;
}

void StandInShortcutsPortal::answer(const QDBusMessage& call, const QString& sender, const QString& token, QVariantMap results) {
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusConnection bus = bus_;
    QTimer::singleShot(0, [bus, request, results]() mutable {
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << uint(0) << results;
        bus.send(response);
    });
}

} // namespace pemmo::test
