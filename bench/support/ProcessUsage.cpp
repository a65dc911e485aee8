#include "bench/support/ProcessUsage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace pemmo::bench {

namespace {

// Whether a command name starts with one of `names`.
bool namedIn(const QString& name, const QStringList& names) {
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return !n.isEmpty() && name.startsWith(n); });
}

} // namespace

Usage operator-(const Usage& a, const Usage& b) { return {a.cpuSeconds - b.cpuSeconds, a.switches - b.switches}; }
Usage operator+(const Usage& a, const Usage& b) { return {a.cpuSeconds + b.cpuSeconds, a.switches + b.switches}; }

namespace {

const QString kServiceThread = QStringLiteral("devservice");

// The fields of /proc/.../stat after the command name: [0] is the state, [1] the parent, [11] and
// [12] user and system time, [13] and [14] those of the waited-for children, [19] the start.
QList<QByteArray> statFields(const QString& path, QString* name = nullptr) {
    QFile stat(path + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray st = stat.readAll();
    const qsizetype open = st.indexOf('('), close = st.lastIndexOf(')');
    if (open < 0 || close < 0) return {};
    if (name) *name = QString::fromUtf8(st.mid(open + 1, close - open - 1));
    return st.mid(close + 2).split(' ');
}

double ticks(const QByteArray& field) { return field.toDouble() / double(sysconf(_SC_CLK_TCK)); }

qint64 switchesOf(const QString& task) {
    QFile status(task + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    qint64 n = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return n;
}

// One thread, its CPU to the nanosecond (the scheduler's own sum), else in clock ticks.
Usage threadUsage(const QString& task) {
    Usage u;
    QFile schedstat(task + QStringLiteral("/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) u.cpuSeconds = schedstat.readAll().split(' ').front().toDouble() / 1e9;
    else if (const QList<QByteArray> f = statFields(task); f.size() > 12) u.cpuSeconds = ticks(f[11]) + ticks(f[12]);
    u.switches = switchesOf(task);
    return u;
}

Usage rusageOf(int who) {
    rusage r{};
    getrusage(who, &r);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(r.ru_utime) + seconds(r.ru_stime), qint64(r.ru_nvcsw + r.ru_nivcsw)};
}

// This process's live threads: id -> (name, usage).
std::map<qint64, UsageReading::Thread> ownThreads() {
    std::map<qint64, UsageReading::Thread> threads;
    const QString root = QStringLiteral("/proc/self/task/");
    for (const QString& tid : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(root + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        threads[tid.toLongLong()] = {QString::fromUtf8(comm.readAll()).trimmed(), threadUsage(root + tid)};
    }
    return threads;
}

// A descendant of the process read: its id, parent and command name, and its stat fields.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    QList<QByteArray> stat;
};

// The kernel's list of the children of every thread of `pid`; nothing when it keeps none.
std::optional<QList<qint64>> childrenOf(qint64 pid) {
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
    QList<qint64> children;
    bool listed = false;
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + tid + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        listed = true;
        for (const QByteArray& child : file.readAll().simplified().split(' '))
            if (!child.isEmpty()) children << child.toLongLong();
    }
    if (!listed) return std::nullopt;
    return children;
}

// Every descendant of `root` (the engine's zygote forks the renderers: every generation counts),
// along the kernel's lists of children, else from every process's parent.
std::vector<ProcessEntry> descendants(qint64 root) {
    const auto entry = [](qint64 pid) {
        ProcessEntry e;
        e.pid = pid;
        e.stat = statFields(QStringLiteral("/proc/%1").arg(pid), &e.name);
        if (e.stat.size() > 1) e.parent = e.stat[1].toLongLong();
        return e;
    };
    std::vector<ProcessEntry> found;
    if (childrenOf(root)) {
        QList<qint64> parents{root};
        while (!parents.isEmpty())
            for (qint64 child : childrenOf(parents.takeLast()).value_or(QList<qint64>{})) {
                ProcessEntry e = entry(child);
                if (e.stat.size() <= 19) continue;
                parents << child;
                found.push_back(std::move(e));
            }
        return found;
    }
    std::vector<ProcessEntry> all;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (pid.front().isDigit())
            if (ProcessEntry e = entry(pid.toLongLong()); e.stat.size() > 19) all.push_back(std::move(e));
    QMultiHash<qint64, const ProcessEntry*> byParent;
    for (const ProcessEntry& e : all) byParent.insert(e.parent, &e);
    QList<qint64> parents{root};
    while (!parents.isEmpty())
        for (const ProcessEntry* e : byParent.values(parents.takeLast())) {
            parents << e->pid;
            found.push_back(*e);
        }
    return found;
}

} // namespace

Usage taskUsage(const QString& task) {
    Usage u;
    if (const QList<QByteArray> f = statFields(task); f.size() > 12) u.cpuSeconds = ticks(f[11]) + ticks(f[12]);
    u.switches = switchesOf(task);
    return u;
}

Usage selfUsage(std::map<QString, Usage>* perThread) {
    // The kernel's sum over every thread, ended ones included; the service's live threads out.
    Usage total = rusageOf(RUSAGE_SELF);
    for (const auto& [tid, t] : ownThreads()) {
        if (t.name == kServiceThread) {
            total = total - t.usage;
            continue;
        }
        if (perThread) (*perThread)[t.name + QStringLiteral(" #") + QString::number(tid)] = t.usage;
    }
    return total;
}

Usage processUsage(const QList<qint64>& pids) {
    Usage total;
    for (qint64 pid : pids) {
        total.cpuSeconds += taskUsage(QStringLiteral("/proc/%1").arg(pid)).cpuSeconds;
        // A process's own status counts only its main thread's switches: add every thread's.
        const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            total.switches += taskUsage(tasks + tid).switches;
    }
    return total;
}

UsageReading readUsage(const QStringList& family, ReadingOf reading) {
    UsageReading r;
    r.pid = getpid();
    // This process's own sums are read at the edge of the span, the rest inside the reading: what
    // the reading costs falls outside the span.
    const auto readSelf = [&r] {
        r.self = rusageOf(RUSAGE_SELF);
        r.reaped = rusageOf(RUSAGE_CHILDREN);
        r.threads = ownThreads();
        r.service = {};
        for (const auto& [tid, t] : r.threads)
            if (t.name == kServiceThread) r.service = r.service + t.usage;
    };
    if (reading == ReadingOf::end) readSelf();
    for (const ProcessEntry& e : descendants(r.pid)) {
        if (e.parent == r.pid) r.children[e.pid] = e.stat[19].toLongLong();
        if (!namedIn(e.name, family)) continue;
        UsageReading::Process& p = r.family[e.pid];
        p.parent = e.parent;
        p.started = e.stat[19].toLongLong();
        p.cpuSeconds = ticks(e.stat[11]) + ticks(e.stat[12]) + ticks(e.stat[13]) + ticks(e.stat[14]);
        const QString tasks = QStringLiteral("/proc/%1/task/").arg(e.pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            p.threadSwitches[tid.toLongLong()] = switchesOf(tasks + tid);
    }
    if (reading == ReadingOf::start) readSelf();
    return r;
}

SpanUsage usageBetween(const UsageReading& before, const UsageReading& after) {
    SpanUsage s;
    const auto atLeastZero = [](Usage u) { return Usage{std::max(0.0, u.cpuSeconds), std::max<qint64>(0, u.switches)}; };
    s.self = atLeastZero((after.self - before.self) - (after.service - before.service));
    Usage live;
    for (const auto& [tid, t] : after.threads) {
        if (t.name == kServiceThread) continue;
        const auto was = before.threads.find(tid);
        const bool same = was != before.threads.end() && was->second.name == t.name;
        if (!same) s.threadsBegan += 1;
        const Usage u = atLeastZero(t.usage - (same ? was->second.usage : Usage{}));
        s.threads[t.name + QStringLiteral(" #") + QString::number(tid)] = u;
        live = live + u;
    }
    for (const auto& [tid, t] : before.threads)
        if (t.name != kServiceThread && !after.threads.count(tid)) s.threadsEnded += 1;
    // What the kernel counted beyond the live threads ran on the threads that ended.
    s.endedThreads = atLeastZero(s.self - live);

    const auto alive = [&](qint64 pid, qint64 started) {
        const auto it = after.family.find(pid);
        return it != after.family.end() && it->second.started == started;
    };
    double cpu = 0;
    for (const auto& [pid, p] : after.family) {
        cpu += p.cpuSeconds;
        const auto was = before.family.find(pid);
        const bool same = was != before.family.end() && was->second.started == p.started;
        if (!same) s.familyBegan += 1;
        for (const auto& [tid, n] : p.threadSwitches) {
            const qint64 earlier = same && was->second.threadSwitches.count(tid) ? was->second.threadSwitches.at(tid) : 0;
            s.family.switches += std::max<qint64>(0, n - earlier);
        }
        if (same)
            for (const auto& [tid, n] : was->second.threadSwitches)
                if (!p.threadSwitches.count(tid)) s.familySwitchesPartial = true;
    }
    // The children this process waited for in the span are the family's, unless one known to be
    // another ended too: then they cannot be told apart.
    bool othersEnded = false;
    for (const auto& [pid, started] : before.children) {
        const auto now = after.children.find(pid);
        if (now != after.children.end() && now->second == started) continue;
        const auto member = before.family.find(pid);
        if (member == before.family.end() || member->second.started != started) othersEnded = true;
    }
    // An ended process's time went to the parent that waited for it: one still in the family
    // (counted above), or this process. Waited for elsewhere, it counts for nothing (neither what
    // it had run before the span nor after).
    bool reapedHere = false;
    for (const auto& [pid, p] : before.family) {
        if (alive(pid, p.started)) {
            cpu -= p.cpuSeconds;
            continue;
        }
        s.familyEnded += 1;
        s.familySwitchesPartial = true;
        qint64 reaper = p.parent;
        while (before.family.count(reaper) && !alive(reaper, before.family.at(reaper).started))
            reaper = before.family.at(reaper).parent;
        if (reaper == after.pid) reapedHere = true;
        if (after.family.count(reaper) || (reaper == after.pid && !othersEnded)) cpu -= p.cpuSeconds;
        else s.familyCpuPartial = true;
    }
    if (reapedHere && !othersEnded) cpu += after.reaped.cpuSeconds - before.reaped.cpuSeconds;
    s.family.cpuSeconds = std::max(0.0, cpu);
    return s;
}

QList<qint64> childProcesses(const QStringList& names) {
    QList<qint64> found;
    for (const ProcessEntry& e : descendants(getpid()))
        if (namedIn(e.name, names)) found << e.pid;
    return found;
}

double residentMB(qint64 pid) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

bool processRuns(qint64 pid) {
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1").arg(pid));
    return !fields.isEmpty() && fields[0] != "Z" && fields[0] != "X";
}

} // namespace pemmo::bench
