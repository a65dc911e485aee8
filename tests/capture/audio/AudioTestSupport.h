#pragma once
// What the audio tests need around the real sound server: a server (the one the environment names,
// or a private daemon started for the run), modules loaded and unloaded through pactl, tone
// players standing in for applications, and a frequency reading of captured samples.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <span>

class QProcess;

namespace pemmo {
class PulseContext;
}

namespace pemmo::test {

// Runs pactl with `args`; its standard output, or absent when it failed.
std::optional<QString> pactl(const QStringList& args);

// A module loaded for the life of the object, on the default server or the one at `server`.
class LoadedModule {
public:
    LoadedModule(const QString& name, const QString& arguments, const QString& server = {});
    ~LoadedModule();
    bool ok() const { return index_ >= 0; }
    void unload();

private:
    QStringList pactlArguments(const QStringList& args) const;
    int index_ = -1;
    QString server_;
};

// An input device that plays a sine tone, as a microphone someone speaks into: a tone player on a
// null sink whose monitor is remapped to an input of its own (modules every server offers;
// PipeWire's has no sine source). Plugged in while it lives, or until unplug(). On the default
// server, or the one at `server`.
class TonePlayer;
class ToneSource {
public:
    ToneSource(const QString& name, double frequency, const QString& description = {}, const QString& server = {});
    ~ToneSource();
    bool ok() const { return sink_ && sink_->ok() && source_ && source_->ok(); }
    void unplug();

private:
    std::unique_ptr<LoadedModule> sink_;
    std::unique_ptr<LoadedModule> source_;
    std::unique_ptr<TonePlayer> player_;
};

// An input device that hears nothing: the monitor of a null sink nobody plays on, remapped to an
// input of its own (PipeWire's server has no null source).
class SilentSource {
public:
    explicit SilentSource(const QString& name);
    bool ok() const { return sink_.ok() && source_.ok(); }

private:
    LoadedModule sink_;
    LoadedModule source_;
};

// A program playing a sine tone as an application named `applicationName`, until destroyed.
// With `executable` set, it runs under that file name (a copy of the player), so it counts as a
// different program; with `sink` set, it plays there instead of on the default output.
class TonePlayer {
public:
    // With `server` set (an address), it plays on that server instead of the default one.
    TonePlayer(double frequency, const QString& applicationName, const QString& executable = {},
               const QString& sink = {}, const QString& server = {});
    ~TonePlayer();
    qint64 pid() const;
    // Waits (running the event loop) until its stream plays on the server `context` mirrors (the
    // default one when null).
    bool waitUntilPlaying(PulseContext* context = nullptr);

private:
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTemporaryDir> copyDir_;
};

// This test program itself playing a sine tone on the default output, from a thread of its own,
// until destroyed.
class OwnTone {
public:
    explicit OwnTone(double frequency);
    ~OwnTone();
    bool isPlaying() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The strongest frequency between `low` and `high` Hz in 16 kHz samples.
double dominantFrequency(std::span<const qint16> samples, double low = 100, double high = 4000);
// The relative power (0..1 of the signal's energy) at `frequency` in 16 kHz samples: the median over
// quarter-second windows, so that the odd phase jump (a sample or two the sound server drops or
// repeats when a sink rewinds) does not count as a foreign tone.
double tonePowerShare(std::span<const qint16> samples, double frequency);
// The share (0..1) of the consecutive `window`-sample windows of 16 kHz samples in which
// `frequency` holds at least `least` of the energy (half by default): a recording with gaps of
// silence or of foreign sound scores below 1. With two tones of one loudness each holds about half:
// a quarter then tells that a tone is there.
double toneWindowShare(std::span<const qint16> samples, double frequency, std::size_t window = 1600,
                       double least = 0.5);

// A sound server of the test's own, with `modules` loaded, that the test may kill. A PulseAudio
// daemon; or, with PEMMO_TEST_PRIVATE_SERVER set, that command run in the foreground as
// `COMMAND RUNTIME-DIR MODULE...` (it serves the PulseAudio protocol at RUNTIME-DIR/pulse/native,
// creates RUNTIME-DIR/ready once the modules are loaded and ends its servers on SIGTERM), so the
// same tests run against another server (PipeWire's: scripts/pipewire-server).
class PrivateServer {
public:
    explicit PrivateServer(const QStringList& modules);
    ~PrivateServer();
    bool isReady() const { return ready_; }
    // The address for PulseContext and pactl -s.
    QString address() const;
    std::optional<QString> pactl(const QStringList& args) const;
    void kill();
    // Kills the server and starts it again at the same address with the same modules, as a
    // desktop's sound server restarts. True when it answers again.
    bool restart();

private:
    bool launch();

    QTemporaryDir dir_;
    QString program_ = QStringLiteral("pulseaudio");
    QStringList arguments_;
    std::unique_ptr<QProcess> process_;
    bool ready_ = false;
};

// Makes sure a server is there before any test runs; stops a private one afterwards.
void installPulseEnvironment();

} // namespace pemmo::test
