#pragma once
// A dbus-daemon of the test's own, so that desktop tests never meet the user's session bus or
// each other's servers.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

class QDBusConnection;

namespace pemmo::test {

// Takes `name` on `bus` for a stand-in, from the one holding it where that one allows it: the
// desktop's own portal, which Qt 6.8 starts on the session bus to read the desktop's settings,
// does.
bool takeBusName(QDBusConnection& bus, const QString& name);

// A dbus-daemon (session policy) started with this object and stopped with it. What it starts
// runs in a runtime folder (XDG_RUNTIME_DIR) of the bus's own, removed with it: the services a
// session bus starts put their sockets and mounts in that folder under fixed names (the
// accessibility bus's socket is named after the display alone, and a new one replaces the old and
// removes it when it ends; the document portal's mount), and the run's folder is shared by every
// test program beside this one.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

private:
    QTemporaryDir runtime_;
    QProcess daemon_;
    QString address_;
};

// Makes a PrivateBus the session bus of the whole test executable. Register it with
// AddGlobalTestEnvironment: it has to be set up before anything connects to the session bus.
// With `onlyWithDisplay`, no bus is started without an X display (the tests skip themselves).
class PrivateSessionBusEnvironment : public ::testing::Environment {
public:
    explicit PrivateSessionBusEnvironment(bool onlyWithDisplay = false) : onlyWithDisplay_(onlyWithDisplay) {}
    void SetUp() override;
    void TearDown() override { bus_.reset(); }
    // Empty when no bus runs.
    QString address() const { return bus_ ? bus_->address() : QString(); }

private:
    bool onlyWithDisplay_;
    std::unique_ptr<PrivateBus> bus_;
};

} // namespace pemmo::test
