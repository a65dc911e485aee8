#include "phone/PhoneNumbers.h"

#include <QLocale>
#include <QUrl>
#include <string>

#include "phone/PhoneNumberHelper.h"

namespace pemmo {

namespace {

bool isNorthAmerican(const PhoneRegion& region) {
    if (!region) return false;
    const QString code = region->toUpper();
    return code == QLatin1String("US") || code == QLatin1String("CA");
}

// The digits of `text` and whether it began with "+" (after leading blanks).
struct DialDigits {
    bool plus = false;
    QString digits;
};

DialDigits dialDigits(const QString& text) {
    DialDigits d;
    const QString trimmed = text.trimmed();
    d.plus = trimmed.startsWith(u'+');
    d.digits.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (c >= u'0' && c <= u'9') d.digits.append(c);
    }
    return d;
}

QString nanpFormat(const QString& ten) {
    return QStringLiteral("+1 (%1) %2-%3").arg(ten.left(3), ten.mid(3, 3), ten.mid(6));
}

} // namespace

PhoneRegion currentPhoneRegion() {
    const QLocale locale;
    if (locale.territory() == QLocale::AnyTerritory) return std::nullopt;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.size() != 2) return std::nullopt;
    return code;
}

QString normalizeDialString(const QString& text) {
    QString t = text.trimmed().toLower();
    if (t.startsWith(QLatin1String("tel:"))) t = t.mid(4);
    t = QUrl::fromPercentEncoding(t.toUtf8()).trimmed();
    QString digits;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 0x80) digits.append(c);
    }
    if (digits.isEmpty()) return {};
    return t.startsWith(u'+') ? u'+' + digits : digits;
}

bool looksLikePhoneNumber(const QString& text) {
    if (text.isEmpty()) return false;
    static const QString allowed = QStringLiteral("0123456789+-() .*#");
    bool digit = false;
    for (QChar c : text) {
        if (!allowed.contains(c)) return false;
        if (c >= u'0' && c <= u'9') digit = true;
    }
    return digit;
}

bool isDialableNumber(const QString& text) {
    const QString n = normalizeDialString(text);
    const bool plus = n.startsWith(u'+');
    const qsizetype digits = n.size() - (plus ? 1 : 0);
    return digits >= (plus ? 8 : 7) && digits <= 15;
}

QString e164Number(const QString& text, const PhoneRegion& region) {
    const QString n = normalizeDialString(text);
    if (n.isEmpty() || n.startsWith(u'+')) return n;
    if (isNorthAmerican(region)) {
        if (n.size() < 10) return n;
        if (n.size() == 10) return QStringLiteral("+1") + n;
        return u'+' + n;
    }
    if (n.startsWith(QLatin1String("00")) && n.size() - 2 >= 5) return u'+' + n.mid(2);
    return n;
}

bool needsInternationalPrefix(const QString& text, const PhoneRegion& region) {
    const QString n = normalizeDialString(text);
    if (n.isEmpty() || n.startsWith(u'+') || n.startsWith(QLatin1String("00"))) return false;
    return !isNorthAmerican(region);
}

QString formatPhoneNumber(const QString& text, const PhoneRegion& region) {
    const DialDigits d = dialDigits(text);
    const QString plain = (d.plus ? QStringLiteral("+") : QString()) + d.digits;
    if (d.digits.isEmpty()) return plain;
    if (d.plus && d.digits.size() == 11 && d.digits.startsWith(u'1')) return nanpFormat(d.digits.mid(1));

    const std::string code = region && region->size() == 2 ? region->toUpper().toStdString() : std::string("ZZ");
    std::string input = d.plus ? std::string("+") : std::string();
    for (QChar c : std::as_const(d.digits)) input += c.toLatin1();
    // Without the helper, numbers stay as typed.
    const std::optional<std::string> out = PhoneNumberHelper::shared().format(code, input);
    if (!out) return plain;
    const QString formatted = QString::fromStdString(*out).trimmed();
    // Formatting never adds or drops a digit: the dial pad reformats on every change and must
    // settle on what the user typed.
    const DialDigits back = dialDigits(formatted);
    if (back.plus != d.plus || back.digits != d.digits) return plain;
    return formatted;
}

} // namespace pemmo
