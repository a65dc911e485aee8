// The number formatting library's side of the phone number rules. Built as a module that
// phoneNumberFormatterFactory() loads with the first formatted number; it uses nothing of the
// application but the interface it implements.
#include <memory>

#include <phonenumbers/asyoutypeformatter.h>
#include <phonenumbers/phonenumberutil.h>

#include "phone/PhoneNumberFormatter.h"

namespace pemmo {

namespace {

class LibraryPhoneNumberFormatter final : public PhoneNumberFormatter {
public:
    explicit LibraryPhoneNumberFormatter(const char* regionCode)
        : formatter_(i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetAsYouTypeFormatter(regionCode)) {}

    std::string format(const std::string& input) override {
        formatter_->Clear();
        std::string out;
        for (char c : input) formatter_->InputDigit(c, &out);
        return out;
    }

private:
    std::unique_ptr<i18n::phonenumbers::AsYouTypeFormatter> formatter_;
};

} // namespace

} // namespace pemmo

extern "C" __attribute__((visibility("default"))) pemmo::PhoneNumberFormatter* pemmoCreatePhoneNumberFormatter(const char* regionCode) {
    return new pemmo::LibraryPhoneNumberFormatter(regionCode);
}
