#pragma once
// The phone number rules: what typed or pasted text dials, which number goes to the line, and how
// a number is shown. A region is an upper- or lower-case territory code ("US", "gb"); none means
// the system names no territory. Pure functions, any thread; formatPhoneNumber asks the number
// formatting helper (PhoneNumberHelper.h), which answers in well under a millisecond once running.
#include <QString>
#include <optional>

namespace pemmo {

using PhoneRegion = std::optional<QString>;

// The territory code of the system's current locale, or none.
PhoneRegion currentPhoneRegion();

// Typed or pasted phone text reduced to its digits, with a leading "+" when the text began with
// one, after trimming, lower-casing, dropping a "tel:" prefix and percent-decoding; empty when it
// holds no digit.
QString normalizeDialString(const QString& text);
// Not empty, only "0123456789+-() .*#", and at least one digit.
bool looksLikePhoneNumber(const QString& text);
// 7 to 15 digits, or 8 to 15 when it starts with "+".
bool isDialableNumber(const QString& text);
// The number handed to the line. A leading "+" stays. In the US and Canada ten digits gain "+1",
// longer numbers "+"; shorter ones are local and stay as they are (a "+" would make a seven-digit
// local number another country's). Elsewhere "00" and at least five digits become "+" and the
// rest; anything else stays as typed.
QString e164Number(const QString& text, const PhoneRegion& region);
// Whether dialing this from `region` needs a country code the user has not typed: not empty, no
// "+" or "00", and a region other than the US and Canada.
bool needsInternationalPrefix(const QString& text, const PhoneRegion& region);
// The number as shown: North American numbers with "+1" as "+1 (AAA) BBB-CCCC", others grouped
// the way the region writes them, partial input as far as it goes. Only the digits and a leading
// "+" count, and they are kept exactly: formatting a formatted number gives it back unchanged.
QString formatPhoneNumber(const QString& text, const PhoneRegion& region);

} // namespace pemmo
