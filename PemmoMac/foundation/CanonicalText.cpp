#include "foundation/CanonicalText.h"

#include <QTextBoundaryFinder>

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemmo {
namespace {

// Hangul syllables compose and decompose by arithmetic rather than by table.
constexpr char32_t kCanonHangulS = 0xAC00;
constexpr char32_t kCanonHangulL = 0x1100;
constexpr char32_t kCanonHangulV = 0x1161;
constexpr char32_t kCanonHangulT = 0x11A7;
constexpr char32_t kCanonHangulLCount = 19;
constexpr char32_t kCanonHangulVCount = 21;
constexpr char32_t kCanonHangulTCount = 28;
constexpr char32_t kCanonHangulNCount = kCanonHangulVCount * kCanonHangulTCount;
constexpr char32_t kCanonHangulSCount = kCanonHangulLCount * kCanonHangulNCount;
constexpr char32_t kCanonLastCodePoint = 0x10FFFF;

bool canonIsHangulSyllable(char32_t c) {
    return c >= kCanonHangulS && c < kCanonHangulS + kCanonHangulSCount;
}

std::uint64_t canonPairKey(char32_t first, char32_t second) {
    return (std::uint64_t(first) << 21) | second;
}

// The Unicode data NFC needs, derived once from Qt's character tables. Which pairs compose is
// taken from Qt's normaliser itself on each two-character decomposition, so composition
// exclusions need no list of their own.
struct CanonTables {
    // Code points that make a text fail the quick check: a combining class other than 0, a
    // character that never stands in NFC (singletons, exclusions), or one that composes with
    // what precedes it.
    std::vector<std::uint64_t> needsWork;
    // Code points with a canonical decomposition (Hangul syllables aside).
    std::vector<std::uint64_t> decomposable;
    // The full canonical decomposition of every decomposable code point but Hangul syllables.
    std::unordered_map<char32_t, std::u32string> decompositions;
    // (first, second) → primary composite.
    std::unordered_map<std::uint64_t, char32_t> compositions;

    static void set(std::vector<std::uint64_t>& bits, char32_t c) { bits[c >> 6] |= std::uint64_t(1) << (c & 63); }
    static bool test(const std::vector<std::uint64_t>& bits, char32_t c) { return (bits[c >> 6] >> (c & 63)) & 1; }
    void mark(char32_t c) { set(needsWork, c); }
    bool marked(char32_t c) const { return test(needsWork, c); }
    bool hasDecomposition(char32_t c) const { return test(decomposable, c); }

    void appendDecomposition(char32_t c, std::u32string& out) const {
        if (QChar::decompositionTag(c) != QChar::Canonical) {
            out.push_back(c);
            return;
        }
        const QString mapping = QChar::decomposition(c);
        for (char32_t part : mapping.toUcs4()) appendDecomposition(part, out);
    }

    CanonTables() : needsWork((kCanonLastCodePoint + 64) / 64, 0), decomposable(needsWork) {
        for (char32_t c = 0; c <= kCanonLastCodePoint; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (QChar::combiningClass(c) != 0) mark(c);
            if (canonIsHangulSyllable(c) || QChar::decompositionTag(c) != QChar::Canonical) continue;
            const QList<uint> mapping = QChar::decomposition(c).toUcs4();
            std::u32string full;
            appendDecomposition(c, full);
            decompositions.emplace(c, std::move(full));
            set(decomposable, c);
            if (mapping.size() == 2) {
                const char32_t pair[2] = {mapping[0], mapping[1]};
                const QString composed = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C);
                const QList<uint> result = composed.toUcs4();
                if (result.size() == 1 && result[0] == c) {
                    compositions.emplace(canonPairKey(pair[0], pair[1]), c);
                    mark(pair[1]);
                    continue;
                }
            }
            mark(c); // never stands in canonical text
        }
        // Conjoining vowels and trailing consonants compose with what precedes them.
        for (char32_t c = kCanonHangulV; c < kCanonHangulV + kCanonHangulVCount; ++c) mark(c);
        for (char32_t c = kCanonHangulT + 1; c < kCanonHangulT + kCanonHangulTCount; ++c) mark(c);
    }

    std::optional<char32_t> compose(char32_t first, char32_t second) const {
        if (first >= kCanonHangulL && first < kCanonHangulL + kCanonHangulLCount && second >= kCanonHangulV &&
            second < kCanonHangulV + kCanonHangulVCount)
            return kCanonHangulS + ((first - kCanonHangulL) * kCanonHangulVCount + (second - kCanonHangulV)) *
                                       kCanonHangulTCount;
        if (canonIsHangulSyllable(first) && (first - kCanonHangulS) % kCanonHangulTCount == 0 &&
            second > kCanonHangulT && second < kCanonHangulT + kCanonHangulTCount)
            return first + (second - kCanonHangulT);
        const auto it = compositions.find(canonPairKey(first, second));
        if (it == compositions.end()) return std::nullopt;
        return it->second;
    }
};

const CanonTables& canonTables() {
    static const CanonTables tables;
    return tables;
}

// Whether the text may not be canonical yet. False only for text that certainly is.
bool canonNeedsWork(const QString& text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    const CanonTables* tables = nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        // Below U+0300 nothing combines, decomposes or composes with what precedes it.
        if (u < 0x300) continue;
        char32_t c = u;
        if (QChar::isSurrogate(u)) {
            if (!QChar::isHighSurrogate(u) || i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) return true;
            c = QChar::surrogateToUcs4(u, s[i + 1]);
            ++i;
        }
        if (!tables) tables = &canonTables();
        if (tables->marked(c)) return true;
    }
    return false;
}

} // namespace

QString normalizedText(const QString& text) {
    if (!canonNeedsWork(text)) return text;
    const CanonTables& tables = canonTables();

    // Full canonical decomposition, straight from the UTF-16 text.
    std::u32string chars;
    chars.reserve(size_t(text.size()) + 8);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype unitCount = text.size();
    for (qsizetype i = 0; i < unitCount; ++i) {
        char32_t c = units[i];
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < unitCount && QChar::isLowSurrogate(units[i + 1])) {
                c = QChar::surrogateToUcs4(units[i], units[i + 1]);
                ++i;
            } else {
                c = 0xFFFD; // an unpaired surrogate is no character
            }
        }
        if (canonIsHangulSyllable(c)) {
            const char32_t index = c - kCanonHangulS;
            chars.push_back(kCanonHangulL + index / kCanonHangulNCount);
            chars.push_back(kCanonHangulV + (index % kCanonHangulNCount) / kCanonHangulTCount);
            if (index % kCanonHangulTCount) chars.push_back(kCanonHangulT + index % kCanonHangulTCount);
            continue;
        }
        if (c >= 0xC0 && tables.hasDecomposition(c)) {
            if (const auto it = tables.decompositions.find(c); it != tables.decompositions.end()) {
                chars += it->second;
                continue;
            }
        }
        chars.push_back(c);
    }

    // Canonical order: every run of combining marks sorted by class, stably. Short runs (the
    // usual accent or two) by insertion; long ones (a crafted run of thousands) by counting over
    // the 256 classes, so that any run costs time linear in its length.
    std::vector<unsigned char> classes(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) classes[i] = QChar::combiningClass(chars[i]);
    std::u32string sorted;
    for (size_t i = 0; i < chars.size();) {
        if (classes[i] == 0) {
            ++i;
            continue;
        }
        size_t end = i;
        bool ordered = true;
        while (end < chars.size() && classes[end] != 0) {
            if (end > i && classes[end] < classes[end - 1]) ordered = false;
            ++end;
        }
        if (!ordered && end - i <= 16) {
            for (size_t k = i + 1; k < end; ++k) {
                const char32_t c = chars[k];
                const unsigned char cls = classes[k];
                size_t j = k;
                for (; j > i && classes[j - 1] > cls; --j) {
                    chars[j] = chars[j - 1];
                    classes[j] = classes[j - 1];
                }
                chars[j] = c;
                classes[j] = cls;
            }
        } else if (!ordered) {
            size_t counts[256] = {};
            for (size_t k = i; k < end; ++k) ++counts[classes[k]];
            size_t starts[256];
            size_t at = 0;
            for (int cls = 0; cls < 256; ++cls) {
                starts[cls] = at;
                at += counts[cls];
            }
            sorted.resize(end - i);
            for (size_t k = i; k < end; ++k) sorted[starts[classes[k]]++] = chars[k];
            std::copy(sorted.begin(), sorted.end(), chars.begin() + std::ptrdiff_t(i));
            size_t k = i;
            for (int cls = 0; cls < 256; ++cls) {
                std::fill_n(classes.begin() + std::ptrdiff_t(k), counts[cls], static_cast<unsigned char>(cls));
                k += counts[cls];
            }
        }
        i = end;
    }

    // Canonical composition, in place: each character composes with the last starter unless a
    // character between them blocks it (a starter, or a mark of the same or a higher class).
    if (!chars.empty()) {
        size_t starterAt = 0;
        size_t written = 1;
        int lastClass = classes[0] == 0 ? 0 : 256; // text that opens with a mark has no starter
        for (size_t i = 1; i < chars.size(); ++i) {
            const char32_t c = chars[i];
            const int cls = classes[i];
            if (lastClass < cls || lastClass == 0) {
                if (const auto composite = tables.compose(chars[starterAt], c)) {
                    chars[starterAt] = *composite;
                    continue;
                }
            }
            if (cls == 0) starterAt = written;
            lastClass = cls;
            chars[written++] = c;
        }
        chars.resize(written);
    }

    QString out = QString::fromUcs4(chars.data(), qsizetype(chars.size()));
    if (out == text) return text;
    return out;
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

} // namespace pemmo
