#include "platform/audio/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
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

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(4096);
}

// stat: "pid (comm) state ppid ..." — the name may hold spaces and parentheses.
std::optional<qint64> statParentPid(const QByteArray& stat) {
    const int close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2) return qint64(0);
    return fields.at(1).toLongLong();
}

std::optional<RunningApplication> readProcess(const QString& procRoot, qint64 pid,
                                              const std::vector<AppIdentity>& identities, uint uid, bool anyUser) {
    const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);
    QFileInfo info(dir);
    if (!info.isDir()) return std::nullopt;
    if (!anyUser && info.ownerId() != uid) return std::nullopt;

    RunningApplication app;
    app.pid = pid;
    const auto parent = statParentPid(readSmallFile(dir + QStringLiteral("/stat")));
    if (!parent) return std::nullopt;
    app.parentPid = *parent;
    const QString comm = QString::fromUtf8(readSmallFile(dir + QStringLiteral("/comm"))).trimmed();

    QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    if (exe.endsWith(QStringLiteral(" (deleted)"))) exe.chop(10);
    exe = QFileInfo(exe).fileName();
    const QByteArray cmdline = readSmallFile(dir + QStringLiteral("/cmdline"));
    const QString argv0 = QFileInfo(QString::fromUtf8(cmdline.left(cmdline.indexOf('\0')))).fileName();

    app.executable = exe.isEmpty() ? comm : exe;
    for (const QString& name : {exe, comm, argv0}) {
        if (name.isEmpty()) continue;
        auto it = std::find_if(identities.begin(), identities.end(),
                               [&](const AppIdentity& id) { return id.executables.contains(name); });
        if (it != identities.end()) {
            app.bundleIdentifier = it->bundleIdentifier;
            break;
        }
    }
    return app;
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
    const auto identities = AppIdentity::all();
    const uint uid = ::getuid();
    std::vector<RunningApplication> out;
    const auto entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<qint64> pids;
    for (const QString& name : entries) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && pid > 0) pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids)
        if (auto app = readProcess(procRoot, pid, identities, uid, false)) out.push_back(std::move(*app));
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
    return statParentPid(readSmallFile(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat")));
}

std::optional<RunningApplication> forPid(qint64 pid, const QString& procRoot) {
    if (pid <= 0) return std::nullopt;
    return readProcess(procRoot, pid, AppIdentity::all(), ::getuid(), true);
}

} // namespace RunningApplications

} // namespace pemmo
