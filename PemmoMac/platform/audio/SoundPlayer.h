#pragma once
// Plays short sounds held in memory (16-bit PCM WAVE files) on the default output: one playback
// stream per sound (an "event" sound of "Pemmo"), so overlapping sounds play together. Playback
// runs on the sound server's thread; play() only opens the stream and returns. Sounds that have
// finished are dropped at the next play(). Without a sound server a sound is simply not heard.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace pemmo {

class PulseContext;

// The samples of a WAVE file: signed 16-bit little-endian, interleaved.
struct WavePcm {
    quint32 rate = 0;
    quint8 channels = 0;
    QByteArray samples;
};

// The PCM of `wave` when it is a RIFF/WAVE file of 16-bit integer PCM with one or two channels
// and a positive rate; absent otherwise. A data chunk longer than the file is cut to what is there.
std::optional<WavePcm> readWave(const QByteArray& wave);

class SoundPlayer {
public:
    explicit SoundPlayer(PulseContext& context);
    ~SoundPlayer(); // stops whatever still plays
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing `wave`; false when it is not a playable file or the server is not connected
    // (nothing is queued then). Main thread; returns without waiting for the server.
    bool play(const QByteArray& wave, const QString& streamName = QStringLiteral("Pemmo sound"));
    // Sounds still listed (those playing, and finished ones not dropped yet).
    int listedCount() const;
    // Sounds still playing.
    int playingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pemmo
