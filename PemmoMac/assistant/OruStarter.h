#pragma once
// A ready-made question the user can send with one click (a starter row, a follow-up chip).
#include <QString>

namespace pemmo {

struct OruStarter {
    QString label;   // shown on the row or chip
    QString message; // sent as the question

    // label + "|" + message, unescaped: "A|B"+"C" and "A"+"B|C" share an id while being unequal,
    // so a list keyed by id must not hold both.
    QString id() const { return label + QLatin1Char('|') + message; }

    bool operator==(const OruStarter&) const = default;
};

} // namespace pemmo
