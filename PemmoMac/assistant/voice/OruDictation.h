#pragma once
// Dictation into the assistant's composer: the phase it is in and its last failure. This is the
// part the companion relies on (it cancels dictation and clears the failure when it binds to
// another user or workspace); recognition itself joins it later behind the same interface.
// Main thread only.
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace pemmo {

class OruDictation final : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, authorizing, listening, finishing };
    // Asks the user for a permission; true when it is granted.
    using Authorization = std::function<QCoro::Task<bool>()>;

    OruDictation(Authorization authorizeSpeech, Authorization authorizeMicrophone, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);

    // Stops any dictation at once (recognition, audio input and time-out dropped): idle.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    Authorization authorizeSpeech_;
    Authorization authorizeMicrophone_;
    Phase phase_ = Phase::idle;
    std::optional<QString> error_;
};

} // namespace pemmo
