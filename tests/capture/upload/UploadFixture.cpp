#include "UploadFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "foundation/APIClient.h"

namespace pemmo::uploadfixture {

void say(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

QByteArray prepareWebM(const QString& dir, int seconds) {
    const QString path = dir + QStringLiteral("/input.webm");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                  "-ac", "1", "-ar", "16000", "-c:a", "libopus", "-b:a", "24k", "-f", "webm", path});
    if (ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    say(QStringLiteral("ffmpeg could not prepare a WebM stream"));
    return {};
}

std::unique_ptr<APIClient> fixedTokenClient(const QString& restBase) {
    Environment environment{QStringLiteral("development"), QUrl(restBase), QUrl(restBase), QUrl(restBase)};
    return std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token-1"); },
        []() -> QCoro::Task<bool> { co_return false; });
}

bool spinUntil(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    // Sleeps until the next event (processEvents with a time limit never sleeps), so that the
    // child being waited on gets the core; the tick re-checks what no event announces.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace pemmo::uploadfixture
