#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "foundation/CanonicalText.h"

using namespace pemmo;

namespace {

QString ucs4(std::initializer_list<char32_t> chars) {
    const std::vector<char32_t> list(chars);
    return QString::fromUcs4(list.data(), qsizetype(list.size()));
}

QString qtNFC(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

// Qt's normaliser is slow on long decomposed text but right: it is the reference.
TEST(CanonicalText, AgreesWithQtOnEveryCodePointOfTheFirstTwoPlanes) {
    for (char32_t c = 0; c < 0x20000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString one = QString::fromUcs4(&c, 1);
        ASSERT_EQ(normalizedText(one), qtNFC(one)) << std::hex << unsigned(c);
    }
}

TEST(CanonicalText, AgreesWithQtOnRandomMixturesOfCombiningText) {
    // Letters, precomposed letters, marks of many classes, Hangul jamo and syllables, singletons,
    // exclusions, non-starter decompositions and characters that compose as a second starter.
    const std::vector<char32_t> alphabet = {
        'a', 'e', 'o', 'A', 'u', ' ', 0xE9, 0xC5, 0x1EA5, 0x1E09, 0x0300, 0x0301, 0x0308, 0x0323,
        0x0327, 0x031B, 0x0345, 0x0344, 0x0591, 0x05B0, 0x05BC, 0x05C1, 0x0F71, 0x0F72, 0x0F73, 0x0F80,
        0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0x212B, 0x2126, 0x0958, 0xFB1D, 0x2ADC, 0x0CC6, 0x0CD5,
        0x0CC2, 0x0B47, 0x0B3E, 0x0B57, 0x0915, 0x093C, 0x1D15E, 0x1D165, 0x1D16D, 0x110B9, 0x110BA,
        0x3099, 0x304B, 0x0DD9, 0x0DCF, 0x0DCA, 0x1B05, 0x1B35};
    std::mt19937 random(12);
    for (int round = 0; round < 20000; ++round) {
        std::vector<char32_t> chars(1 + random() % 12);
        for (char32_t& c : chars) c = alphabet[random() % alphabet.size()];
        const QString text = QString::fromUcs4(chars.data(), qsizetype(chars.size()));
        ASSERT_EQ(normalizedText(text), qtNFC(text)) << text.toStdString();
    }
}

TEST(CanonicalText, CanonicalTextComesBackUnchangedAndUncopied) {
    for (const QString& text : {QStringLiteral("plain"), ucs4({'c', 'a', 'f', 0xE9}), ucs4({0xAC00, 0x1F600}), QString()}) {
        const QString out = normalizedText(text);
        EXPECT_EQ(out, text);
        EXPECT_EQ(out.constData(), text.constData()) << text.toStdString();
    }
}

TEST(CanonicalText, LongRunsOfMarksAreOrderedAndComposedAsQtDoes) {
    // A crafted run: one letter carrying thousands of marks of mixed classes out of order.
    QString text = QStringLiteral("x");
    for (int i = 0; i < 3000; ++i) text += QChar(i % 3 == 0 ? 0x0301 : i % 3 == 1 ? 0x0323 : 0x0345);
    text += QStringLiteral("e") + QChar(0x0301);
    EXPECT_EQ(normalizedText(text), qtNFC(text));
}

TEST(CanonicalText, UnpairedSurrogatesBecomeReplacementCharacters) {
    const QString lone = QString(QChar(0xD800)) + u'a' + QChar(0xDC00);
    EXPECT_EQ(normalizedText(lone), ucs4({0xFFFD, 'a', 0xFFFD}));
    EXPECT_EQ(normalizedText(ucs4({0x1F600})), ucs4({0x1F600}));
}
