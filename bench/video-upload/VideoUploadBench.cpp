// Uploads a ready meeting-video spool through a real VideoUploadJob (its own thread, the REST
// client and the storage session) to the development service in 8 MiB parts. The service runs as
// a child process of this program (--serve) and keeps the parts on disk, so that only the
// uploader's memory counts here.
//
//   bench_video_upload [--mib 256,2048]
//
// For each size it prints wall time, CPU time, the resident set before the upload and the peak
// during it; the peak may exceed the idle process by at most three part sizes whatever the size
// of the file (exit status 1 otherwise).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "UploadFixture.h"
#include "VideoFixture.h"
#include "capture/APIVideoTransport.h"
#include "capture/VideoSpool.h"
#include "capture/VideoUploadJob.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/RecordingVideo.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"

using namespace pemmo;

namespace {

constexpr qint64 kBenchPartSize = 8 << 20;

qint64 benchStatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double benchCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The service: parts and assembled files on disk, a short request log.
int serve(const QString& storage) {
    dev::DevServiceOptions options;
    options.logLimit = 4;
    dev::DevService service(options);
    if (auto started = service.start(); !started) return 1;
    auto* video = dev::RecordingVideo::of(service);
    video->storageDirectory = storage;
    video->ticket = QJsonObject{{QStringLiteral("max_bytes"), 8589934592.0}};
    std::printf("%u %s\n", service.restPort(), qPrintable(dev::AuthModule::of(service)->issueAccessToken()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// A sparse file of `size` bytes: the parts are read from it as from any file.
bool makeUploadFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

int measure(qint64 mib, const QString& root, const std::shared_ptr<APIVideoTransport>& transport) {
    VideoManifest manifest;
    manifest.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    manifest.eventId = QStringLiteral("event-bench");
    manifest.recordingId = QStringLiteral("recording-bench");
    manifest.createdAt = QDateTime::currentDateTimeUtc();
    manifest.stage = VideoManifest::Stage::Ready;
    auto spool = VideoSpool::create(manifest, root);
    if (!spool || !makeUploadFile((*spool)->uploadPath(), mib << 20)) return 1;
    auto job = VideoUploadJob::make(*spool, transport, VideoUploadJob::Tuning::standard({}));

    // The idle process: everything made, nothing sent yet.
    const qint64 idle = benchStatusKiB("VmRSS:");
    qint64 peak = idle;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, benchStatusKiB("VmRSS:")); });
    sampler.start(5);
    const double cpuBefore = benchCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    auto handle = job->start();
    uploadfixture::spinUntil([&] { return handle->outcome().has_value(); }, 3600000);
    const double seconds = wall.elapsed() / 1000.0;
    const double cpu = benchCpuSeconds() - cpuBefore;
    sampler.stop();
    peak = std::max(peak, benchStatusKiB("VmRSS:"));
    const auto outcome = handle->outcome();
    if (!outcome || outcome->kind != VideoUploadJob::Outcome::Kind::Saved) {
        std::fprintf(stderr, "the upload of %lld MiB did not end saved: %s\n", (long long)mib,
                     outcome ? qPrintable(outcome->reason) : "no outcome");
        return 1;
    }
    const double growthParts = double(peak - idle) * 1024.0 / double(kBenchPartSize);
    std::printf("%5lld MiB: wall %.2f s (%.0f MiB/s), cpu %.2f s, resident %lld KiB idle, peak %lld KiB (+%.2f part sizes)\n",
                (long long)mib, seconds, double(mib) / seconds, cpu, (long long)idle, (long long)peak, growthParts);
    std::fflush(stdout);
    return growthParts <= 3.0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    QCommandLineParser args;
    args.addOptions({{"mib", "file sizes in MiB, comma-separated", "LIST", "256,2048"},
                     {"serve", "run as the development service, storing in DIR", "DIR"}});
    args.process(app);
    if (args.isSet("serve")) return serve(args.value("serve"));

    QTemporaryDir work;
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QCoreApplication::applicationFilePath(), {"--serve", work.path() + QStringLiteral("/storage")});
    QByteArray banner;
    if (!uploadfixture::spinUntil([&] { return (banner += service.readAllStandardOutput()).contains('\n'); }, 20000)) {
        std::fprintf(stderr, "the development service did not start\n");
        return 1;
    }
    const QList<QByteArray> words = banner.trimmed().split(' ');
    const QUrl base(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words.value(0)));
    const auto api = videofixture::tokenClient(base.toString(), QString::fromLatin1(words.value(1)));
    auto transport = std::make_shared<APIVideoTransport>(*api, APIVideoTransport::makeStorageSession());

    std::printf("video upload in %lld MiB parts over loopback\n", (long long)(kBenchPartSize >> 20));
    int status = 0;
    for (const QString& size : args.value("mib").split(u',')) {
        status = std::max(status, measure(size.toLongLong(), work.path() + QStringLiteral("/video"), transport));
    }
    service.terminate();
    service.waitForFinished(10000);
    if (status == 2) std::printf("the peak exceeded the idle process by more than three part sizes\n");
    return status;
}
