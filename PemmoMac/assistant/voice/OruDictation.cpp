#include "assistant/voice/OruDictation.h"

#include <utility>

namespace pemmo {

OruDictation::OruDictation(Authorization authorizeSpeech, Authorization authorizeMicrophone, QObject* parent)
    : QObject(parent), authorizeSpeech_(std::move(authorizeSpeech)), authorizeMicrophone_(std::move(authorizeMicrophone)) {}

void OruDictation::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT changed();
}

void OruDictation::cancel() {
    if (phase_ == Phase::idle) return;
    phase_ = Phase::idle;
    Q_EMIT changed();
}

} // namespace pemmo
