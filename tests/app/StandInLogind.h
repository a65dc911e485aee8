#pragma once
// logind as the sleep inhibitor sees it, on a bus of the test's own: a dbus-daemon started for
// the test (its address is what DBUS_SYSTEM_BUS_ADDRESS would name), owning
// "org.freedesktop.login1", answering Inhibit with the write end of a pipe and emitting
// PrepareForSleep when told. An inhibitor counts as released once every copy of its write end has
// been closed.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "support/PrivateBus.h"

namespace pemmo::test {

class StandInLogindManager;

class StandInLogind {
public:
    StandInLogind();
    ~StandInLogind();

    bool isRunning() const { return running_; }
    const QString& address() const { return bus_.address(); }
    // The application's side's connection to this bus (closed with this object).
    QDBusConnection connectClient();

    // The inhibitors handed out, oldest first, and whether each is still held.
    int handedOut() const;
    bool held(int index) const;
    // The last Inhibit call's arguments ("sleep", who, why, "delay").
    QStringList lastRequest() const;

    void prepareForSleep(bool start);

private:
    PrivateBus bus_;
    bool running_ = false;
    std::unique_ptr<StandInLogindManager> manager_;
};

class StandInLogindManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit StandInLogindManager(QDBusConnection bus);
    ~StandInLogindManager() override;

    QDBusConnection bus;
    std::vector<int> readEnds;
    QStringList lastRequest;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);
};

} // namespace pemmo::test
