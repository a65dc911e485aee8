#pragma once
// Which running program is which application. The rest of the program names applications by
// their bundle identifiers ("us.zoom.xos"); this one table says how each of them shows up on Linux:
// the names of its executables, the names under which it plays through the sound server, and its
// window class. Running applications are read from /proc; a process gets a bundle identifier when
// its executable is in the table, so "family" prefix tests on bundle identifiers work here too.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/audio/PulseContext.h"

namespace pemmo {

struct AppIdentity {
    QString bundleIdentifier;
    // Executable names (the file name of /proc/<pid>/exe, or the process name) of the application
    // and of its helper processes.
    QStringList executables;
    // How its playback names itself to the sound server ("application.process.binary" or
    // "application.name"), compared without regard to case.
    QStringList soundClientNames;
    // X11 window class (WM_CLASS) of its windows.
    QStringList windowClasses;
    // False when the application has no Linux client: nothing can match it.
    bool hasLinuxClient = true;

    // The built-in table followed by registered identities.
    static std::vector<AppIdentity> all();
    static std::optional<AppIdentity> forBundleIdentifier(const QString& bundleIdentifier);
    // The identity whose executables contain `executable`, if any.
    static std::optional<AppIdentity> forExecutable(const QString& executable);
    // Adds an identity (applications the table does not know yet, test programs). Thread-safe.
    static void registerIdentity(AppIdentity identity);
    static void unregisterIdentity(const QString& bundleIdentifier);

    // Whether a playing stream (its properties) belongs to this application by name.
    bool matchesSoundClient(const PulseProperties& properties) const;
};

// One running process seen as an application.
struct RunningApplication {
    qint64 pid = 0;
    qint64 parentPid = 0;
    QString executable; // file name of the executable, or the process name
    std::optional<QString> bundleIdentifier;
    bool operator==(const RunningApplication&) const = default;
};

namespace RunningApplications {
// Every process of this user that can be read, in pid order. `procRoot` is for tests.
std::vector<RunningApplication> list(const QString& procRoot = QStringLiteral("/proc"));
// The processes whose bundle identifier is exactly `bundleIdentifier`, in pid order.
std::vector<RunningApplication> withBundleIdentifier(const QString& bundleIdentifier,
                                                     const QString& procRoot = QStringLiteral("/proc"));
// The parent of process `pid` (any user's), absent when it is not running.
std::optional<qint64> parentPid(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));
// The process `pid`, absent when it is not running.
std::optional<RunningApplication> forPid(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));

// The login session a process belongs to, as far as it can be read: the kernel's session id (absent
// where the kernel keeps none) and the XDG runtime folder of its environment.
struct LoginSession {
    std::optional<quint32> sessionId;
    std::optional<QByteArray> runtimeDir;
    bool operator==(const LoginSession&) const = default;
};
// Absent when the process is not running or its files cannot be read (another user's).
std::optional<LoginSession> loginSession(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));
// Two sessions are the same when both have a session id and the ids are equal; without an id on
// either side, when their runtime folders are.
bool sameLoginSession(const LoginSession& a, const LoginSession& b);
} // namespace RunningApplications

} // namespace pemmo
