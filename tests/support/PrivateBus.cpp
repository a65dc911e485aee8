#include "PrivateBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>

namespace pemmo::test {

PrivateBus::PrivateBus() {
    if (!runtime_.isValid()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    daemon_.setProcessEnvironment(environment);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    daemon_.waitForFinished(3000);
}

bool takeBusName(QDBusConnection& bus, const QString& name) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        daemon->registerService(name, QDBusConnectionInterface::ReplaceExistingService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void PrivateSessionBusEnvironment::SetUp() {
    if (onlyWithDisplay_ && qEnvironmentVariableIsEmpty("DISPLAY")) return;
    bus_ = std::make_unique<PrivateBus>();
    if (bus_->isRunning()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
}

} // namespace pemmo::test
