#pragma once
// Small helpers for the live tests: JSON literals and readable failure output for texts.
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

// gtest prints a QString as its text rather than its bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace pemmo::test {

// A JSON literal; a typo in a test fails loudly instead of reading as null.
inline JSONValue liveJson(const char* text) {
    auto value = parseJSON(QByteArrayView(text));
    if (!value) throw std::invalid_argument(std::string("bad JSON literal: ") + text);
    return *value;
}

// A United States English user with the interface in English, restored afterwards: labels and
// amounts then read the same on every machine.
class LiveEnglishUser : public ::testing::Test {
protected:
    void SetUp() override {
        savedLocale_ = QLocale();
        savedLanguage_ = L10n::language();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        L10n::setLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        QLocale::setDefault(savedLocale_);
        L10n::setLanguage(savedLanguage_);
    }

private:
    QLocale savedLocale_;
    QString savedLanguage_;
};

} // namespace pemmo::test
