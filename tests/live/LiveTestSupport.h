#pragma once
// Small helpers for the live tests: JSON literals and readable failure output for texts.
#include <QString>
#include <ostream>
#include <stdexcept>

#include "foundation/JSONValue.h"

// gtest prints a QString as its text rather than its bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace pemmo::test {

// A JSON literal; a typo in a test fails loudly instead of reading as null.
inline JSONValue liveJson(const char* text) {
    auto value = parseJSON(QByteArrayView(text));
    if (!value) throw std::invalid_argument(std::string("bad JSON literal: ") + text);
    return *value;
}

} // namespace pemmo::test
