#pragma once
// The spoken form of an assistant answer on the development service:
//
//   POST "/oru/voice/speech" (bearer) {"conversation_id", "message_id", "chunk_index": 0,
//       "whisper": true} → {"audio": Base64 of 16-bit little-endian mono PCM, "sample_rate": 24000}:
//       one second of a 440 Hz tone. 401 without a valid bearer; 400 when a field is missing, empty
//       or other than these values.
//
// Tests script the reply through the members below; delays come from the service's faults.
#include <QByteArray>
#include <QObject>

namespace pemmo::dev {

class DevService;

class VoiceSpeechModule : public QObject {
    Q_OBJECT

public:
    explicit VoiceSpeechModule(DevService& service);
    static VoiceSpeechModule* of(DevService& service);

    enum class Audio { tone, missing, invalidBase64 };
    Audio audio = Audio::tone;
    // "sample_rate" sent as a text ("24000") instead of a number.
    bool rateAsText = false;
    int sampleRate = 24000;
    double seconds = 1.0;

    // The tone as sent: `seconds` of 440 Hz at `sampleRate`, 16-bit little-endian.
    QByteArray tonePcm() const;
};

} // namespace pemmo::dev
