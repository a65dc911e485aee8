#include "VideoTestSupport.h"

#include <QCoreApplication>
#include <QCoroThread>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QUuid>
#include <stdexcept>

#include "capture/VideoError.h"
#include "devservice/modules/Auth.h"
#include "foundation/HTTPSession.h"

namespace pemmo::test {

namespace {

template <typename T>
T videoOnMain(const std::function<T()>& read) {
    if (QThread::currentThread() == qApp->thread()) return read();
    T value{};
    QMetaObject::invokeMethod(qApp, [&] { value = read(); }, Qt::BlockingQueuedConnection);
    return value;
}

} // namespace

QDateTime CrossThreadClock::now() const {
    return videoOnMain<QDateTime>([this] { return clock_.now(); });
}

std::chrono::milliseconds CrossThreadClock::monotonic() const {
    return videoOnMain<std::chrono::milliseconds>([this] { return clock_.monotonic(); });
}

QCoro::Task<void> CrossThreadClock::sleep(std::chrono::milliseconds duration, CancellationToken token) {
    QThread* caller = QThread::currentThread();
    QThread* main = qApp->thread();
    if (caller == main) co_return co_await clock_.sleep(duration, token);
    co_await QCoro::moveToThread(main);
    std::exception_ptr failure;
    try {
        co_await clock_.sleep(duration, token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await QCoro::moveToThread(caller);
    if (failure) std::rethrow_exception(failure);
}



bool writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

VideoService::VideoService() {
    module = dev::RecordingVideo::of(dev.service());
    module->ticket = QJsonObject{{QStringLiteral("part_size_bytes"), 4096}, {QStringLiteral("min_part_size_bytes"), 1024}};
    token = dev::AuthModule::of(dev.service())->issueAccessToken();
    const QUrl base = dev.restBase();
    Environment environment{QStringLiteral("development"), base, base, base};
    api = std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> current = token; // a copy: co_return would empty the member
            co_return current;
        },
        [this]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return false;
        });
    transport = std::make_shared<APIVideoTransport>(*api, APIVideoTransport::makeStorageSession());
}

VideoJobFixture::VideoJobFixture() = default;

VideoManifest VideoJobFixture::manifest(VideoManifest::Stage stage) const {
    VideoManifest m;
    m.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m.ownerId = QStringLiteral("user-1");
    m.eventId = QStringLiteral("event-1");
    m.createdAt = manual.now();
    m.stage = stage;
    m.durationSeconds = 42;
    return m;
}

std::shared_ptr<VideoSpool> VideoJobFixture::spool(const QByteArray& bytes, VideoManifest::Stage stage,
                                                   const std::function<void(VideoManifest&)>& adjust) {
    VideoManifest m = manifest(stage);
    if (adjust) adjust(m);
    auto created = VideoSpool::create(m, root.path());
    if (!created) throw std::runtime_error("spool not created");
    auto spool = *created;
    const QString file = stage == VideoManifest::Stage::Ready ? spool->uploadPath() : spool->capturePath();
    if (!writeWhole(file, bytes)) throw std::runtime_error("spool file not written");
    return spool;
}

VideoUploadJob::Tuning VideoJobFixture::tuning() {
    auto copy = [](QString source, QString destination, CancellationToken) -> QCoro::Task<void> {
        QFile::remove(destination);
        if (!QFile::copy(source, destination)) throw VideoError::remuxFailed();
        co_return;
    };
    return VideoUploadJob::Tuning::standard(copy, clock);
}

std::shared_ptr<VideoUploadJob> VideoJobFixture::job(std::shared_ptr<VideoSpool> spool) {
    return VideoUploadJob::make(std::move(spool), svc.transport, tuning());
}

VideoUploadJob::Outcome VideoJobFixture::run(const std::shared_ptr<VideoUploadJob>& job) {
    return finish(job->start());
}

VideoUploadJob::Outcome VideoJobFixture::finish(const std::shared_ptr<VideoUploadJob::Handle>& handle) {
    QElapsedTimer real;
    real.start();
    while (!handle->outcome()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (const auto next = manual.nextDeadline()) manual.advance(std::max(*next, std::chrono::milliseconds(0)));
        if (real.elapsed() > 60000) throw std::runtime_error("the video upload job did not finish");
    }
    // Let the job's last hops and the thread's end settle.
    QCoreApplication::processEvents();
    return *handle->outcome();
}

} // namespace pemmo::test

namespace pemmo {
void PrintTo(const VideoUploadJob::Outcome& outcome, std::ostream* os) {
    static const char* const kinds[] = {"failed", "saved", "uploaded", "cancelled"};
    *os << kinds[int(outcome.kind)];
    if (!outcome.reason.isEmpty()) *os << " \"" << outcome.reason.toStdString() << '"';
}
} // namespace pemmo
