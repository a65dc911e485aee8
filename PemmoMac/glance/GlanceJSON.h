#pragma once
// How the day and glance read the loosely typed members of the service's objects.
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

// Truth as the service writes it loosely: the boolean true, a number other than zero, or a text
// "true", "1" or "yes" in any case. Everything else, a missing member included, is false.
bool jsonTruth(const JSONValue& value);

// An amount of money: a finite JSON number, or a text that reads whole as a finite number in the
// C locale ("1500", "12.5", "1e3"). A text with a leading or trailing blank, a thousands comma, a
// currency sign, "nan" or "inf" gives nothing, and so does every other JSON type. Totals and
// orders built from amounts therefore never meet a NaN or an infinity.
std::optional<double> readAmount(const JSONValue& value);

} // namespace pemmo
