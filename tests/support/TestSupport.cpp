#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/Paths.h"

namespace pemmo::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > deadline.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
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

QString sourceDir() { return qEnvironmentVariable("PEMMO_SOURCE_DIR"); }
QString binaryDir() { return qEnvironmentVariable("PEMMO_BINARY_DIR"); }

} // namespace pemmo::test
