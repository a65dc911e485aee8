#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "platform/Paths.h"

namespace pemmo::test {

std::chrono::milliseconds scaled(std::chrono::milliseconds deadline) {
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("PEMMO_TEST_TIME_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    return std::chrono::milliseconds(qint64(double(deadline.count()) * scale));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const qint64 limit = scaled(deadline).count();
    QElapsedTimer timer;
    timer.start();
    // The thread sleeps until an event arrives rather than spinning: on a small machine a spinning
    // test takes the core that the X server, the sound server or the program it waits on needs.
    // (processEvents with a time limit never sleeps, whatever its flags.) The tick wakes it at
    // least every 5 ms, as what `done` reads may be changed by another thread or another process
    // with no event for this one.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool flushPosted() {
    auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return waitUntil([delivered] { return *delivered; });
}

void runTask(QCoro::Task<void> task, std::chrono::milliseconds deadline) {
    runTask<bool>([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)), deadline);
}

TempDefaults::TempDefaults() : defaults_(std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.conf")))) {}

TempDataRoot::TempDataRoot() { Paths::setDataRootForTesting(dir_.path()); }
TempDataRoot::~TempDataRoot() { Paths::setDataRootForTesting({}); }

QString portalsFolder(const QString& folder, const QString& name, const QString& busName, const QStringList& interfaces,
                      const QString& useIn) {
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name + QStringLiteral(".portal"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("[portal]\nDBusName=%1\nInterfaces=%2;\nUseIn=%3\n").arg(busName, interfaces.join(u';'), useIn).toUtf8());
    return folder;
}

QString sourceDir() { return qEnvironmentVariable("PEMMO_SOURCE_DIR"); }
QString binaryDir() { return qEnvironmentVariable("PEMMO_BINARY_DIR"); }

QByteArray patternBytes(qint64 size, int salt) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2654435761u * static_cast<quint32>(salt + 1);
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

qint64 bytesOfFilesNamed(const QString& root, const QString& name) {
    qint64 bytes = 0;
    QDirIterator files(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) bytes += QFileInfo(files.next()).size();
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QHash<qint64, qint64> processParents() {
    QHash<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z") continue;
        parents.insert(pid, fields[1].toLongLong());
    }
    return parents;
}

} // namespace pemmo::test
