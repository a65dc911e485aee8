#include "app/DockBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace pemmo {

void DockBadge::setCount(std::optional<qint64> count) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/app/pemmo"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const bool visible = count && *count > 0;
    const QVariantMap properties{{QStringLiteral("count"), qint64(visible ? *count : 0)},
                                 {QStringLiteral("count-visible"), visible}};
    signal << QStringLiteral("application://pemmo.desktop") << properties;
    bus.send(signal);
}

} // namespace pemmo
