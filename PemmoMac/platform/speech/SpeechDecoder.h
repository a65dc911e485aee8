#pragma once
// The seam between the recognizer and the speech decoder library. The decoder and what it pulls in
// (linear algebra and Fortran runtimes) cost over a megabyte of resident pages as soon as they
// are mapped, yet only a question or a dictation uses them: the library lives in a module of its
// own (decoder/), loaded with the first model load. Only plain values cross it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pemmo {

// One loaded model; used from one thread at a time. Destroying it frees the model.
class SpeechDecoder {
public:
    virtual ~SpeechDecoder() = default;
    // False when the decoder cannot start an utterance.
    virtual bool startUtterance() = 0;
    // 16 kHz mono samples of the utterance under way.
    virtual void process(const std::int16_t* samples, size_t count) = 0;
    virtual void endUtterance() = 0;
    // The best hypothesis so far (UTF-8), empty when there is none.
    virtual std::string hypothesis() = 0;
};

// Loads the acoustic model folder, the language model and the dictionary (file paths); null when
// they do not load.
using LoadSpeechDecoder = SpeechDecoder* (*)(const char* acousticModel, const char* languageModel, const char* dictionary);

} // namespace pemmo
