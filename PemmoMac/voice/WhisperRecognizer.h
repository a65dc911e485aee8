#pragma once
// Turns one spoken push-to-talk question into text. `start` opens a question in a locale,
// `append` takes the microphone's 16 kHz mono samples (from the capture engine's audio thread),
// and `finish` ends the audio and waits for the final transcript: at most 2 s, after which the
// latest partial transcript stands. `cancel` abandons the question; a waiting `finish` then
// returns an empty text.
//
// Every question has its own number: a result of an older question never touches the newer one.
// `start`, `finish` and `cancel` run on the main thread; `append` on any thread (it holds the
// lock only to read the current utterance and hands the block on without decoding it).
#include <QLocale>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>

#include "platform/Async.h"

namespace pemmo {

class Clock;
class SpeechRecognizer;
class SpeechUtterance;
struct SpeechResult;

class WhisperRecognizer final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kFinishWait = std::chrono::seconds(2);

    explicit WhisperRecognizer(QObject* parent = nullptr);
    WhisperRecognizer(SpeechRecognizer& speech, Clock& clock, QObject* parent = nullptr);
    ~WhisperRecognizer() override;

    // Opens a question (cancelling the previous one); false when the locale cannot be recognised.
    bool start(const QLocale& locale);
    void append(std::span<const qint16> samples);
    QCoro::Task<QString> finish();
    void cancel();
    // Loads the recognizer's model in the background ahead of the first question and keeps it
    // while the hold lives.
    [[nodiscard]] std::shared_ptr<void> prepare();

private:
    struct Waiter;
    void handleResult(const SpeechResult& result, quint64 question);
    void resolve(const std::shared_ptr<Waiter>& waiter, const QString& text);

    SpeechRecognizer& speech_;
    Clock& clock_;
    std::mutex mutex_;
    std::shared_ptr<SpeechUtterance> utterance_; // guarded by mutex_
    // Main thread only.
    quint64 question_ = 0;
    QString latest_;
    std::shared_ptr<Waiter> finished_;
    CancellationToken timer_ = CancellationToken::none();
};

} // namespace pemmo
