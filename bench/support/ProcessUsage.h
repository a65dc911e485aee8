#pragma once
// The CPU, wake-ups and memory of this process and of its descendants, from the kernel's own sums
// (getrusage, /proc). The benchmarks of the running application read them around a measured span.
// Any thread; the readings are plain values.
#include <QStringList>
#include <QList>
#include <QString>
#include <map>

namespace pemmo::bench {

// CPU seconds and context switches (each a wake-up of a sleeping thread).
struct Usage {
    double cpuSeconds = 0;
    qint64 switches = 0;
};
Usage operator-(const Usage& a, const Usage& b);
Usage operator+(const Usage& a, const Usage& b);

// One task (/proc/PID or /proc/PID/task/TID), its CPU in clock ticks (10 ms).
Usage taskUsage(const QString& task);
// This process, every thread but the development service's (threads that ended included, to the
// microsecond); per live thread (name #tid) when asked.
Usage selfUsage(std::map<QString, Usage>* perThread = nullptr);
// Processes by id, each with all its threads. Only for processes that live through both readings:
// a process that ended in between reads as nothing. Spans use readUsage and usageBetween.
Usage processUsage(const QList<qint64>& pids);

// What this process and a family of its descendants (those whose command name starts with one
// of `family`, a web engine's processes) have run so far. Two readings give what ran between them
// (usageBetween), counting the threads and processes that began or ended in between.
struct UsageReading {
    qint64 pid = 0; // the process read
    struct Thread {
        QString name;
        Usage usage; // CPU to the nanosecond
    };
    struct Process {
        qint64 parent = 0;
        qint64 started = 0;  // in clock ticks since boot: tells a reused id apart
        double cpuSeconds = 0; // its threads', ended ones too, and its waited-for children's (ticks)
        std::map<qint64, qint64> threadSwitches;
    };
    Usage self;    // every thread, ended ones too (the kernel's own sum)
    Usage service; // the development service's threads
    std::map<qint64, Thread> threads;
    std::map<qint64, Process> family;
    std::map<qint64, qint64> children; // every direct child: its start
    Usage reaped;  // the children this process has waited for, theirs included
};
// A reading that opens a span reads this process's own sums last, one that closes it first: the
// reading's own work stays out of the span.
enum class ReadingOf { start, end };
UsageReading readUsage(const QStringList& family = {}, ReadingOf reading = ReadingOf::end);

struct SpanUsage {
    Usage self; // this process but the development service
    std::map<QString, Usage> threads; // live threads at the end (name #tid); begun ones from zero
    Usage endedThreads;               // threads that ended during the span: their share
    int threadsBegan = 0;
    int threadsEnded = 0;
    Usage family;
    int familyBegan = 0;
    int familyEnded = 0;
    // The kernel keeps no count of an ended process's wake-ups (nor of an ended thread's, inside
    // a process that goes on) where a reader can see it: those after the start are missing, and
    // the family's wake-ups are then a lower bound. Its CPU is counted through the parent that
    // waited for it, unless a process outside the family did (`familyCpuPartial`).
    bool familySwitchesPartial = false;
    bool familyCpuPartial = false;
};
SpanUsage usageBetween(const UsageReading& before, const UsageReading& after);
// The descendants of this process whose command name starts with one of `names`.
QList<qint64> childProcesses(const QStringList& names);
// Resident memory in MB of this process, or of `pid`.
double residentMB(qint64 pid = 0);
// Whether process `pid`, anyone's, runs (one that ended and is not yet waited for does not).
bool processRuns(qint64 pid);

} // namespace pemmo::bench
