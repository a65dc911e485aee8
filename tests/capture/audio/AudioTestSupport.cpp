#include "AudioTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/audio/PulseContext.h"
#include "support/TestSupport.h"

namespace pemmo::test {

std::optional<QString> pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

LoadedModule::LoadedModule(const QString& name, const QString& arguments, const QString& server) : server_(server) {
    QStringList args{QStringLiteral("load-module"), name};
    args += arguments.split(u' ', Qt::SkipEmptyParts);
    if (auto out = pactl(pactlArguments(args))) index_ = out->toInt();
}

LoadedModule::~LoadedModule() { unload(); }

QStringList LoadedModule::pactlArguments(const QStringList& args) const {
    return server_.isEmpty() ? args : QStringList{QStringLiteral("-s"), server_} + args;
}

void LoadedModule::unload() {
    if (index_ < 0) return;
    pactl(pactlArguments({QStringLiteral("unload-module"), QString::number(index_)}));
    index_ = -1;
}

ToneSource::ToneSource(const QString& name, double frequency, const QString& description, const QString& server) {
    const QString sink = name + QStringLiteral("_voice");
    sink_ = std::make_unique<LoadedModule>(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink, server);
    QString arguments = QStringLiteral("master=%1.monitor source_name=%2").arg(sink, name);
    if (!description.isEmpty()) arguments += QStringLiteral(" source_properties=device.description=") + description;
    source_ = std::make_unique<LoadedModule>(QStringLiteral("module-remap-source"), arguments, server);
    player_ = std::make_unique<TonePlayer>(frequency, QStringLiteral("Pemmo Test Voice"), QString(), sink, server);
}

ToneSource::~ToneSource() { unplug(); }

void ToneSource::unplug() {
    if (source_) source_->unload();
    player_.reset();
    if (sink_) sink_->unload();
}

SilentSource::SilentSource(const QString& name)
    : sink_(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name + QStringLiteral("_sink")),
      source_(QStringLiteral("module-remap-source"),
              QStringLiteral("master=") + name + QStringLiteral("_sink.monitor source_name=") + name +
                  QStringLiteral(" source_properties=device.description=PemmoSilentMic")) {}

TonePlayer::TonePlayer(double frequency, const QString& applicationName, const QString& executable,
                       const QString& sink, const QString& server)
    : process_(std::make_unique<QProcess>()) {
    if (!server.isEmpty()) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        process_->setProcessEnvironment(env);
    }
    QString program = QStringLiteral(PEMMO_TONE_HELPER);
    if (!executable.isEmpty()) {
        copyDir_ = std::make_unique<QTemporaryDir>();
        const QString copy = copyDir_->filePath(executable);
        QFile::copy(program, copy);
        QFile::setPermissions(copy, QFile::permissions(program));
        program = copy;
    }
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QString::number(frequency), applicationName};
    if (!sink.isEmpty()) args << sink;
    process_->start(program, args);
    process_->waitForStarted(5000);
}

TonePlayer::~TonePlayer() {
    process_->terminate();
    if (!process_->waitForFinished(3000)) process_->kill();
    process_->waitForFinished(3000);
}

qint64 TonePlayer::pid() const { return process_->processId(); }

bool TonePlayer::waitUntilPlaying(PulseContext* context) {
    const qint64 p = pid();
    return waitUntil([p, context] {
        const auto state = (context ? *context : PulseContext::shared()).state();
        for (const auto& input : state->sinkInputs)
            if (pulseProcessId(input.properties) == p) return true;
        return false;
    });
}

struct OwnTone::Impl {
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    std::thread thread;
};

OwnTone::OwnTone(double frequency) : impl_(std::make_unique<Impl>()) {
    impl_->thread = std::thread([impl = impl_.get(), frequency] {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attr;
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(60 * 1000, &format));
        int error = 0;
        pa_simple* s = pa_simple_new(nullptr, "Pemmo own tone", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr,
                                     &attr, &error);
        if (!s) return;
        impl->playing = true;
        std::vector<float> block(480);
        double phase = 0;
        const double step = 2 * M_PI * frequency / format.rate;
        while (!impl->stop) {
            for (float& v : block) {
                v = float(0.5 * std::sin(phase));
                phase = std::fmod(phase + step, 2 * M_PI);
            }
            if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) < 0) break;
        }
        pa_simple_free(s);
    });
}

OwnTone::~OwnTone() {
    impl_->stop = true;
    impl_->thread.join();
}

bool OwnTone::isPlaying() const {
    return waitUntil([this] {
        if (!impl_->playing) return false;
        const auto state = PulseContext::shared().state();
        for (const auto& input : state->sinkInputs)
            if (pulseProcessId(input.properties) == QCoreApplication::applicationPid()) return true;
        return false;
    });
}

PrivateServer::PrivateServer(const QStringList& modules) : process_(std::make_unique<QProcess>()) {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    // No session bus: a server there claims the one name "org.PulseAudio1", so a second private
    // server (another test running beside this one) would refuse to start.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus")));
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    arguments_ = QStringList{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--disallow-exit"), QStringLiteral("--system=false"), QStringLiteral("--log-level=error"),
                             QStringLiteral("--load=module-native-protocol-unix")};
    for (const QString& m : modules) arguments_ << QStringLiteral("--load=") + m;
    const QString other = qEnvironmentVariable("PEMMO_TEST_PRIVATE_SERVER");
    if (!other.isEmpty()) {
        program_ = other;
        arguments_ = QStringList{dir_.path()} + modules;
    }
    ready_ = launch();
}

bool PrivateServer::launch() {
    const QString ready = dir_.filePath(QStringLiteral("ready"));
    QFile::remove(ready);
    process_->start(program_, arguments_);
    if (!process_->waitForStarted(5000)) return false;
    // Another server's launcher loads the modules once the server answers, then says so.
    if (program_ != u"pulseaudio" && !waitUntil([&] { return QFile::exists(ready); })) return false;
    return waitUntil([this] { return pactl({QStringLiteral("info")}).has_value(); });
}

bool PrivateServer::restart() {
    kill();
    ready_ = launch();
    return ready_;
}

PrivateServer::~PrivateServer() { kill(); }

QString PrivateServer::address() const { return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("pulse/native")); }

std::optional<QString> PrivateServer::pactl(const QStringList& args) const {
    return test::pactl(QStringList{QStringLiteral("-s"), address()} + args);
}

void PrivateServer::kill() {
    if (process_->state() == QProcess::NotRunning) return;
    if (program_ != u"pulseaudio") {
        // A launcher ends the servers it started when asked; killed, it would leave them behind.
        process_->terminate();
        if (process_->waitForFinished(5000)) return;
    }
    process_->kill();
    process_->waitForFinished(5000);
}

namespace {

double goertzelPower(std::span<const qint16> samples, double frequency) {
    const double w = 2 * M_PI * frequency / 16000.0;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint16 x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

double dominantFrequency(std::span<const qint16> samples, double low, double high) {
    double best = low, bestPower = -1;
    for (double f = low; f <= high; f += 5) {
        const double p = goertzelPower(samples, f);
        if (p > bestPower) bestPower = p, best = f;
    }
    const double centre = best;
    for (double f = centre - 5; f <= centre + 5; f += 0.25) {
        const double p = goertzelPower(samples, f);
        if (p > bestPower) bestPower = p, best = f;
    }
    return best;
}

namespace {

double windowShare(std::span<const qint16> samples, double frequency) {
    double energy = 0;
    for (qint16 x : samples) energy += double(x) * x;
    if (energy <= 0) return 0;
    double peak = 0;
    for (double f = frequency - 6; f <= frequency + 6; f += 0.5) peak = std::max(peak, goertzelPower(samples, f));
    // A pure tone of amplitude A over N samples gives a Goertzel power of (A·N/2)² and an energy of
    // A²·N/2, so the share below is 1 for a pure tone.
    return std::min(1.0, peak * 2.0 / (energy * double(samples.size())));
}

} // namespace

double toneWindowShare(std::span<const qint16> samples, double frequency, std::size_t window, double least) {
    std::size_t windows = 0, held = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window, ++windows)
        if (windowShare(samples.subspan(start, window), frequency) >= least) ++held;
    return windows ? double(held) / double(windows) : 0.0;
}

double tonePowerShare(std::span<const qint16> samples, double frequency) {
    constexpr std::size_t kWindow = 4000;
    std::vector<double> shares;
    for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow)
        shares.push_back(windowShare(samples.subspan(start, kWindow), frequency));
    if (shares.empty()) return windowShare(samples, frequency);
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

namespace {

class PulseEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (pactl({QStringLiteral("info")})) return;
        // No server in reach: start a private one for this run.
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pemmo-audio-test.XXXXXX"));
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir_->path().toUtf8());
        const int rc = QProcess::execute(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
             QStringLiteral("--disallow-exit"), QStringLiteral("--system=false"),
             QStringLiteral("--load=module-native-protocol-unix"),
             QStringLiteral("--load=module-null-sink sink_name=pemmo_test_sink"),
             QStringLiteral("--load=module-pipe-source source_name=pemmo_test_mic file=") + dir_->filePath(QStringLiteral("mic.fifo")) +
                 QStringLiteral(" format=s16le rate=48000 channels=1")});
        started_ = rc == 0;
        // Asked ten times a second until it answers, for a (scaled) minute at most.
        QElapsedTimer waited;
        waited.start();
        while (!pactl({QStringLiteral("info")}) && waited.elapsed() < scaled(kSafetyNet).count()) QThread::msleep(100);
        // The microphone's voice, as scripts/test gives it (a pipe source works on every server).
        writer_.start(sourceDir() + QStringLiteral("/scripts/tone-writer"),
                      {QStringLiteral("440"), QStringLiteral("48000"), dir_->filePath(QStringLiteral("mic.fifo"))});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("pemmo_test_sink")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("pemmo_test_mic")});
    }
    void TearDown() override {
        writer_.kill();
        writer_.waitForFinished(3000);
        if (started_) QProcess::execute(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    }

private:
    QProcess writer_;
    std::unique_ptr<QTemporaryDir> dir_;
    bool started_ = false;
};

} // namespace

void installPulseEnvironment() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ::testing::AddGlobalTestEnvironment(new PulseEnvironment);
}

} // namespace pemmo::test
