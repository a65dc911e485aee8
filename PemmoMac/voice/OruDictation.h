#pragma once
// Speech to text for the composers. The composer hands over its draft; while the user speaks, the
// draft followed by the transcript so far is handed back (`onText`) until the speech is final.
// The microphone is a record stream of the sound server's default input at 16 kHz mono; the
// recognizer is the application's speech recognizer. Listening stops by itself after 60 s; after
// `finish` the final result is awaited for at most 2 s.
//
// Every failure ends the run and publishes one text in `error`; the draft stays in the composer
// (a failure never calls `onText`). Each run has its own number: a permission answer, result or
// timer of an older run is dropped, so it can neither reopen the microphone nor overwrite a newer
// run's text.
//
// One instance for the application (the workspace companion owns it; the command bar and the
// meeting panel share it), used on the main thread; the microphone's data is read on a queue of
// its own and only handed to the recognizer.
#include <QLocale>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Async.h"

namespace pemmo {

class Clock;
class PulseContext;
class SerialQueue;
class SpeechRecognizer;

enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

class OruDictation final : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, authorizing, listening, finishing };
    using AuthorizeSpeech = std::function<QCoro::Task<SpeechAuthorization>()>;
    using AuthorizeMicrophone = std::function<QCoro::Task<bool>()>;

    static constexpr auto listenLimit = std::chrono::seconds(60);
    static constexpr auto finishGrace = std::chrono::seconds(2);

    // Recognition needs no permission here; the microphone is granted when the sound server lists
    // an input.
    static AuthorizeSpeech defaultAuthorizeSpeech();
    static AuthorizeMicrophone defaultAuthorizeMicrophone();

    OruDictation(AuthorizeSpeech authorizeSpeech, AuthorizeMicrophone authorizeMicrophone, QObject* parent = nullptr);
    // With the recognizer, clock and sound server given (tests).
    OruDictation(AuthorizeSpeech authorizeSpeech, AuthorizeMicrophone authorizeMicrophone, SpeechRecognizer& speech,
                 Clock& clock, PulseContext& pulse, QObject* parent = nullptr);
    ~OruDictation() override;

    Phase phase() const { return phase_; }
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);

    // Starts listening (nothing unless idle); returns once listening has begun or the attempt
    // failed or was abandoned. `onText` gets the draft joined with the transcript, on the main thread.
    QCoro::Task<void> start(QString draft, QLocale locale, std::function<void(const QString&)> onText);
    // The user is done speaking: the microphone closes and the final result is awaited briefly.
    void finish();
    // Stops at once and drops whatever is still to come.
    void cancel();

    // The draft, then one space unless the draft is empty or ends in white space, then the
    // transcript; an empty transcript leaves the draft alone.
    static QString joinDraft(const QString& draft, const QString& transcript);

    // Pictures and widget tests only (the application never calls it): publishes `phase` with no
    // microphone or recognizer behind it, so views can be shown listening. `finish` and `cancel`
    // then behave as after a real start.
    void injectPhase(Phase phase) { setPhase(phase); }

Q_SIGNALS:
    void changed();

private:
    struct Input;
    void fail(const QString& key);
    void setPhase(Phase phase);
    void stopInput();
    void startTimer(std::chrono::milliseconds delay, bool finishing, quint64 run);

    AuthorizeSpeech authorizeSpeech_;
    AuthorizeMicrophone authorizeMicrophone_;
    // Null: the application's own, taken at the first start (not at construction, so that an
    // owner that never dictates opens no sound-server connection).
    SpeechRecognizer* speech_ = nullptr;
    std::shared_ptr<void> modelHold_; // from start until the dictation is idle again
    Clock& clock_;
    PulseContext* pulse_ = nullptr;
    Phase phase_ = Phase::idle;
    std::optional<QString> error_;
    quint64 run_ = 0;
    std::shared_ptr<Input> input_;
    std::unique_ptr<SerialQueue> queue_; // the microphone's reading, made at the first start
    CancellationToken timeout_ = CancellationToken::none();
};

} // namespace pemmo
