#include "records/RecordFields.h"

#include <cmath>

#include "foundation/APIClient.h"
#include "foundation/Formatting.h"

namespace pemmo::recordfields {

std::optional<qint64> wholeNumber(const JSONValue& value) {
    const std::optional<double> number = value.asNumber();
    if (!number || !std::isfinite(*number) || *number != std::trunc(*number)) return std::nullopt;
    // 2^63 is exactly representable; anything from it on does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (*number >= kLimit || *number < -kLimit) return std::nullopt;
    return static_cast<qint64>(*number);
}

StrictReader::StrictReader(const JSONValue& json, const char* record)
    : json_(json), record_(QString::fromLatin1(record)) {
    if (!json.isObject()) error_ = record_ + QStringLiteral(": not an object");
}

const JSONValue* StrictReader::member(const char* key, bool required) {
    if (failed()) return nullptr;
    const JSONValue& value = json_[key];
    if (value.isNull()) {
        if (required) fail(key, QStringLiteral("missing"));
        return nullptr;
    }
    return &value;
}

void StrictReader::fail(const char* key, const QString& what) {
    if (failed()) return;
    error_ = record_ + QLatin1Char('.') + QString::fromLatin1(key) + QStringLiteral(": ") + what;
}

QString StrictReader::requiredText(const char* key) {
    const JSONValue* value = member(key, true);
    if (!value) return {};
    if (const QString* text = value->asString()) return *text;
    fail(key, QStringLiteral("not a text"));
    return {};
}

std::optional<QString> StrictReader::text(const char* key) {
    const JSONValue* value = member(key, false);
    if (!value) return std::nullopt;
    if (const QString* text = value->asString()) return *text;
    fail(key, QStringLiteral("not a text"));
    return std::nullopt;
}

std::optional<bool> StrictReader::flag(const char* key) {
    const JSONValue* value = member(key, false);
    if (!value) return std::nullopt;
    if (auto flag = value->asBool()) return flag;
    fail(key, QStringLiteral("not a Boolean"));
    return std::nullopt;
}

std::optional<qint64> StrictReader::integer(const char* key) {
    const JSONValue* value = member(key, false);
    if (!value) return std::nullopt;
    if (auto number = wholeNumber(*value)) return number;
    fail(key, QStringLiteral("not a whole number"));
    return std::nullopt;
}

std::optional<QStringList> StrictReader::texts(const char* key) {
    const JSONValue* value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->isArray()) {
        fail(key, QStringLiteral("not a list"));
        return std::nullopt;
    }
    QStringList list;
    for (const JSONValue& element : value->arrayValue()) {
        const QString* text = element.asString();
        if (!text) {
            fail(key, QStringLiteral("element %1 is not a text").arg(list.size()));
            return std::nullopt;
        }
        list.append(*text);
    }
    return list;
}

QDateTime StrictReader::requiredDate(const char* key) {
    const JSONValue* value = member(key, true);
    if (!value) return {};
    auto date = APIClient::decodeDate(*value);
    if (!date) {
        fail(key, date.error());
        return {};
    }
    return *date;
}

void put(JSONObject& object, const char* key, const std::optional<QString>& value) {
    if (value) object.insert(QString::fromUtf8(key), JSONValue(*value));
}

void put(JSONObject& object, const char* key, const std::optional<bool>& value) {
    if (value) object.insert(QString::fromUtf8(key), JSONValue(*value));
}

void put(JSONObject& object, const char* key, const std::optional<qint64>& value) {
    if (value) object.insert(QString::fromUtf8(key), JSONValue(*value));
}

void put(JSONObject& object, const char* key, const std::optional<QStringList>& value) {
    if (!value) return;
    JSONValue::Array array;
    for (const QString& text : *value) array.push_back(JSONValue(text));
    object.insert(QString::fromUtf8(key), JSONValue(std::move(array)));
}

void putDate(JSONObject& object, const char* key, const QDateTime& value) {
    object.insert(QString::fromUtf8(key), JSONValue(formatISODateFractional(value)));
}

} // namespace pemmo::recordfields
