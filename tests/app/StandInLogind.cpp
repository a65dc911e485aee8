#include "StandInLogind.h"

#include <QDBusMessage>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pemmo::test {

namespace {
const QString kStandInLogindClient = QStringLiteral("pemmo-test-logind-client");
} // namespace

StandInLogindManager::StandInLogindManager(QDBusConnection connection) : bus(std::move(connection)) {}

StandInLogindManager::~StandInLogindManager() {
    for (int fd : readEnds) ::close(fd);
}

QDBusUnixFileDescriptor StandInLogindManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                                      const QString& mode) {
    lastRequest = {what, who, why, mode};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    readEnds.push_back(ends[0]);
    // The descriptor sent dups the write end; ours is closed so that only the holder keeps it.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    return handed;
}

StandInLogind::StandInLogind() {
    if (!bus_.isRunning()) return;
    QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("pemmo-test-logind"));
    manager_ = std::make_unique<StandInLogindManager>(bus);
    running_ = bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/freedesktop/login1"), manager_.get(), QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

StandInLogind::~StandInLogind() {
    manager_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("pemmo-test-logind"));
    QDBusConnection::disconnectFromBus(kStandInLogindClient);
}

QDBusConnection StandInLogind::connectClient() {
    return QDBusConnection::connectToBus(bus_.address(), kStandInLogindClient);
}

int StandInLogind::handedOut() const {
    return int(manager_->readEnds.size());
}

bool StandInLogind::held(int index) const {
    pollfd entry{manager_->readEnds.at(size_t(index)), POLLIN, 0};
    // Every write end closed: the read end reports end of file (POLLHUP).
    return ::poll(&entry, 1, 0) == 0;
}

QStringList StandInLogind::lastRequest() const {
    return manager_->lastRequest;
}

void StandInLogind::prepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    manager_->bus.send(signal);
}

} // namespace pemmo::test
