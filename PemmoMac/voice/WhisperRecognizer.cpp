#include "voice/WhisperRecognizer.h"

#include <QPointer>

#include "platform/Clock.h"
#include "platform/speech/SpeechRecognizer.h"

namespace pemmo {

struct WhisperRecognizer::Waiter {
    AsyncEvent done;
    QString text;
};

WhisperRecognizer::WhisperRecognizer(QObject* parent)
    : WhisperRecognizer(SpeechRecognizer::shared(), Clock::system(), parent) {}

WhisperRecognizer::WhisperRecognizer(SpeechRecognizer& speech, Clock& clock, QObject* parent)
    : QObject(parent), speech_(speech), clock_(clock) {}

WhisperRecognizer::~WhisperRecognizer() {
    cancel();
}

bool WhisperRecognizer::start(const QLocale& locale) {
    cancel();
    if (!speech_.supports(locale)) return false;
    const quint64 question = ++question_;
    latest_.clear();
    QPointer<WhisperRecognizer> self(this);
    auto utterance = speech_.begin([self, question](const SpeechResult& result) {
        if (self) self->handleResult(result, question);
    });
    if (!utterance) return false;
    std::lock_guard lock(mutex_);
    utterance_ = std::move(utterance);
    return true;
}

void WhisperRecognizer::append(std::span<const qint16> samples) {
    if (samples.empty()) return;
    std::shared_ptr<SpeechUtterance> utterance;
    {
        std::lock_guard lock(mutex_);
        utterance = utterance_;
    }
    if (utterance) utterance->append(samples);
}

void WhisperRecognizer::handleResult(const SpeechResult& result, quint64 question) {
    if (question != question_) return; // a result of an older question
    if (!result.failed || !result.text.isEmpty()) latest_ = result.text;
    if ((result.isFinal || result.failed) && finished_) resolve(std::exchange(finished_, nullptr), latest_);
}

void WhisperRecognizer::resolve(const std::shared_ptr<Waiter>& waiter, const QString& text) {
    if (!waiter || waiter->done.isSet()) return;
    waiter->text = text;
    waiter->done.set();
}

QCoro::Task<QString> WhisperRecognizer::finish() {
    std::shared_ptr<SpeechUtterance> utterance;
    {
        std::lock_guard lock(mutex_);
        utterance = utterance_;
    }
    if (!utterance) co_return QString();
    auto guard = guardOf(this);
    const quint64 question = question_;
    auto waiter = std::make_shared<Waiter>();
    // A wait of an older finish that is still open ends empty.
    resolve(std::exchange(finished_, waiter), QString());
    utterance->endAudio();
    timer_.cancel();
    timer_ = CancellationToken();
    const CancellationToken timer = timer_;
    spawn(this, [](QPointer<WhisperRecognizer> self, Clock* clock, CancellationToken token, quint64 question) -> QCoro::Task<void> {
        co_await clock->sleep(kFinishWait, token);
        // No final result in time: the latest partial transcript stands.
        if (!self || self->question_ != question || !self->finished_) co_return;
        self->resolve(std::exchange(self->finished_, nullptr), self->latest_);
    }(this, &clock_, timer, question), "whisper recognizer wait");
    co_await waiter->done;
    const QString text = waiter->text;
    if (guard && question_ == question) cancel();
    co_return text;
}

std::shared_ptr<void> WhisperRecognizer::prepare() {
    return speech_.prepare();
}

void WhisperRecognizer::cancel() {
    std::shared_ptr<SpeechUtterance> utterance;
    {
        std::lock_guard lock(mutex_);
        utterance = std::exchange(utterance_, nullptr);
    }
    ++question_;
    timer_.cancel();
    if (utterance) utterance->cancel();
    resolve(std::exchange(finished_, nullptr), QString());
}

} // namespace pemmo
