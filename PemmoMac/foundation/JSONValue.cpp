#include "foundation/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "foundation/CanonicalText.h"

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

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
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
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

// The integer a double stands for, truncated toward zero, when it is finite and in range.
std::optional<qint64> truncatedInteger(double x) {
    // The two bounds are exact doubles: -2^63 and 2^63. NaN fails both comparisons.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
    return static_cast<qint64>(x);
}

} // namespace

JSONValue::JSONValue(const QString& text) : value_(normalizedText(text)) {}

JSONValue::JSONValue(Array elements) : value_(std::make_shared<const Array>(std::move(elements))) {}

JSONValue::JSONValue(Object members) {
    bool changed = false;
    for (auto& entry : members.entries_) {
        QString normal = normalizedText(entry.first);
        if (normal.constData() != entry.first.constData()) {
            entry.first = std::move(normal);
            changed = true;
        }
    }
    if (changed) members.sortAndDeduplicate();
    value_ = std::make_shared<const Object>(std::move(members));
}

JSONValue JSONValue::object(std::initializer_list<std::pair<QString, JSONValue>> members) {
    Object object;
    object.entries_.assign(members.begin(), members.end());
    object.sortAndDeduplicate();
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
    auto& entries = members.entries_;
    entries.reserve(size_t(value.size()));
    // Qt hands the keys over sorted and unique; normalisation may disturb that, rarely.
    bool ordered = true;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        QString key = normalizedText(it.key());
        if (ordered && !entries.empty() && !(entries.back().first < key)) ordered = false;
        entries.emplace_back(std::move(key), fromAny(it.value()));
    }
    if (!ordered) members.sortAndDeduplicate();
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
        members.entries_.reserve(size_t(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) members.entries_.emplace_back(it.key(), fromAny(it.value()));
        members.sortAndDeduplicate();
        return JSONValue(std::move(members));
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        Object members;
        members.entries_.reserve(size_t(hash.size()));
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) members.entries_.emplace_back(it.key(), fromAny(it.value()));
        members.sortAndDeduplicate();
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
        for (const auto& [key, member] : asObject()->entries()) object.insert(key, member.anyValue());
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
    case JSONValue::Kind::Object: return *a.asObject() == *b.asObject();
    case JSONValue::Kind::Null: return true;
    }
    return false;
}

// ---- JSONObject ----------------------------------------------------------------------------------

JSONObject::JSONObject(std::initializer_list<Entry> members) : entries_(members) {
    sortAndDeduplicate();
}

std::vector<JSONObject::Entry>::iterator JSONObject::lowerBound(const QString& key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& e, const QString& k) { return e.first < k; });
}

std::vector<JSONObject::Entry>::const_iterator JSONObject::lowerBound(const QString& key) const {
    return std::lower_bound(entries_.cbegin(), entries_.cend(), key,
                            [](const Entry& e, const QString& k) { return e.first < k; });
}

JSONObject::const_iterator JSONObject::constFind(const QString& key) const {
    auto it = lowerBound(key);
    if (it != entries_.cend() && it->first == key) return const_iterator(it);
    return end();
}

JSONValue JSONObject::value(const QString& key, const JSONValue& fallback) const {
    auto it = constFind(key);
    return it == end() ? fallback : it.value();
}

QStringList JSONObject::keys() const {
    QStringList out;
    out.reserve(size());
    for (const auto& entry : entries_) out << entry.first;
    return out;
}

void JSONObject::insert(const QString& key, const JSONValue& value) {
    auto it = lowerBound(key);
    if (it != entries_.end() && it->first == key) it->second = value;
    else entries_.emplace(it, key, value);
}

qsizetype JSONObject::remove(const QString& key) {
    auto it = lowerBound(key);
    if (it == entries_.end() || it->first != key) return 0;
    entries_.erase(it);
    return 1;
}

void JSONObject::sortAndDeduplicate() {
    const bool strictlyOrdered = std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                                     return !(a.first < b.first);
                                 }) == entries_.end();
    if (strictlyOrdered) return;
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Of equal keys keep the last one, as repeated insertion would.
    std::vector<Entry> unique;
    unique.reserve(entries_.size());
    for (auto& entry : entries_) {
        if (!unique.empty() && unique.back().first == entry.first) unique.back().second = std::move(entry.second);
        else unique.push_back(std::move(entry));
    }
    entries_ = std::move(unique);
}

bool operator==(const JSONObject& a, const JSONObject& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (size_t i = 0; i < a.entries_.size(); ++i) {
        if (a.entries_[i].first != b.entries_[i].first || !(a.entries_[i].second == b.entries_[i].second)) return false;
    }
    return true;
}

} // namespace pemmo
