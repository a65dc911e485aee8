#include "foundation/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace pemmo {
namespace {

const JSONValue& nullValue() {
    static const JSONValue value;
    return value;
}

const JSONValue::Array& emptyArray() {
    static const JSONValue::Array array;
    return array;
}

const JSONValue::Object& emptyObject() {
    static const JSONValue::Object object;
    return object;
}

// Reads the whole of `text` as one floating-point number in C-locale syntax: optional sign,
// decimal digits with optional fraction and exponent, or 0x and hexadecimal digits with an optional
// binary exponent, or the words for infinity and not-a-number. No white space, nothing after it.
std::optional<double> parseCNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text) {
        // Only ASCII can spell a C number; NUL would end the text early.
        if (c.unicode() >= 128 || c.unicode() == 0) return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (std::isspace(first)) return std::nullopt; // strtod would skip it; the whole text must be the number
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

// The integer a double stands for, truncated toward zero, when it is finite and in range.
std::optional<qint64> truncatedInteger(double x) {
    // The two bounds are exact doubles: -2^63 and 2^63. NaN fails both comparisons.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
    return static_cast<qint64>(x);
}

JSONValue::Object normalizedKeys(JSONValue::Object members) {
    bool clean = true;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (normalizedText(it.key()).constData() != it.key().constData()) {
            clean = false;
            break;
        }
    }
    if (clean) return members;
    JSONValue::Object out;
    out.reserve(members.size());
    for (auto it = members.cbegin(); it != members.cend(); ++it) out.insert(normalizedText(it.key()), it.value());
    return out;
}

} // namespace

QString normalizedText(const QString& text) {
    // Below U+0300 nothing composes or decomposes under NFC, so the common text needs no work.
    for (QChar c : text) {
        if (c.unicode() >= 0x300) return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

JSONValue::JSONValue(const QString& text) : value_(normalizedText(text)) {}

JSONValue::JSONValue(Array elements) : value_(std::make_shared<const Array>(std::move(elements))) {}

JSONValue::JSONValue(Object members)
    : value_(std::make_shared<const Object>(normalizedKeys(std::move(members)))) {}

JSONValue JSONValue::object(std::initializer_list<std::pair<QString, JSONValue>> members) {
    Object object;
    object.reserve(qsizetype(members.size()));
    for (const auto& [key, value] : members) object.insert(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
    return JSONValue(Array(elements));
}

JSONValue JSONValue::fromAny(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return JSONValue(value.toString());
    case QJsonValue::Double: return JSONValue(value.toDouble());
    case QJsonValue::Bool: return JSONValue(value.toBool());
    case QJsonValue::Array: return fromAny(value.toArray());
    case QJsonValue::Object: return fromAny(value.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined: return JSONValue();
    }
    return JSONValue();
}

JSONValue JSONValue::fromAny(const QJsonArray& value) {
    Array elements;
    elements.reserve(size_t(value.size()));
    for (const QJsonValue& element : value) elements.push_back(fromAny(element));
    JSONValue out;
    out.value_ = std::make_shared<const Array>(std::move(elements));
    return out;
}

JSONValue JSONValue::fromAny(const QJsonObject& value) {
    Object members;
    members.reserve(value.size());
    for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        members.insert(normalizedText(it.key()), fromAny(it.value()));
    JSONValue out;
    out.value_ = std::make_shared<const Object>(std::move(members));
    return out;
}

JSONValue JSONValue::fromAny(const QJsonDocument& value) {
    if (value.isObject()) return fromAny(value.object());
    if (value.isArray()) return fromAny(value.array());
    return JSONValue();
}

JSONValue JSONValue::fromAny(const QVariant& value) {
    if (!value.isValid()) return JSONValue();
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<JSONValue>()) return value.value<JSONValue>();
    switch (type.id()) {
    case QMetaType::QString: return JSONValue(value.toString());
    case QMetaType::Bool: return JSONValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Double:
    case QMetaType::Float: return JSONValue(value.toDouble());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        Array elements;
        elements.reserve(size_t(list.size()));
        for (const QVariant& element : list) elements.push_back(fromAny(element));
        return JSONValue(std::move(elements));
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        Array elements;
        elements.reserve(size_t(list.size()));
        for (const QString& element : list) elements.emplace_back(element);
        return JSONValue(std::move(elements));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        Object members;
        members.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) members.insert(it.key(), fromAny(it.value()));
        return JSONValue(std::move(members));
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        Object members;
        members.reserve(hash.size());
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) members.insert(it.key(), fromAny(it.value()));
        return JSONValue(std::move(members));
    }
    case QMetaType::QJsonValue: return fromAny(value.toJsonValue());
    case QMetaType::QJsonObject: return fromAny(value.toJsonObject());
    case QMetaType::QJsonArray: return fromAny(value.toJsonArray());
    case QMetaType::QJsonDocument: return fromAny(value.toJsonDocument());
    default: return JSONValue();
    }
}

QJsonValue JSONValue::anyValue() const {
    switch (kind()) {
    case Kind::String: return QJsonValue(*asString());
    case Kind::Number: {
        const double x = std::get<double>(value_);
        if (!std::isnan(x) && x == std::round(x) && std::fabs(x) < 1e15) return QJsonValue(qint64(x));
        return QJsonValue(x);
    }
    case Kind::Bool: return QJsonValue(std::get<bool>(value_));
    case Kind::Array: {
        QJsonArray array;
        for (const JSONValue& element : *asArray()) array.append(element.anyValue());
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        const Object& members = *asObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it) object.insert(it.key(), it.value().anyValue());
        return object;
    }
    case Kind::Null: return QJsonValue(QJsonValue::Null);
    }
    return QJsonValue(QJsonValue::Null);
}

std::optional<double> JSONValue::asNumber() const {
    if (const double* x = std::get_if<double>(&value_)) return *x;
    return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

const JSONValue::Array* JSONValue::asArray() const {
    if (auto p = std::get_if<std::shared_ptr<const Array>>(&value_)) return p->get();
    return nullptr;
}

const JSONValue::Object* JSONValue::asObject() const {
    if (auto p = std::get_if<std::shared_ptr<const Object>>(&value_)) return p->get();
    return nullptr;
}

std::optional<QString> JSONValue::stringValue() const {
    if (const QString* s = asString()) return *s;
    return std::nullopt;
}

const JSONValue::Array& JSONValue::arrayValue() const {
    if (const Array* a = asArray()) return *a;
    return emptyArray();
}

const JSONValue::Object& JSONValue::objectValue() const {
    if (const Object* o = asObject()) return *o;
    return emptyObject();
}

const JSONValue& JSONValue::operator[](const QString& key) const {
    const Object* members = asObject();
    if (!members) return nullValue();
    auto it = members->constFind(normalizedText(key));
    return it == members->constEnd() ? nullValue() : it.value();
}

bool JSONValue::contains(const QString& key) const {
    const Object* members = asObject();
    return members && members->contains(normalizedText(key));
}

const JSONValue& JSONValue::operator[](qsizetype index) const {
    const Array* elements = asArray();
    if (!elements || index < 0 || size_t(index) >= elements->size()) return nullValue();
    return (*elements)[size_t(index)];
}

std::optional<qint64> JSONValue::intValue() const {
    if (const double* x = std::get_if<double>(&value_)) return truncatedInteger(*x);
    if (const QString* s = asString()) {
        if (auto x = parseCNumber(*s)) return truncatedInteger(*x);
    }
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(value_);
    case Kind::Number: return std::get<double>(value_) != 0; // NaN != 0 holds: true
    case Kind::String: {
        const QString lower = asString()->toLower();
        return lower == u"true" || lower == u"1" || lower == u"yes";
    }
    default: return std::nullopt;
    }
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JSONValue::Kind::String: return *a.asString() == *b.asString();
    case JSONValue::Kind::Number: return *a.asNumber() == *b.asNumber();
    case JSONValue::Kind::Bool: return *a.asBool() == *b.asBool();
    case JSONValue::Kind::Array: return *a.asArray() == *b.asArray();
    case JSONValue::Kind::Object: {
        const auto& x = *a.asObject();
        const auto& y = *b.asObject();
        if (x.size() != y.size()) return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            auto other = y.constFind(it.key());
            if (other == y.cend() || !(it.value() == other.value())) return false;
        }
        return true;
    }
    case JSONValue::Kind::Null: return true;
    }
    return false;
}

std::optional<JSONValue> parseJSON(QByteArrayView text) {
    qsizetype start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
        ++start;
    if (start == text.size()) return std::nullopt;
    QJsonParseError error{};
    if (text[start] == '{' || text[start] == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        return JSONValue::fromAny(doc);
    }
    // A bare scalar: the document reader wants a container, so read it as the one element of an
    // array. Anything but exactly one element (a comma inside, nothing at all) is not one value.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray array = doc.array();
    if (array.size() != 1) return std::nullopt;
    return JSONValue::fromAny(array.at(0));
}

namespace {

void writeString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00").append(hex[c >> 4]).append(hex[c & 15]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void writeValue(QByteArray& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::String: writeString(out, *value.asString()); return;
    case JSONValue::Kind::Number: {
        const double x = *value.asNumber();
        if (!std::isfinite(x)) {
            out.append("null"); // JSON has no NaN or infinity
        } else if (x == std::round(x) && std::fabs(x) < 1e15) {
            out.append(QByteArray::number(qint64(x)));
        } else {
            out.append(QByteArray::number(x, 'g', QLocale::FloatingPointShortest));
        }
        return;
    }
    case JSONValue::Kind::Bool: out.append(*value.asBool() ? "true" : "false"); return;
    case JSONValue::Kind::Array: {
        out.append('[');
        bool first = true;
        for (const JSONValue& element : *value.asArray()) {
            if (!first) out.append(',');
            first = false;
            writeValue(out, element);
        }
        out.append(']');
        return;
    }
    case JSONValue::Kind::Object: {
        // Keys in a stable order, so the same value always gives the same text.
        const JSONValue::Object& members = *value.asObject();
        QStringList keys = members.keys();
        keys.sort();
        out.append('{');
        bool first = true;
        for (const QString& key : keys) {
            if (!first) out.append(',');
            first = false;
            writeString(out, key);
            out.append(':');
            writeValue(out, members.value(key));
        }
        out.append('}');
        return;
    }
    case JSONValue::Kind::Null: out.append("null"); return;
    }
}

} // namespace

QByteArray writeJSON(const JSONValue& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

} // namespace pemmo
