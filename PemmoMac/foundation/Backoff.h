#pragma once
// The one retry-delay rule: an exponential delay with a cap and a random addition. Each user keeps
// its own attempt counter and its own limit; Backoff counts nothing.
#include <QtGlobal>
#include <functional>

namespace pemmo {

struct Backoff {
    double base = 0;        // seconds: the delay of attempt 0 before the random addition
    double factor = 0;      // growth from one attempt to the next
    double max = 0;         // seconds: cap of the exponential part (not of the random addition)
    double jitter = 0;      // seconds: largest random addition; zero or more and finite
    qint64 maxAttempts = 0; // the users' limit; delay() does not read it

    // Uniformly distributed 64-bit words; the system's secure generator unless a test injects one.
    using RandomSource = std::function<quint64()>;

    // min(base × factor^n, max) + jitter × u, n = max(attempt, 0), u uniform over [0, 1] with both
    // ends possible (k/2^53 for k drawn without bias from 0 to 2^53). Safe from any thread.
    double delay(qint64 attempt) const;
    double delay(qint64 attempt, const RandomSource& random) const;

    // k uniform over the 2^53 + 1 values 0 … 2^53, drawn without bias from `random`.
    static quint64 drawUnitStep(const RandomSource& random);
};

} // namespace pemmo
