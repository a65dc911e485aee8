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

namespace pemmo::test {

// Runs pactl with `args`; its standard output, or absent when it failed.
std::optional<QString> pactl(const QStringList& args);

// A module loaded for the life of the object.
class LoadedModule {
public:
    LoadedModule(const QString& name, const QString& arguments);
    ~LoadedModule();
    bool ok() const { return index_ >= 0; }
    void unload();

private:
    int index_ = -1;
};

// A program playing a sine tone as an application named `applicationName`, until destroyed.
// With `executable` set, it runs under that file name (a copy of the player), so it counts as a
// different program; with `sink` set, it plays there instead of on the default output.
class TonePlayer {
public:
    TonePlayer(double frequency, const QString& applicationName, const QString& executable = {},
               const QString& sink = {});
    ~TonePlayer();
    qint64 pid() const;
    // Waits (running the event loop) until its stream plays on the server.
    bool waitUntilPlaying();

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

// A sound server of the test's own, with `modules` loaded, that the test may kill.
class PrivateServer {
public:
    explicit PrivateServer(const QStringList& modules);
    ~PrivateServer();
    bool isReady() const { return ready_; }
    // The address for PulseContext and pactl -s.
    QString address() const;
    std::optional<QString> pactl(const QStringList& args) const;
    void kill();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    bool ready_ = false;
};

// Makes sure a server is there before any test runs; stops a private one afterwards.
void installPulseEnvironment();

} // namespace pemmo::test
