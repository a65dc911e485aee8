#pragma once
// The application's dynamic JSON value: wherever a body, a socket frame or a page message has a
// shape that varies, it is held as a JSONValue and read through the accessors here.
//
// Every JSON number is a double (integers beyond 2^53 lose precision); a boolean is never a
// number. Texts (string payloads and object keys) are NFC-normalised when they enter, so == on
// them is canonical equality; an unpaired surrogate in a text built in code becomes U+FFFD, and
// the reader refuses one written as an escape. Values are immutable once built and share their arrays and objects
// between copies, so copying is cheap and copies stay independent.
#include <QStringList>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class QJsonArray;
class QJsonObject;
class QJsonDocument;

namespace pemmo {

class JSONObject;
namespace detail {
class JSONReader;
}

class JSONValue {
public:
    enum class Kind { String, Number, Bool, Array, Object, Null };
    using Array = std::vector<JSONValue>;
    using Object = JSONObject;

    // null
    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    // string (NFC-normalised)
    JSONValue(const QString& text);
    JSONValue(const char16_t* text) : JSONValue(QString::fromUtf16(text)) {}
    JSONValue(const char* utf8) : JSONValue(QString::fromUtf8(utf8)) {}
    // number: every arithmetic type but bool becomes a double
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    JSONValue(T number) : value_(static_cast<double>(number)) {}
    // bool (only a real bool: a pointer does not silently become one)
    template <typename T>
        requires std::is_same_v<T, bool>
    JSONValue(T flag) : value_(flag) {}
    // array and object (object keys NFC-normalised)
    JSONValue(Array elements);
    JSONValue(Object members);

    // Builders for literals: JSONValue::object({{"a", 1}, {"b", "x"}}), JSONValue::array({1, 2}).
    static JSONValue object(std::initializer_list<std::pair<QString, JSONValue>> members);
    static JSONValue array(std::initializer_list<JSONValue> elements);

    // Conversions from platform values, never failing (what cannot be represented is null):
    // a JSON string → string, a JSON boolean → bool (never a number), any other number → number,
    // arrays and objects element by element, JSON null and undefined → null.
    static JSONValue fromAny(const QJsonValue& value);
    static JSONValue fromAny(const QJsonObject& value);
    static JSONValue fromAny(const QJsonArray& value);
    static JSONValue fromAny(const QJsonDocument& value);
    // A QVariant: invalid → null; a JSONValue → itself; QString → string; bool → bool; machine
    // integers and floating point → number; QVariantList/QStringList → array; QVariantMap and
    // QVariantHash → object; the QJson types as above; anything else → null.
    static JSONValue fromAny(const QVariant& value);

    // The platform value to write: integral numbers with |x| < 1e15 become integers (3.0 → 3,
    // -0.0 → 0), every other number stays floating (2.5, NaN, infinities). QJsonValue itself keeps
    // any integral double as an integer, so writeJSON (not QJsonDocument) is the writer that
    // keeps 1e15 and above in floating notation.
    QJsonValue anyValue() const;

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isString() const { return kind() == Kind::String; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isNull() const { return kind() == Kind::Null; }

    // The payload of one case, or nullptr / absent when the value is another case.
    const QString* asString() const { return std::get_if<QString>(&value_); }
    std::optional<double> asNumber() const;
    std::optional<bool> asBool() const;
    const Array* asArray() const;
    const Object* asObject() const;

    // Conveniences: the text of a string value, or absent.
    std::optional<QString> stringValue() const;
    // The elements of an array value, or an empty array for every other case.
    const Array& arrayValue() const;
    // The members of an object value, or an empty object for every other case.
    const Object& objectValue() const;

    // Member lookup: the member's value when this is an object holding `key`; null otherwise
    // (a member present with JSON null reads the same as a missing one).
    const JSONValue& operator[](const QString& key) const;
    const JSONValue& operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
    bool contains(const QString& key) const;
    // Element lookup: the element at `index` of an array value; null otherwise or out of range.
    const JSONValue& operator[](qsizetype index) const;
    const JSONValue& operator[](int index) const { return (*this)[qsizetype(index)]; }

    // A 64-bit integer read from a number or a number text (C-locale syntax, whole text), truncated
    // toward zero; absent for other cases, non-numbers, NaN, infinities and out-of-range values.
    std::optional<qint64> intValue() const;
    // bool → itself; number → x != 0 (NaN is true); text → true for "true", "1", "yes" in any case
    // and false for every other text; array, object and null → absent.
    std::optional<bool> boolValue() const;

    // Same case and equal payload: numbers as doubles (0 == -0, NaN equals nothing), texts exactly
    // (they are normalised), arrays in order, objects by key set and values.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    friend class detail::JSONReader;
    // Index order matches Kind.
    using Storage = std::variant<QString, double, bool, std::shared_ptr<const Array>,
                                 std::shared_ptr<const Object>, std::monostate>;
    Storage value_{std::monostate{}};
};

// Reads JSON text (RFC 8259, UTF-8) into a value. A bare scalar ("\"x\"", "12", "true", "null")
// is a whole document; absent when the text is not exactly one JSON value, is not well-formed
// UTF-8 (an unpaired surrogate escape included), nests deeper than 512 levels or holds a number
// too large for a double. Linear in the length of the text.
std::optional<JSONValue> parseJSON(QByteArrayView text);
// Writes a value as compact JSON text (UTF-8, object keys sorted): integral numbers with
// |x| < 1e15 as integers, other numbers in shortest floating notation ("2.5", "1e+15"); NaN and
// infinities, which JSON cannot carry, as null.
QByteArray writeJSON(const JSONValue& value);

// The members of a JSON object: unique keys (NFC-normalised when the object becomes a JSONValue),
// held as one flat array sorted by key. Small objects, the common case in bodies, cost one
// allocation and look keys up by binary search. The interface follows QHash where it overlaps:
// iterators have key() and value(), and *it is the value.
class JSONObject {
public:
    using Entry = std::pair<QString, JSONValue>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = JSONValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const JSONValue*;
        using reference = const JSONValue&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Entry>::const_iterator it) : it_(it) {}
        const QString& key() const { return it_->first; }
        const JSONValue& value() const { return it_->second; }
        const JSONValue& operator*() const { return it_->second; }
        const JSONValue* operator->() const { return &it_->second; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++it_;
            return copy;
        }
        difference_type operator-(const const_iterator& o) const { return it_ - o.it_; }
        bool operator==(const const_iterator&) const = default;

    private:
        std::vector<Entry>::const_iterator it_;
    };
    using iterator = const_iterator;

    JSONObject() = default;
    JSONObject(std::initializer_list<Entry> members);

    qsizetype size() const { return qsizetype(entries_.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return entries_.empty(); }
    bool empty() const { return entries_.empty(); }
    void reserve(qsizetype n) { entries_.reserve(size_t(n)); }
    void clear() { entries_.clear(); }

    bool contains(const QString& key) const { return constFind(key) != constEnd(); }
    // The member's value, or `fallback` (null) when missing.
    JSONValue value(const QString& key, const JSONValue& fallback = JSONValue()) const;
    const_iterator constFind(const QString& key) const;
    const_iterator find(const QString& key) const { return constFind(key); }
    QStringList keys() const;

    // Adds the member, replacing the value of an existing key.
    void insert(const QString& key, const JSONValue& value);
    // Removes the member; the number removed (0 or 1).
    qsizetype remove(const QString& key);

    const_iterator begin() const { return const_iterator(entries_.cbegin()); }
    const_iterator end() const { return const_iterator(entries_.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    // The (key, value) entries in key order.
    const std::vector<Entry>& entries() const { return entries_; }

    // Same keys, and equal values under each (JSONValue equality: NaN equals nothing).
    friend bool operator==(const JSONObject& a, const JSONObject& b);

private:
    friend class JSONValue;
    friend class detail::JSONReader;
    std::vector<Entry>::iterator lowerBound(const QString& key);
    std::vector<Entry>::const_iterator lowerBound(const QString& key) const;
    // Restores key order and uniqueness (the last value of a key wins) after bulk appends.
    void sortAndDeduplicate();
    std::vector<Entry> entries_;
};

} // namespace pemmo
