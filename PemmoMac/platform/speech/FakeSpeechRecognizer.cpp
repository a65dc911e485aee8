#include "platform/speech/FakeSpeechRecognizer.h"

namespace pemmo {

void FakeSpeechRecognizer::Utterance::append(std::span<const qint16> block) {
    std::lock_guard lock(mutex);
    if (ended || cancelled || block.empty()) return;
    samples += qint64(block.size());
    ++blocks;
}

void FakeSpeechRecognizer::Utterance::endAudio() {
    std::lock_guard lock(mutex);
    ended = true;
}

void FakeSpeechRecognizer::Utterance::cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
}

void FakeSpeechRecognizer::Utterance::deliver(const SpeechResult& result) {
    {
        std::lock_guard lock(mutex);
        if (cancelled) return;
    }
    if (onResult) onResult(result);
}

SpeechRecognizer::Hold FakeSpeechRecognizer::prepare() {
    return holds_;
}

std::shared_ptr<SpeechUtterance> FakeSpeechRecognizer::begin(ResultHandler onResult) {
    auto utterance = std::make_shared<Utterance>();
    utterance->onResult = std::move(onResult);
    utterances.push_back(utterance);
    return utterance;
}

} // namespace pemmo
