#include "platform/audio/AppIdentity.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace pemmo {

namespace {

// The meeting applications the program knows, as they appear on Linux.
const std::vector<AppIdentity>& builtInTable() {
    static const std::vector<AppIdentity> table = {
        // Zoom's Linux client: the main program, its launcher and its helper processes. Its voice
        // engine names itself to the sound server.
        {QStringLiteral("us.zoom.xos"),
         {QStringLiteral("zoom"), QStringLiteral("zoom.real"), QStringLiteral("ZoomLauncher"),
          QStringLiteral("ZoomWebviewHost"), QStringLiteral("aomhost")},
         {QStringLiteral("zoom"), QStringLiteral("zoom.real"), QStringLiteral("ZOOM VoiceEngine")},
         {QStringLiteral("zoom")},
         true},
        // The new Teams has no Linux client; on Linux it runs in a browser.
        {QStringLiteral("com.microsoft.teams2"), {}, {}, {}, false},
        // Classic Teams had a Linux client ("teams", retired but still installed in places); the
        // community client "teams-for-linux" wraps the same service.
        {QStringLiteral("com.microsoft.teams"),
         {QStringLiteral("teams"), QStringLiteral("teams-for-linux")},
         {QStringLiteral("teams"), QStringLiteral("teams-for-linux"), QStringLiteral("Microsoft Teams"),
          QStringLiteral("Microsoft Teams - Preview")},
         {QStringLiteral("Microsoft Teams - Preview"), QStringLiteral("teams-for-linux")},
         true},
        // The Webex app's Linux client.
        {QStringLiteral("Cisco-Systems.Spark"),
         {QStringLiteral("CiscoCollabHost"), QStringLiteral("webex")},
         {QStringLiteral("CiscoCollabHost"), QStringLiteral("webex"), QStringLiteral("Webex")},
         {QStringLiteral("CiscoCollabHost"), QStringLiteral("webex")},
         true},
        // Webex Meetings has no Linux client; on Linux it runs in a browser.
        {QStringLiteral("com.cisco.webexmeetingsapp"), {}, {}, {}, false},
    };
    return table;
}

std::mutex registeredMutex;
std::vector<AppIdentity>& registered() {
    static std::vector<AppIdentity> list;
    return list;
}

// The process table is read at every meeting-detector poll, for every process of the user, so
// each process costs a handful of system calls: paths are resolved relative to the open process
// folder, and the name comes from "stat" rather than from a file of its own.

// Reads up to 4 KiB of a small file below the folder `dirFd`.
QByteArray procReadSmallFileAt(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
}

// stat: "pid (comm) state ppid ..." — the name may hold spaces and parentheses.
std::optional<qint64> statParentPid(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // After ") ": the state, a space, then the parent's pid.
    const qsizetype state = close + 2;
    const qsizetype parent = stat.indexOf(' ', state);
    if (state >= stat.size() || parent < 0) return qint64(0);
    qsizetype end = stat.indexOf(' ', parent + 1);
    if (end < 0) end = stat.size();
    return stat.mid(parent + 1, end - parent - 1).toLongLong();
}

// The last part of a path.
QString procFileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Executable name → bundle identifier, the first identity of the table winning.
QHash<QString, QString> procExecutableIndex(const std::vector<AppIdentity>& identities) {
    QHash<QString, QString> index;
    for (const AppIdentity& identity : identities)
        for (const QString& executable : identity.executables)
            if (!index.contains(executable)) index.insert(executable, identity.bundleIdentifier);
    return index;
}

QString procStatName(const QByteArray& stat) {
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return {};
    return QString::fromUtf8(stat.mid(open + 1, close - open - 1));
}

// One process, read relative to the process folder `procFd`: its folder's owner, "stat" (name and
// parent) and the executable's link, in five system calls.
std::optional<RunningApplication> procReadProcessAt(int procFd, qint64 pid, const QHash<QString, QString>& executables,
                                                uint uid, bool anyUser) {
    const QByteArray dir = QByteArray::number(pid);
    struct stat info {};
    if (::fstatat(procFd, dir.constData(), &info, 0) != 0 || !S_ISDIR(info.st_mode) || (!anyUser && info.st_uid != uid))
        return std::nullopt;
    const QByteArray stat = procReadSmallFileAt(procFd, QByteArray(dir + "/stat").constData());
    const auto parent = statParentPid(stat);
    if (!parent) return std::nullopt;
    char target[4096];
    const ssize_t length = ::readlinkat(procFd, QByteArray(dir + "/exe").constData(), target, sizeof target);

    RunningApplication app;
    app.pid = pid;
    app.parentPid = *parent;
    const QString comm = procStatName(stat);
    QString exe = length > 0 ? QFile::decodeName(QByteArray(target, qsizetype(length))) : QString();
    if (exe.endsWith(QStringLiteral(" (deleted)"))) exe.chop(10);
    exe = procFileName(exe);
    app.executable = exe.isEmpty() ? comm : exe;

    const auto identityOf = [&](const QString& name) -> std::optional<QString> {
        const auto it = executables.constFind(name);
        if (name.isEmpty() || it == executables.cend()) return std::nullopt;
        return *it;
    };
    app.bundleIdentifier = identityOf(exe);
    if (!app.bundleIdentifier) app.bundleIdentifier = identityOf(comm);
    // The command line only when the executable cannot be read (another user's process): reading
    // it for every process would add a third file read per process to each poll.
    if (!app.bundleIdentifier && exe.isEmpty()) {
        const QByteArray cmdline = procReadSmallFileAt(procFd, QByteArray(dir + "/cmdline").constData());
        app.bundleIdentifier = identityOf(procFileName(QString::fromUtf8(cmdline.left(cmdline.indexOf('\0')))));
    }
    return app;
}

int procOpenFolder(const QString& procRoot) {
    return ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::vector<AppIdentity> AppIdentity::all() {
    std::vector<AppIdentity> out = builtInTable();
    std::lock_guard lock(registeredMutex);
    out.insert(out.end(), registered().begin(), registered().end());
    return out;
}

std::optional<AppIdentity> AppIdentity::forBundleIdentifier(const QString& bundleIdentifier) {
    for (auto& id : all())
        if (id.bundleIdentifier == bundleIdentifier) return id;
    return std::nullopt;
}

std::optional<AppIdentity> AppIdentity::forExecutable(const QString& executable) {
    if (executable.isEmpty()) return std::nullopt;
    for (auto& id : all())
        if (id.executables.contains(executable)) return id;
    return std::nullopt;
}

void AppIdentity::registerIdentity(AppIdentity identity) {
    std::lock_guard lock(registeredMutex);
    std::erase_if(registered(), [&](const AppIdentity& a) { return a.bundleIdentifier == identity.bundleIdentifier; });
    registered().push_back(std::move(identity));
}

void AppIdentity::unregisterIdentity(const QString& bundleIdentifier) {
    std::lock_guard lock(registeredMutex);
    std::erase_if(registered(), [&](const AppIdentity& a) { return a.bundleIdentifier == bundleIdentifier; });
}

bool AppIdentity::matchesSoundClient(const PulseProperties& properties) const {
    if (!hasLinuxClient) return false;
    for (const char* key : {"application.process.binary", "application.name"}) {
        const QString value = properties.value(QString::fromLatin1(key));
        if (value.isEmpty()) continue;
        if (soundClientNames.contains(value, Qt::CaseInsensitive)) return true;
    }
    return false;
}

namespace RunningApplications {

std::vector<RunningApplication> list(const QString& procRoot) {
    const auto executables = procExecutableIndex(AppIdentity::all());
    const uint uid = ::getuid();
    std::vector<RunningApplication> out;
    std::vector<qint64> pids;
    if (DIR* root = ::opendir(QFile::encodeName(procRoot).constData())) {
        while (const dirent* entry = ::readdir(root)) {
            char* end = nullptr;
            const long long pid = std::strtoll(entry->d_name, &end, 10);
            if (end && *end == '\0' && pid > 0) pids.push_back(pid);
        }
        ::closedir(root);
    }
    std::sort(pids.begin(), pids.end());
    const int procFd = procOpenFolder(procRoot);
    if (procFd < 0) return out;
    for (qint64 pid : pids)
        if (auto app = procReadProcessAt(procFd, pid, executables, uid, false)) out.push_back(std::move(*app));
    ::close(procFd);
    return out;
}

std::vector<RunningApplication> withBundleIdentifier(const QString& bundleIdentifier, const QString& procRoot) {
    std::vector<RunningApplication> out;
    for (auto& app : list(procRoot))
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}

std::optional<qint64> parentPid(qint64 pid, const QString& procRoot) {
    if (pid <= 0) return std::nullopt;
    const int procFd = procOpenFolder(procRoot);
    if (procFd < 0) return std::nullopt;
    const auto parent = statParentPid(procReadSmallFileAt(procFd, QByteArray(QByteArray::number(pid) + "/stat").constData()));
    ::close(procFd);
    return parent;
}

std::optional<RunningApplication> forPid(qint64 pid, const QString& procRoot) {
    if (pid <= 0) return std::nullopt;
    const int procFd = procOpenFolder(procRoot);
    if (procFd < 0) return std::nullopt;
    auto app = procReadProcessAt(procFd, pid, procExecutableIndex(AppIdentity::all()), ::getuid(), true);
    ::close(procFd);
    return app;
}

std::optional<LoginSession> loginSession(qint64 pid, const QString& procRoot) {
    if (pid <= 0) return std::nullopt;
    const QString dir = procRoot + u'/' + QString::number(pid);
    QFile environ(dir + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly)) return std::nullopt;
    LoginSession session;
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("XDG_RUNTIME_DIR=")) {
            session.runtimeDir = entry.mid(16);
            break;
        }
    }
    // 4294967295 (-1) is the kernel's "no session".
    QFile sessionFile(dir + QStringLiteral("/sessionid"));
    if (sessionFile.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const quint32 id = sessionFile.readAll().trimmed().toUInt(&ok);
        if (ok && id != 0xffffffffu) session.sessionId = id;
    }
    return session;
}

bool sameLoginSession(const LoginSession& a, const LoginSession& b) {
    if (a.sessionId && b.sessionId) return *a.sessionId == *b.sessionId;
    return a.runtimeDir == b.runtimeDir;
}

} // namespace RunningApplications

} // namespace pemmo
