#include "foundation/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <charconv>
#include <iterator>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>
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

QString normalizedText(const QString& text) {
    // Below U+0300 nothing composes or decomposes under NFC, so the common text needs no work.
    for (QChar c : text) {
        if (c.unicode() >= 0x300) return text.normalized(QString::NormalizationForm_C);
    }
    return text;
}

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

namespace detail {

// A strict RFC 8259 reader straight into JSONValue: one pass over the UTF-8 text, no intermediate
// document. Keys (and short plain strings) repeat a lot in bodies, so they are shared: each
// distinct one is made into a QString once per document.
class JSONReader {
public:
    explicit JSONReader(QByteArrayView text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<JSONValue> document() {
        skipSpace();
        JSONValue value;
        if (!readValue(value, 0)) return std::nullopt;
        skipSpace();
        if (p_ != end_) return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 512;
    static constexpr qsizetype kSharedStringLimit = 32;

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(const char* word, size_t n) {
        if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool readValue(JSONValue& out, int depth) {
        if (p_ >= end_) return false;
        switch (*p_) {
        case '{': return readObject(out, depth + 1);
        case '[': return readArray(out, depth + 1);
        case '"': {
            QString text;
            if (!readString(text, false)) return false;
            out.value_ = std::move(text);
            return true;
        }
        case 't':
            if (!literal("true", 4)) return false;
            out.value_ = true;
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            out.value_ = false;
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            out.value_ = std::monostate{};
            return true;
        default: return readNumber(out);
        }
    }

    // Members and elements are gathered in a scratch list per nesting level, reused across the
    // document, and then moved into a container of exactly the right size: one allocation each.
    template <typename T>
    std::vector<T>& scratch(std::vector<std::vector<T>>& levels, int depth) {
        if (levels.size() <= size_t(depth)) levels.resize(size_t(depth) + 1);
        auto& list = levels[size_t(depth)];
        list.clear();
        return list;
    }

    bool readObject(JSONValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_; // {
        scratch(objectLevels_, depth);
        bool ordered = true;
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
        } else {
            while (true) {
                skipSpace();
                if (p_ >= end_ || *p_ != '"') return false;
                QString key;
                if (!readString(key, true)) return false;
                skipSpace();
                if (p_ >= end_ || *p_ != ':') return false;
                ++p_;
                skipSpace();
                JSONValue member;
                if (!readValue(member, depth)) return false;
                // Deeper levels may have grown objectLevels_: look the list up again.
                auto& entries = objectLevels_[size_t(depth)];
                if (ordered && !entries.empty() && !(entries.back().first < key)) ordered = false;
                entries.emplace_back(std::move(key), std::move(member));
                skipSpace();
                if (p_ >= end_) return false;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != '}') return false;
                ++p_;
                break;
            }
        }
        auto& entries = objectLevels_[size_t(depth)];
        JSONObject members;
        members.entries_.reserve(entries.size());
        std::move(entries.begin(), entries.end(), std::back_inserter(members.entries_));
        entries.clear();
        if (!ordered) members.sortAndDeduplicate();
        out.value_ = std::make_shared<const JSONObject>(std::move(members));
        return true;
    }

    bool readArray(JSONValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_; // [
        scratch(arrayLevels_, depth);
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
        } else {
            while (true) {
                skipSpace();
                JSONValue element;
                if (!readValue(element, depth)) return false;
                arrayLevels_[size_t(depth)].push_back(std::move(element));
                skipSpace();
                if (p_ >= end_) return false;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != ']') return false;
                ++p_;
                break;
            }
        }
        auto& gathered = arrayLevels_[size_t(depth)];
        JSONValue::Array elements;
        elements.reserve(gathered.size());
        std::move(gathered.begin(), gathered.end(), std::back_inserter(elements));
        gathered.clear();
        out.value_ = std::make_shared<const JSONValue::Array>(std::move(elements));
        return true;
    }

    // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
    static bool validUtf8(const unsigned char* s, const unsigned char* e) {
        while (s < e) {
            const unsigned char c = *s;
            if (c < 0x80) {
                ++s;
                continue;
            }
            int n;
            uint32_t cp;
            if ((c & 0xE0) == 0xC0) {
                n = 1;
                cp = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                n = 2;
                cp = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                n = 3;
                cp = c & 0x07;
            } else {
                return false;
            }
            if (e - s <= n) return false;
            for (int i = 1; i <= n; ++i) {
                if ((s[i] & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (s[i] & 0x3F);
            }
            static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            s += n + 1;
        }
        return true;
    }

    static QString fromRaw(const char* s, qsizetype n, bool ascii) {
        return ascii ? QString::fromLatin1(s, n) : QString::fromUtf8(s, n);
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool readHex4(char16_t& unit) {
        if (end_ - p_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hexValue(p_[i]);
            if (v < 0) return false;
            unit = char16_t(unit * 16 + v);
        }
        p_ += 4;
        return true;
    }

    bool readString(QString& out, bool isKey) {
        ++p_; // opening quote
        const char* start = p_;
        unsigned char high = 0;
        while (p_ < end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20) break;
            high |= c;
            ++p_;
        }
        if (p_ >= end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
        const bool ascii = high < 0x80;
        if (!ascii && !validUtf8(reinterpret_cast<const unsigned char*>(start), reinterpret_cast<const unsigned char*>(p_)))
            return false;
        if (*p_ == '"') {
            const qsizetype n = p_ - start;
            ++p_;
            if (isKey || n <= kSharedStringLimit) {
                const std::string_view view(start, size_t(n));
                auto it = shared_.find(view);
                if (it == shared_.end()) {
                    QString text = fromRaw(start, n, ascii);
                    if (!ascii) text = normalizedText(text);
                    it = shared_.emplace(view, std::move(text)).first;
                }
                out = it->second;
            } else {
                out = fromRaw(start, n, ascii);
                if (!ascii) out = normalizedText(out);
            }
            return true;
        }
        // With escapes: assemble the text piece by piece.
        QString text = fromRaw(start, p_ - start, ascii);
        while (true) {
            if (p_ >= end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                break;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++p_;
                if (p_ >= end_) return false;
                const char e = *p_++;
                switch (e) {
                case '"': text += u'"'; break;
                case '\\': text += u'\\'; break;
                case '/': text += u'/'; break;
                case 'b': text += u'\b'; break;
                case 'f': text += u'\f'; break;
                case 'n': text += u'\n'; break;
                case 'r': text += u'\r'; break;
                case 't': text += u'\t'; break;
                case 'u': {
                    char16_t unit;
                    if (!readHex4(unit)) return false;
                    text += QChar(unit);
                    break;
                }
                default: return false;
                }
                continue;
            }
            const char* runStart = p_;
            unsigned char runHigh = 0;
            while (p_ < end_) {
                const unsigned char d = static_cast<unsigned char>(*p_);
                if (d == '"' || d == '\\' || d < 0x20) break;
                runHigh |= d;
                ++p_;
            }
            const bool runAscii = runHigh < 0x80;
            if (!runAscii && !validUtf8(reinterpret_cast<const unsigned char*>(runStart),
                                        reinterpret_cast<const unsigned char*>(p_)))
                return false;
            text += fromRaw(runStart, p_ - runStart, runAscii);
        }
        out = normalizedText(text);
        return true;
    }

    bool readNumber(JSONValue& out) {
        const char* start = p_;
        if (p_ < end_ && *p_ == '-') ++p_;
        if (p_ >= end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(start, p_, value);
        if (ptr != p_) return false;
        if (ec == std::errc::result_out_of_range) {
            // Too small reads as (nearly) zero; too large for a double is not a number we can hold.
            const std::string copy(start, p_);
            value = strtod_l(copy.c_str(), nullptr, cLocale());
            if (!std::isfinite(value)) return false;
        } else if (ec != std::errc()) {
            return false;
        }
        out.value_ = value;
        return true;
    }

    const char* p_;
    const char* end_;
    std::unordered_map<std::string_view, QString> shared_;
    std::vector<std::vector<JSONObject::Entry>> objectLevels_;
    std::vector<std::vector<JSONValue>> arrayLevels_;
};

} // namespace detail

std::optional<JSONValue> parseJSON(QByteArrayView text) {
    return detail::JSONReader(text).document();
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
        // Members in key order, so the same value always gives the same text.
        out.append('{');
        bool first = true;
        for (const auto& [key, member] : value.asObject()->entries()) {
            if (!first) out.append(',');
            first = false;
            writeString(out, key);
            out.append(':');
            writeValue(out, member);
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
