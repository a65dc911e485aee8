#include "foundation/Backoff.h"

#include <QRandomGenerator>
#include <cmath>

namespace pemmo {

quint64 Backoff::drawUnitStep(const RandomSource& random) {
    // Multiply-and-take-the-high-word maps 64 random bits onto [0, range); rejecting the few low
    // words below 2^64 mod range removes the bias.
    constexpr quint64 range = (quint64(1) << 53) + 1;
    constexpr quint64 threshold = (0 - range) % range;
    while (true) {
        const unsigned __int128 product = static_cast<unsigned __int128>(random()) * range;
        if (static_cast<quint64>(product) >= threshold) return static_cast<quint64>(product >> 64);
    }
}

double Backoff::delay(qint64 attempt) const {
    return delay(attempt, [] { return QRandomGenerator::system()->generate64(); });
}

double Backoff::delay(qint64 attempt, const RandomSource& random) const {
    Q_ASSERT_X(jitter >= 0 && std::isfinite(jitter), "Backoff::delay", "jitter must be zero or more and finite");
    // A faulty jitter must not turn into a NaN delay that a caller converts to an integer.
    const double spread = (jitter >= 0 && std::isfinite(jitter)) ? jitter : 0.0;
    const double n = attempt < 0 ? 0.0 : double(attempt);
    const double exponential = std::fmin(base * std::pow(factor, n), max);
    const double u = double(drawUnitStep(random)) * 0x1p-53;
    return exponential + spread * u;
}

} // namespace pemmo
