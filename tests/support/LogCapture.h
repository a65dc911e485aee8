#pragma once
// Collects what is logged (from any thread) while it lives, for tests that check that a fault
// is reported, and reported once.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <mutex>

namespace pemmo::test {

class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::collect)) {
        std::lock_guard lock(mutex());
        lines().clear();
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const {
        std::lock_guard lock(mutex());
        return lines();
    }
    // How many messages hold `fragment`.
    qsizetype count(const QString& fragment) const {
        const QStringList all = messages();
        return std::count_if(all.begin(), all.end(), [&](const QString& m) { return m.contains(fragment); });
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        lines().append(message);
    }
    QtMessageHandler previous_;
};

} // namespace pemmo::test
