#pragma once
// The seam between the phone number rules and the number formatting library. That library and
// what it pulls in (a protocol buffers runtime, absl) cost about two megabytes of resident pages
// and run their initialisers as soon as they are mapped, yet only the phone surfaces format
// numbers: the library lives in a module of its own (numbers/), loaded the first time a number is
// formatted. Only standard strings cross it.
#include <string>

namespace pemmo {

// As-you-type formatting for one region; used from one thread at a time.
class PhoneNumberFormatter {
public:
    virtual ~PhoneNumberFormatter() = default;
    // `input` (ASCII digits, a leading "+" allowed) typed from scratch, as the region writes it.
    virtual std::string format(const std::string& input) = 0;
};

// A formatter for a region code ("US"; "ZZ" for none).
using CreatePhoneNumberFormatter = PhoneNumberFormatter* (*)(const char* regionCode);

// The module's factory, the module loaded on the first call; null when it cannot be loaded.
CreatePhoneNumberFormatter phoneNumberFormatterFactory();

} // namespace pemmo
