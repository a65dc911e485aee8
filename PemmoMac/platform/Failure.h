#pragma once
// The failure types of asynchronous operations. A failing operation throws a type derived from
// Failure, whose localizedDescription() is the text shown to people. Cancellation throws Cancelled,
// which is deliberately not a Failure and carries no user text.
#include <QString>
#include <exception>
#include <string>

namespace pemmo {

class Failure : public std::exception {
public:
    ~Failure() override = default;
    virtual QString localizedDescription() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

// A failure raised by one of our own modules: domain names the module and area ("PemmoMac.Spool"),
// code is a small number per failure, description is the localized text.
class PlatformError : public Failure {
public:
    PlatformError(QString domain, int code, QString description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    QString localizedDescription() const override { return description_; }
    bool operator==(const PlatformError& o) const {
        return domain_ == o.domain_ && code_ == o.code_ && description_ == o.description_;
    }

private:
    QString domain_;
    int code_;
    QString description_;
};

class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The user-facing text of any exception: a Failure's description, nothing for Cancelled,
// a generic text otherwise.
QString describeFailure(const std::exception& e);

} // namespace pemmo
