// The pocketsphinx side of the recognizer. Built as a module that the recognizer loads with its
// first model; it uses nothing of the application but the interface it implements.
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include "platform/speech/SpeechDecoder.h"

namespace pemmo {

namespace {

class PocketSphinxDecoder final : public SpeechDecoder {
public:
    PocketSphinxDecoder(cmd_ln_t* config, ps_decoder_t* decoder) : config_(config), decoder_(decoder) {}
    ~PocketSphinxDecoder() override {
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }

    bool startUtterance() override { return ps_start_utt(decoder_) >= 0; }
    void process(const std::int16_t* samples, size_t count) override { ps_process_raw(decoder_, samples, count, FALSE, FALSE); }
    void endUtterance() override { ps_end_utt(decoder_); }
    std::string hypothesis() override {
        int32 score = 0;
        const char* hyp = ps_get_hyp(decoder_, &score);
        return hyp ? std::string(hyp) : std::string();
    }

private:
    cmd_ln_t* config_;
    ps_decoder_t* decoder_;
};

} // namespace

} // namespace pemmo

extern "C" __attribute__((visibility("default"))) pemmo::SpeechDecoder* pemmoLoadSpeechDecoder(
    const char* acousticModel, const char* languageModel, const char* dictionary) {
    // The decoder's own chatter (hundreds of lines per load) stays out of the application's log.
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel, "-lm", languageModel, "-dict",
        dictionary, "-samprate", "16000", nullptr);
    if (!config) return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return nullptr;
    }
    return new pemmo::PocketSphinxDecoder(config, decoder);
}
