#pragma once
// Numbers that arrive as text in service payloads ("142", "8.26", "-1e3"). Only a plain decimal
// form is accepted: an optional sign, digits with an optional point, an optional exponent, and
// nothing around it. QString::toDouble alone would also take "nan", "inf" and surrounding blanks.
#include <QString>
#include <optional>

namespace pemmo {

// The value of `text` when the whole text is a decimal floating-point number; absent otherwise
// (also for a number too large for a double).
std::optional<double> readDecimalNumber(const QString& text);

} // namespace pemmo
