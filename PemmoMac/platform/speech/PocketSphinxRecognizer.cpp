#include "platform/speech/PocketSphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <vector>

#include "platform/Async.h"
#include "platform/FreedMemory.h"
#include "platform/Log.h"
#include "platform/Module.h"
#include "platform/SerialQueue.h"
#include "platform/speech/SpeechDecoder.h"

namespace pemmo {

namespace {
// How much new audio passes between two partial results: decoding the best hypothesis costs
// about as much as a block of audio, so it is not done for every block.
constexpr size_t kSpeechPartialEvery = SpeechRecognizer::kSampleRate / 2;
const char* const kSpeechDefaultModels = "/usr/share/pocketsphinx/model/en-us";
} // namespace

bool speechLocaleIsEnglish(const QLocale& locale) {
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

struct PsUtterance;

struct PocketSphinxRecognizer::Engine {
    Engine(QString models, std::chrono::milliseconds grace) : modelDirectory(std::move(models)), releaseGrace(grace) {}
    ~Engine() {
        // Runs after every task queued before it: none of them touches the decoder afterwards, and
        // no new one can be queued (the utterances' and holds' weak references no longer lock).
        queue.sync([this] {
            current.reset();
            if (releaseTimer) queue.cancel(releaseTimer);
            freeDecoder();
        });
    }

    // Queue only, from here on.
    bool ensureDecoder();
    void freeDecoder();
    // Lets the decoder go after the grace unless a hold or an utterance needs it by then.
    void releaseWhenUnused();
    void keep();
    void deliver(const std::shared_ptr<PsUtterance>& utterance, SpeechResult result);
    void takeOver(const std::shared_ptr<PsUtterance>& utterance);
    void feed(const std::shared_ptr<PsUtterance>& utterance, const std::vector<qint16>& block);
    void end(const std::shared_ptr<PsUtterance>& utterance);
    void drop(const std::shared_ptr<PsUtterance>& utterance);
    QString hypothesis();

    QString modelDirectory;
    SerialQueue queue{QStringLiteral("app.pemmo.mac.speech")};
    // The decoder's module, held while a decoder is loaded: it and the libraries it pulls in (the
    // decoder's own and their numeric ones) are about 1.5 MB of resident pages, and nothing of
    // the module outlives its decoder. Queue only.
    ModuleUse module{"libpemmo_speech_decoder.so", "PEMMO_SPEECH_DECODER_MODULE", PEMMO_SPEECH_DECODER_MODULE};
    std::unique_ptr<SpeechDecoder> decoder;
    const std::chrono::milliseconds releaseGrace;
    bool loadFailed = false;
    std::atomic<bool> loaded{false};
    std::atomic<int> loads{0};
    int holds = 0;
    SerialQueue::TimerId releaseTimer = 0;
    std::shared_ptr<PsUtterance> current;
};

namespace {
// A hold's end reaches the queue; the queue runs dry before its engine goes, so the plain pointer
// taken while the engine was locked stays good.
struct PsHold {
    explicit PsHold(std::weak_ptr<PocketSphinxRecognizer::Engine> e) : engine(std::move(e)) {}
    ~PsHold() {
        if (auto locked = engine.lock()) {
            auto* raw = locked.get();
            raw->queue.async([raw] {
                --raw->holds;
                raw->releaseWhenUnused();
            });
        }
    }
    std::weak_ptr<PocketSphinxRecognizer::Engine> engine;
};
} // namespace

struct PsUtterance final : SpeechUtterance, std::enable_shared_from_this<PsUtterance> {
    void append(std::span<const qint16> samples) override {
        if (samples.empty() || ended.load() || cancelled.load()) return;
        auto engine = this->engine.lock();
        if (!engine) return;
        // One copy of the block; the decoder reads it on its own queue.
        // The queue belongs to the engine and runs dry before it goes: a plain pointer is enough,
        // and the engine is never released on its own queue.
        auto* raw = engine.get();
        raw->queue.async([raw, self = shared_from_this(), block = std::vector<qint16>(samples.begin(), samples.end())] {
            raw->feed(self, block);
        });
    }
    void endAudio() override {
        if (ended.exchange(true) || cancelled.load()) return;
        if (auto engine = this->engine.lock()) {
            auto* raw = engine.get();
            raw->queue.async([raw, self = shared_from_this()] { raw->end(self); });
        }
    }
    void cancel() override {
        if (cancelled.exchange(true)) return;
        if (auto engine = this->engine.lock()) {
            auto* raw = engine.get();
            raw->queue.async([raw, self = shared_from_this()] { raw->drop(self); });
        }
    }

    std::weak_ptr<PocketSphinxRecognizer::Engine> engine;
    SpeechRecognizer::ResultHandler onResult; // main thread
    std::atomic<bool> ended{false};
    std::atomic<bool> cancelled{false};
    // Queue only.
    bool finished = false;
    bool started = false;
    QString lastPartial;
    size_t sincePartial = 0;
};

bool PocketSphinxRecognizer::Engine::ensureDecoder() {
    if (decoder) return true;
    if (loadFailed) return false;
    const QDir models(modelDirectory.isEmpty() ? QString::fromUtf8(kSpeechDefaultModels) : modelDirectory);
    const QByteArray hmm = QFile::encodeName(models.filePath(QStringLiteral("en-us")));
    const QByteArray lm = QFile::encodeName(models.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dict = QFile::encodeName(models.filePath(QStringLiteral("cmudict-en-us.dict")));
    if (!QFileInfo(QFile::decodeName(hmm)).isDir() || !QFileInfo::exists(QFile::decodeName(lm))
        || !QFileInfo::exists(QFile::decodeName(dict))) {
        pemmoWarning(logLive) << "Speech model missing in" << Public(models.path());
        loadFailed = true;
        return false;
    }
    const auto load = reinterpret_cast<LoadSpeechDecoder>(module.resolve("pemmoLoadSpeechDecoder"));
    if (!load) pemmoCritical(logLive) << "the speech decoder module could not be loaded";
    else decoder.reset(load(hmm.constData(), lm.constData(), dict.constData()));
    if (!decoder) {
        module.release();
        pemmoWarning(logLive) << "Speech decoder could not load";
        loadFailed = true;
        return false;
    }
    loaded = true;
    ++loads;
    return true;
}

void PocketSphinxRecognizer::Engine::freeDecoder() {
    const bool wasLoaded = decoder != nullptr;
    decoder.reset();
    module.release();
    loaded = false;
    // The model is many small blocks: their pages go back to the system only when asked.
    if (wasLoaded) handBackFreedMemory();
}

void PocketSphinxRecognizer::Engine::keep() {
    if (!releaseTimer) return;
    queue.cancel(releaseTimer);
    releaseTimer = 0;
}

void PocketSphinxRecognizer::Engine::releaseWhenUnused() {
    if (holds > 0 || current || !decoder) return;
    keep();
    releaseTimer = queue.after(releaseGrace, [this] {
        releaseTimer = 0;
        if (holds == 0 && !current) freeDecoder();
    });
}

QString PocketSphinxRecognizer::Engine::hypothesis() {
    return QString::fromStdString(decoder->hypothesis()).trimmed();
}

void PocketSphinxRecognizer::Engine::deliver(const std::shared_ptr<PsUtterance>& utterance, SpeechResult result) {
    if (result.isFinal || result.failed) utterance->finished = true;
    postToMain([utterance, result = std::move(result)] {
        if (utterance->cancelled.load() || !utterance->onResult) return;
        utterance->onResult(result);
    });
}

void PocketSphinxRecognizer::Engine::takeOver(const std::shared_ptr<PsUtterance>& utterance) {
    if (current == utterance) return;
    if (current) {
        // The decoder hears one utterance: the older one ends here with what it had.
        decoder->endUtterance();
        if (!current->finished) deliver(current, SpeechResult{current->lastPartial, false, true});
        current.reset();
    }
    if (!decoder->startUtterance()) {
        deliver(utterance, SpeechResult{{}, false, true});
        return;
    }
    current = utterance;
}

void PocketSphinxRecognizer::Engine::feed(const std::shared_ptr<PsUtterance>& utterance, const std::vector<qint16>& block) {
    if (utterance->finished || utterance->cancelled.load()) return;
    if (current != utterance) {
        // Audio for an utterance the decoder has never heard starts it; one taken over stays out.
        if (utterance->started) return;
        keep();
        if (!ensureDecoder()) {
            deliver(utterance, SpeechResult{{}, false, true});
            return;
        }
        takeOver(utterance);
        if (current != utterance) {
            releaseWhenUnused();
            return;
        }
        utterance->started = true;
    }
    decoder->process(block.data(), block.size());
    utterance->sincePartial += block.size();
    if (utterance->sincePartial >= kSpeechPartialEvery) {
        utterance->sincePartial = 0;
        const QString text = hypothesis();
        if (text != utterance->lastPartial) {
            utterance->lastPartial = text;
            deliver(utterance, SpeechResult{text, false, false});
        }
    }
}

void PocketSphinxRecognizer::Engine::end(const std::shared_ptr<PsUtterance>& utterance) {
    if (utterance->finished || utterance->cancelled.load()) return;
    if (current != utterance) {
        // No audio ever reached the decoder: nothing was said.
        deliver(utterance, SpeechResult{utterance->lastPartial, true, false});
        return;
    }
    decoder->endUtterance();
    current.reset();
    deliver(utterance, SpeechResult{hypothesis(), true, false});
    releaseWhenUnused();
}

void PocketSphinxRecognizer::Engine::drop(const std::shared_ptr<PsUtterance>& utterance) {
    utterance->finished = true;
    if (current != utterance) return;
    decoder->endUtterance();
    current.reset();
    releaseWhenUnused();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelDirectory, std::chrono::milliseconds releaseGrace)
    : engine_(std::make_shared<Engine>(std::move(modelDirectory), releaseGrace)) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

SpeechRecognizer::Hold PocketSphinxRecognizer::prepare() {
    Engine* engine = engine_.get();
    engine->queue.async([engine] {
        ++engine->holds;
        engine->keep();
        engine->ensureDecoder();
    });
    return std::make_shared<PsHold>(engine_);
}

bool PocketSphinxRecognizer::isPrepared() const {
    return engine_->loaded.load();
}

int PocketSphinxRecognizer::loadCount() const {
    return engine_->loads.load();
}

bool PocketSphinxRecognizer::supports(const QLocale& locale) const {
    return speechLocaleIsEnglish(locale);
}

std::shared_ptr<SpeechUtterance> PocketSphinxRecognizer::begin(ResultHandler onResult) {
    auto utterance = std::make_shared<PsUtterance>();
    utterance->engine = engine_;
    utterance->onResult = std::move(onResult);
    return utterance;
}

SpeechRecognizer& SpeechRecognizer::shared() {
    // Lives to the end of the process (its decoder comes and goes with use).
    static auto* recognizer = new PocketSphinxRecognizer();
    return *recognizer;
}

} // namespace pemmo
