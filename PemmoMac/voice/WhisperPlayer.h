#pragma once
// Plays one spoken answer (16-bit little-endian mono PCM) on the one output the user chose,
// typically a headset, so that the answer reaches only the user. The stream is pinned to that
// sink (it never moves): when the headset goes away the answer ends, it is never heard on the
// speakers. Without a chosen output that is present, nothing is played.
//
// `play` returns when the answer has been heard, when it was cut short, or at once when it cannot
// play; it never throws. Each `play` owns its wait and its stream: a second `play` cuts the first
// short (the first call returns) and a late step of the first never touches the second.
//
// Main thread; the stream's callbacks run on the sound server's thread and only post back.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace pemmo {

class PulseContext;

// An output the sound server offers: its sink name (kept in settings), description and index.
struct AudioOutputDevice {
    QString id;
    QString name;
    quint32 deviceID = 0;
    bool operator==(const AudioOutputDevice&) const = default;
};

// The outputs in the server's order; sinks without a name or a description are left out.
std::vector<AudioOutputDevice> audioOutputDevices(PulseContext& context);
std::vector<AudioOutputDevice> audioOutputDevices();
std::optional<AudioOutputDevice> audioOutputDevice(PulseContext& context, quint32 deviceID);
// An empty name gives none without looking.
std::optional<AudioOutputDevice> audioOutputDevice(PulseContext& context, const QString& uid);

class WhisperPlayer final : public QObject {
    Q_OBJECT

public:
    explicit WhisperPlayer(PulseContext& context);
    WhisperPlayer();
    ~WhisperPlayer() override;

    bool isPlaying() const { return isPlaying_; }

    QCoro::Task<void> play(QByteArray pcm16, double sampleRate, std::optional<QString> deviceUID);
    // Ends the answer that plays now; its `play` returns.
    void cutShort();

    // Little-endian 16-bit samples as floats (s / 32768); a trailing odd byte is ignored; none
    // for less than one sample.
    static std::optional<std::vector<float>> makeBuffer(const QByteArray& pcm16);

    struct Playback;

Q_SIGNALS:
    void changed();

private:
    void stop(const std::shared_ptr<Playback>& playback);

    PulseContext& context_;
    bool isPlaying_ = false;
    std::shared_ptr<Playback> current_;
};

} // namespace pemmo
