#include "voice/OruDictation.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/audio/MicrophoneAccess.h"
#include "platform/audio/PulseCapture.h"
#include "platform/audio/PulseContext.h"
#include "platform/speech/SpeechRecognizer.h"

namespace pemmo {

namespace {
constexpr std::size_t kDictationReadFrames = 1600; // 100 ms at 16 kHz
} // namespace

// The open microphone of one run: its record stream, and the utterance its samples go to. The
// stream announces data on the sound server's thread; the reading happens on the dictation's
// queue, which outlives every run (a run is never released on a thread it would have to stop).
struct OruDictation::Input {
    PulseCapture capture;
    std::shared_ptr<SpeechUtterance> utterance;
    std::vector<float> frames = std::vector<float>(kDictationReadFrames);
    std::vector<qint16> samples = std::vector<qint16>(kDictationReadFrames);

    explicit Input(PulseContext& context) : capture(context) {}

    void drain() {
        capture.rearm();
        while (const std::size_t n = capture.read(frames.data(), frames.size())) {
            for (std::size_t i = 0; i < n; ++i)
                samples[i] = qint16(std::lround(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
            utterance->append(std::span<const qint16>(samples.data(), n));
        }
    }
};

OruDictation::AuthorizeSpeech OruDictation::defaultAuthorizeSpeech() {
    return []() -> QCoro::Task<SpeechAuthorization> { co_return SpeechAuthorization::authorized; };
}

OruDictation::AuthorizeMicrophone OruDictation::defaultAuthorizeMicrophone() {
    return []() -> QCoro::Task<bool> {
        const MicrophoneAccess access = co_await pulseMicrophoneAccess(PulseContext::shared());
        co_return access == MicrophoneAccess::granted;
    };
}

OruDictation::OruDictation(AuthorizeSpeech authorizeSpeech, AuthorizeMicrophone authorizeMicrophone, QObject* parent)
    : QObject(parent), authorizeSpeech_(std::move(authorizeSpeech)),
      authorizeMicrophone_(std::move(authorizeMicrophone)), clock_(Clock::system()) {}

OruDictation::OruDictation(AuthorizeSpeech authorizeSpeech, AuthorizeMicrophone authorizeMicrophone,
                           SpeechRecognizer& speech, Clock& clock, PulseContext& pulse, QObject* parent)
    : QObject(parent), authorizeSpeech_(std::move(authorizeSpeech)),
      authorizeMicrophone_(std::move(authorizeMicrophone)), speech_(&speech), clock_(clock), pulse_(&pulse) {}

OruDictation::~OruDictation() {
    ++run_;
    timeout_.cancel();
    stopInput();
    // The queue's remaining reads find their run gone; the queue stops after them.
    queue_.reset();
}

void OruDictation::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT changed();
}

void OruDictation::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    Q_EMIT changed();
}

QString OruDictation::joinDraft(const QString& draft, const QString& transcript) {
    if (transcript.isEmpty()) return draft;
    if (draft.isEmpty() || draft.back().isSpace()) return draft + transcript;
    return draft + u' ' + transcript;
}

void OruDictation::stopInput() {
    if (!input_) return;
    const std::shared_ptr<Input> input = std::exchange(input_, nullptr);
    // After close() no data is announced; what the queue still holds reads nothing more.
    input->capture.close();
    if (input->utterance) input->utterance->endAudio();
}

void OruDictation::fail(const QString& key) {
    cancel();
    setError(L10n::string(key));
}

void OruDictation::cancel() {
    ++run_;
    timeout_.cancel();
    if (input_) {
        const std::shared_ptr<Input> input = std::exchange(input_, nullptr);
        input->capture.close();
        if (input->utterance) input->utterance->cancel();
    }
    modelHold_.reset();
    setPhase(Phase::idle);
}

void OruDictation::startTimer(std::chrono::milliseconds delay, bool finishing, quint64 run) {
    timeout_.cancel();
    timeout_ = CancellationToken();
    spawn(this, [](QPointer<OruDictation> self, Clock* clock, CancellationToken token, std::chrono::milliseconds delay,
                   bool finishing, quint64 run) -> QCoro::Task<void> {
        co_await clock->sleep(delay, token);
        if (!self || token.isCancelled() || self->run_ != run) co_return;
        if (finishing) self->cancel();
        else self->finish();
    }(this, &clock_, timeout_, delay, finishing, run), "dictation timer");
}

QCoro::Task<void> OruDictation::start(QString draft, QLocale locale, std::function<void(const QString&)> onText) {
    if (phase_ != Phase::idle) co_return;
    auto guard = guardOf(this);
    const quint64 run = ++run_;
    setError(std::nullopt);
    setPhase(Phase::authorizing);
    if (!speech_) speech_ = &SpeechRecognizer::shared();
    modelHold_ = speech_->prepare(); // loads while the permissions are asked, kept while dictating

    const SpeechAuthorization speechStatus = co_await authorizeSpeech_();
    if (!guard || run_ != run) co_return;
    if (speechStatus != SpeechAuthorization::authorized) {
        fail(QStringLiteral("Allow Speech Recognition for Pemmo in System Settings → Privacy & Security."));
        co_return;
    }
    const bool microphone = co_await authorizeMicrophone_();
    if (!guard || run_ != run) co_return;
    if (!microphone) {
        fail(QStringLiteral("Allow Microphone access for Pemmo in System Settings → Privacy & Security."));
        co_return;
    }
    if (!pulse_) pulse_ = &PulseContext::shared();
    if (!speech_->supports(locale)) {
        fail(QStringLiteral("Dictation is unavailable for this language right now. Try again when you’re online."));
        co_return;
    }
    if (!pulse_->state()->synced) {
        co_await pulse_->waitUntilSynced(std::chrono::seconds(3));
        if (!guard || run_ != run) co_return;
    }
    const QString source = pulse_->state()->defaultSource;
    if (source.isEmpty() || !pulse_->state()->sourceNamed(source)) {
        fail(QStringLiteral("No microphone is available for dictation."));
        co_return;
    }

    auto input = std::make_shared<Input>(*pulse_);
    QPointer<OruDictation> self(this);
    input->utterance = speech_->begin([self, run, draft, onText](const SpeechResult& result) {
        if (!self || self->run_ != run) return;
        if (!result.failed) {
            if (onText) onText(joinDraft(draft, result.text));
            if (result.isFinal) self->cancel();
            return;
        }
        if (self->phase_ == Phase::finishing) self->cancel();
        else self->fail(QStringLiteral("Dictation stopped. Your draft is saved; try the microphone again."));
    });
    if (!input->utterance) {
        fail(QStringLiteral("Dictation is unavailable for this language right now. Try again when you’re online."));
        co_return;
    }
    if (!queue_) queue_ = std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.dictation"));
    std::weak_ptr<Input> weakInput = input;
    SerialQueue* queue = queue_.get();
    input->capture.onData = [weakInput, queue] {
        queue->async([weakInput] {
            if (auto input = weakInput.lock()) input->drain();
        });
    };
    input_ = input;
    PulseCapture::Options options;
    options.format = PulseSampleFormat{quint32(SpeechRecognizer::kSampleRate), 1};
    options.streamName = QStringLiteral("Pemmo dictation");
    // Named first: a closure made inside the co_await expression would be destroyed twice.
    PulseCapture::Resolver resolver = [source](const PulseServerState&) {
        return std::vector<PulseCaptureTarget>{PulseCaptureTarget{source}};
    };
    bool started = true;
    try {
        co_await input->capture.start(std::move(resolver), options);
    } catch (const Cancelled&) {
        co_return; // cancelled meanwhile
    } catch (const std::exception&) {
        started = false;
    }
    if (!guard || run_ != run) co_return;
    if (!started) {
        fail(QStringLiteral("Could not start the microphone. Check your input device and try again."));
        co_return;
    }
    setPhase(Phase::listening);
    startTimer(listenLimit, false, run);
}

void OruDictation::finish() {
    if (phase_ != Phase::listening) {
        cancel();
        return;
    }
    setPhase(Phase::finishing);
    stopInput();
    startTimer(finishGrace, true, run_);
}

} // namespace pemmo
