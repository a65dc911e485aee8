#pragma once
// Speech to text for the voice channels. A recognizer makes utterances; an utterance takes 16 kHz
// mono 16-bit samples from any thread, reports what it has heard so far (partial results) and,
// after the end of the audio, one final result. Results arrive on the main thread through the
// utterance's handler; after `cancel()` (or once the utterance is dropped) nothing more arrives.
//
// Recognition needs no permission on this platform. Only English is recognised: other locales
// are not supported, and callers take their "not available" paths.
#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <span>

namespace pemmo {

struct SpeechResult {
    QString text;
    bool isFinal = false;
    // The recognizer failed (its model could not be loaded, another utterance took it over):
    // `text` holds what was heard until then.
    bool failed = false;
};

class SpeechUtterance {
public:
    virtual ~SpeechUtterance() = default;
    // 16 kHz mono samples; any thread, cheap (the decoding runs elsewhere). Ignored after the end.
    virtual void append(std::span<const qint16> samples) = 0;
    // No more audio: a final result follows.
    virtual void endAudio() = 0;
    // Abandons the utterance: no result arrives after this returns.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    using ResultHandler = std::function<void(const SpeechResult&)>;
    static constexpr int kSampleRate = 16000;

    virtual ~SpeechRecognizer() = default;
    virtual bool supports(const QLocale& locale) const = 0;
    // Starts an utterance; `onResult` runs on the main thread.
    virtual std::shared_ptr<SpeechUtterance> begin(ResultHandler onResult) = 0;
    // Keeps what recognition needs loaded for as long as it lives (see `prepare`).
    using Hold = std::shared_ptr<void>;
    // Loads what recognition needs in the background, so that the first utterance does not wait
    // for it (loading the model takes a second or two), and keeps it loaded while the returned
    // hold lives. Without a hold an utterance loads it itself; the model goes once no hold and no
    // utterance needs it any more (after a grace, so that a quick next question finds it).
    [[nodiscard]] virtual Hold prepare() { return std::make_shared<int>(0); }

    // The application's recognizer (pocketsphinx with its US English model).
    static SpeechRecognizer& shared();
};

// English in any region, and the "C" locale of a system set to no language.
bool speechLocaleIsEnglish(const QLocale& locale);

} // namespace pemmo
