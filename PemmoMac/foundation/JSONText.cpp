#include "foundation/JSONValue.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/CanonicalText.h"

// JSON text in and out: a strict reader straight into JSONValue, and the compact writer.
namespace pemmo {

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
                    // A surrogate escape must be one half of a pair: a lone half is no character
                    // (it cannot be written back, and two keys could become one).
                    char16_t unit;
                    if (!readHex4(unit)) return false;
                    if (QChar::isLowSurrogate(unit)) return false;
                    if (QChar::isHighSurrogate(unit)) {
                        char16_t low;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!readHex4(low) || !QChar::isLowSurrogate(low)) return false;
                        text += QChar(unit);
                        text += QChar(low);
                        break;
                    }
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
            static const locale_t cNumbers = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
            const std::string copy(start, p_);
            value = strtod_l(copy.c_str(), nullptr, cNumbers);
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

void jsonWriteString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8(); // well-formed: texts of a JSONValue hold no lone surrogate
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

void jsonWriteValue(QByteArray& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::String: jsonWriteString(out, *value.asString()); return;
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
            jsonWriteValue(out, element);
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
            jsonWriteString(out, key);
            out.append(':');
            jsonWriteValue(out, member);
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
    jsonWriteValue(out, value);
    return out;
}

} // namespace pemmo
