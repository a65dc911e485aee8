#include "ScreenCastDesk.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <cstring>

#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace pemmo::test {

// One stream of Start's answer (ua{sv}) and its size ((ii)).
struct StandInCastStream {
    uint node = 0;
    QVariantMap properties;
};
struct StandInCastSize {
    int width = 0;
    int height = 0;
};

} // namespace pemmo::test

Q_DECLARE_METATYPE(pemmo::test::StandInCastStream)
Q_DECLARE_METATYPE(pemmo::test::StandInCastSize)

namespace pemmo::test {

QDBusArgument& operator<<(QDBusArgument& argument, const StandInCastStream& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInCastStream& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const StandInCastSize& size) {
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInCastSize& size) {
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}

namespace {

const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString standInTokenOf(const QVariant& options, const char* key = "handle_token") {
    return qdbus_cast<QVariantMap>(options).value(QString::fromLatin1(key)).toString();
}

} // namespace

StandInScreenCastPortal::StandInScreenCastPortal(QDBusConnection bus, QString pipeWireSocket, quint32 node)
    : bus_(std::move(bus)), socket_(std::move(pipeWireSocket)), node_(node) {
    qDBusRegisterMetaType<StandInCastStream>();
    qDBusRegisterMetaType<QList<StandInCastStream>>();
    qDBusRegisterMetaType<StandInCastSize>();
}

void StandInScreenCastPortal::answer(const QDBusMessage& call, const QString& token, uint code, QVariantMap results) {
    const QString sender = call.service().mid(1).replace(u'.', u'_');
    const QString request = kDesktopPath + QStringLiteral("/request/%1/%2").arg(sender, token);
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusConnection bus = bus_;
    QTimer::singleShot(0, [bus, request, code, results]() mutable {
        QDBusMessage response =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus.send(response);
    });
}

void StandInScreenCastPortal::closeSession() {
    if (openSession.isEmpty()) return;
    QDBusMessage closed = QDBusMessage::createSignal(openSession, QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Closed"));
    closed << QVariantMap();
    bus_.send(closed);
    openSession.clear();
}

bool StandInScreenCastPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
        if (message.member() != QLatin1String("Close")) return false;
        if (message.path() == openSession) openSession.clear();
        ++sessionsClosed;
        bus_.send(message.createReply());
        return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        const QList<QVariant> asked = message.arguments();
        if (message.member() != QLatin1String("Get") || !availableSourceTypes || asked.value(1).toString() != QLatin1String("AvailableSourceTypes"))
            return false;
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(*availableSourceTypes))));
        return true;
    }
    if (message.interface() != QLatin1String("org.freedesktop.portal.ScreenCast")) return false;
    const QList<QVariant> arguments = message.arguments();
    if (message.member() == QLatin1String("CreateSession")) {
        ++sessionsCreated;
        const QString sender = message.service().mid(1).replace(u'.', u'_');
        openSession = kDesktopPath + QStringLiteral("/session/%1/%2").arg(sender, standInTokenOf(arguments.value(0), "session_handle_token"));
        answer(message, standInTokenOf(arguments.value(0)), 0, {{QStringLiteral("session_handle"), openSession}});
        return true;
    }
    if (message.member() == QLatin1String("SelectSources")) {
        lastSelect = qdbus_cast<QVariantMap>(arguments.value(1));
        answer(message, standInTokenOf(arguments.value(1)), 0, {});
        return true;
    }
    if (message.member() == QLatin1String("Start")) {
        const QString token = standInTokenOf(arguments.value(2));
        const QString restore = lastSelect.value(QStringLiteral("restore_token")).toString();
        // A token is good for one restore: the portal hands out a new one each time.
        const bool restored = !restore.isEmpty() && validTokens_.remove(restore);
        if (!restored) ++dialogsShown;
        if (holdStart) {
            const QString sender = message.service().mid(1).replace(u'.', u'_');
            bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kDesktopPath + QStringLiteral("/request/%1/%2").arg(sender, token)))));
            return true;
        }
        if (!restored && std::exchange(cancelNextDialog, false)) {
            answer(message, token, 1, {});
            return true;
        }
        if (!restored && failNextStart) {
            answer(message, token, *std::exchange(failNextStart, std::nullopt), {});
            return true;
        }
        lastIssuedToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        validTokens_.insert(lastIssuedToken);
        StandInCastStream stream;
        stream.node = node_;
        stream.properties = {{QStringLiteral("size"), QVariant::fromValue(StandInCastSize{640, 360})},
                             {QStringLiteral("source_type"), uint(2)}};
        answer(message, token, 0,
               {{QStringLiteral("streams"), QVariant::fromValue(QList<StandInCastStream>{stream})},
                {QStringLiteral("restore_token"), lastIssuedToken}});
        return true;
    }
    if (message.member() == QLatin1String("OpenPipeWireRemote")) {
        // A connection to the test's daemon, as the portal hands out one to the real one.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) ::close(fd);
            bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no daemon")));
            return true;
        }
        QDBusUnixFileDescriptor descriptor(fd);
        ::close(fd);
        bus_.send(message.createReply(QVariant::fromValue(descriptor)));
        return true;
    }
    return false;
}

ScreenCastDesk::ScreenCastDesk(QString busAddress) {
    const QString runtime = dir_.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The daemon and the source go with the test, even one that crashed.
    const auto diesWithTest = [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); };
    daemon_.setChildProcessModifier(diesWithTest);
    source_.setChildProcessModifier(diesWithTest);
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("pipewire"),
                  {QStringLiteral("-c"), qEnvironmentVariable("PEMMO_SOURCE_DIR") + QStringLiteral("/tests/screencast/pipewire.conf")});
    const QString socket = runtime + QStringLiteral("/pipewire-0");
    if (!daemon_.waitForStarted() || !waitUntil([&] { return QFile::exists(socket) || daemon_.state() == QProcess::NotRunning; }) ||
        !QFile::exists(socket)) {
        failure_ = QStringLiteral("no PipeWire daemon (pipewire-bin)");
        return;
    }
    source_.setProcessEnvironment(environment);
    source_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source_.start(QStringLiteral(PEMMO_TEST_SCREEN_SOURCE), {});
    QByteArray line;
    if (!source_.waitForStarted() || !waitUntil([&] {
            if (source_.canReadLine()) line = source_.readLine();
            return line.startsWith("node ") || source_.state() == QProcess::NotRunning;
        }) || !line.startsWith("node ")) {
        failure_ = QStringLiteral("the screen source did not start");
        return;
    }
    node_ = line.mid(5).trimmed().toUInt();

    connectionName_ = QStringLiteral("stand-in-screencast-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bus_ = std::make_unique<QDBusConnection>(busAddress.isEmpty()
                                                 ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                                                 : QDBusConnection::connectToBus(busAddress, connectionName_));
    auto portal = std::make_unique<StandInScreenCastPortal>(*bus_, socket, node_);
    if (!bus_->registerVirtualObject(kDesktopPath, portal.get(), QDBusConnection::SubPath) ||
        !test::takeBusName(*bus_, QStringLiteral("org.freedesktop.portal.Desktop"))) {
        failure_ = QStringLiteral("the stand-in portal could not take its name");
        return;
    }
    portal_ = std::move(portal);
}

void ScreenCastDesk::stopSource() {
    if (source_.state() == QProcess::NotRunning) return;
    source_.kill();
    source_.waitForFinished();
}

void ScreenCastDesk::dropPortal() {
    if (!bus_) return;
    bus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

ScreenCastDesk::~ScreenCastDesk() {
    if (bus_) {
        bus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_->unregisterObject(kDesktopPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    stopSource();
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

} // namespace pemmo::test
