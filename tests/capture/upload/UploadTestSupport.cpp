#include "UploadTestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

#include "foundation/L10n.h"

namespace pemmo::test {

DiskSpool::Manifest sampleManifest(const QString& streamId) {
    DiskSpool::Manifest m;
    m.streamId = streamId;
    m.eventId = QStringLiteral("event-1");
    m.mimeType = QStringLiteral("audio/webm;codecs=opus");
    m.startedAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    m.segmentLengths.emplace();
    return m;
}



SmallDisk::SmallDisk(const QString& streamId) {
    root_ = dir_.path() + QStringLiteral("/disk");
    QDir().mkpath(root_);
    const QByteArray target = QFile::encodeName(root_);
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k") == 0) {
        tmpfs_ = true;
        QFile filler(root_ + QStringLiteral("/filler"));
        ready_ = filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(32 * 1024, 'f')) == 32 * 1024;
        return;
    }
    const QString folder = root_ + u'/' + *DiskSpool::folderName(streamId);
    ready_ = QDir().mkpath(folder) &&
             QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/stream.webm"));
}

SmallDisk::~SmallDisk() {
    if (tmpfs_) ::umount2(QFile::encodeName(root_).constData(), MNT_DETACH);
}

void SmallDisk::freeSpace() {
    if (tmpfs_) QFile::remove(root_ + QStringLiteral("/filler"));
}

UploadService::UploadService() {
    L10n::setLanguage(QStringLiteral("en"));
    module = dev::RecordingStreams::of(dev.service());
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    api = std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [this]() -> QCoro::Task<std::optional<QString>> { co_return token; },
        [this]() -> QCoro::Task<bool> {
            ++refreshes;
            token = refreshedToken;
            co_return true;
        });
}

ClockTicker::ClockTicker(ManualClock& clock, std::chrono::milliseconds step, std::chrono::milliseconds limit)
    : timer_(std::make_unique<QTimer>()), limit_(limit) {
    timer_->setInterval(3);
    QObject::connect(timer_.get(), &QTimer::timeout, [this, &clock, step] {
        if (exhausted()) return;
        clock.advance(step);
        advanced_ += step;
    });
    timer_->start();
}

ClockTicker::~ClockTicker() = default;

void drive(ManualClock& clock, QCoro::Task<void> task, std::chrono::milliseconds step, std::chrono::milliseconds limit) {
    ClockTicker ticker(clock, step, limit);
    runTask(std::move(task), std::chrono::minutes(5));
}

bool driveUntil(ManualClock& clock, const std::function<bool()>& done, std::chrono::milliseconds step,
                std::chrono::milliseconds limit) {
    ClockTicker ticker(clock, step, limit);
    return waitUntil([&] { return done() || ticker.exhausted(); }, std::chrono::minutes(5)) && done();
}

} // namespace pemmo::test
