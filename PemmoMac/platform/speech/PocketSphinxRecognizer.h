#pragma once
// The recognizer on pocketsphinx with the US English acoustic model, language model and
// dictionary. One decoder for the application, loaded on first use (it takes a moment and about
// 70 MB) and used only on the queue "app.pemmo.mac.speech", never on the microphone's thread. It
// is let go `releaseGrace` after the last hold (`prepare`) and the last utterance are done, and
// loaded again when needed: the application does not carry it through a day with one question in
// it. The decoder hears one utterance at a time: an utterance begun while another still decodes
// takes the decoder over, and the older one ends with a failure.
#include <QString>
#include <chrono>
#include <memory>

#include "platform/speech/SpeechRecognizer.h"

namespace pemmo {

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // `modelDirectory`: the folder holding "en-us/", "en-us.lm.bin" and "cmudict-en-us.dict";
    // empty: the one the distribution installs.
    static constexpr std::chrono::milliseconds kReleaseGrace{10000};
    explicit PocketSphinxRecognizer(QString modelDirectory = {}, std::chrono::milliseconds releaseGrace = kReleaseGrace);
    ~PocketSphinxRecognizer() override;

    bool supports(const QLocale& locale) const override;
    std::shared_ptr<SpeechUtterance> begin(ResultHandler onResult) override;
    [[nodiscard]] Hold prepare() override;
    // The decoder is loaded.
    bool isPrepared() const;
    // How many times the decoder has been loaded.
    int loadCount() const;

    struct Engine;

private:
    std::shared_ptr<Engine> engine_;
};

} // namespace pemmo
