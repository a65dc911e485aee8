#pragma once
// A recognizer for tests: it keeps what it was given and delivers the results a test scripts.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/speech/SpeechRecognizer.h"

namespace pemmo {

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Utterance final : SpeechUtterance {
        void append(std::span<const qint16> samples) override;
        void endAudio() override;
        void cancel() override;
        // Hands `result` to the handler unless the utterance was cancelled (main thread).
        void deliver(const SpeechResult& result);

        ResultHandler onResult;
        mutable std::mutex mutex;
        qint64 samples = 0;
        int blocks = 0;
        bool ended = false;
        bool cancelled = false;
    };

    bool supports(const QLocale& locale) const override { return speechLocaleIsEnglish(locale); }
    std::shared_ptr<SpeechUtterance> begin(ResultHandler onResult) override;
    [[nodiscard]] Hold prepare() override;
    // How many holds from `prepare` are alive.
    int holds() const { return int(holds_.use_count()) - 1; }

    // Every utterance begun, oldest first.
    std::vector<std::shared_ptr<Utterance>> utterances;
    std::shared_ptr<Utterance> last() const { return utterances.empty() ? nullptr : utterances.back(); }

private:
    std::shared_ptr<int> holds_ = std::make_shared<int>(0);
};

} // namespace pemmo
