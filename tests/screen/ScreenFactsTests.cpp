// Facts seen on screen from the lines the service read.
#include <gtest/gtest.h>

#include "capture/ScreenFacts.h"

namespace pemmo {
namespace {

ScreenFrame factsFrame(QString id, QStringList lines, QString title = QStringLiteral("Zoom"),
                  QString status = QStringLiteral("ready")) {
    ScreenFrame f;
    f.frameId = std::move(id);
    f.title = std::move(title);
    f.notable = std::move(lines);
    f.atLabel = QStringLiteral("at ") + f.frameId;
    f.digestStatus = std::move(status);
    return f;
}

QStringList factsTexts(const std::vector<ScreenFact>& facts) {
    QStringList out;
    for (const auto& fact : facts) out << fact.text;
    return out;
}

TEST(ScreenFacts, Normalize) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Q3 Revenue: Twelve %"), QStringLiteral("q3 revenue 12 %")},
        {QStringLiteral("  Two   offices!! "), QStringLiteral("2 offices")},
        {QStringLiteral("Growth $1.5M (€2M)"), QStringLiteral("growth $1.5m €2m")},
        // Letters of any script are word characters; an accent does not split a word.
        {QStringLiteral("Müller Straße"), QStringLiteral("müller straße")},
        {QStringLiteral("売上 成長"), QStringLiteral("売上 成長")},
        {QStringLiteral("Выручка: +12%"), QStringLiteral("выручка 12%")},
        {QStringLiteral("—!?"), QString()},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(ScreenFacts::normalize(text), key) << text.toStdString();
    EXPECT_TRUE(ScreenFacts::sameWords(QStringLiteral("budget approved q3"), QStringLiteral("q3 budget approved budget")));
    EXPECT_FALSE(ScreenFacts::sameWords(QStringLiteral("budget approved"), QStringLiteral("budget rejected")));
}

TEST(ScreenFacts, EmptyInputsAndFailedFrames) {
    EXPECT_TRUE(ScreenFacts::extract({}, 6).empty());
    EXPECT_TRUE(ScreenFacts::extract({factsFrame(QStringLiteral("f1"), {}), factsFrame(QStringLiteral("f2"), {QStringLiteral("  ")})}, 6).empty());
    EXPECT_TRUE(ScreenFacts::extract({factsFrame(QStringLiteral("f1"), {QStringLiteral("Pipeline 4M")}, QStringLiteral("Zoom"),
                                            QStringLiteral("failed"))},
                                     6)
                    .empty());
}

TEST(ScreenFacts, DropsMeetingNoise) {
    const QStringList noise = {
        QStringLiteral("Meeting title: Quarterly review"), QStringLiteral("Subject - Budget"),
        QStringLiteral("12 participants"),                 QStringLiteral("Gallery view"),
        QStringLiteral("5 people in the call"),            QStringLiteral("Speaker view layout"),
    };
    const auto facts = ScreenFacts::extract({factsFrame(QStringLiteral("f1"), noise + QStringList{QStringLiteral("Churn down 3%")})}, 6);
    EXPECT_EQ(factsTexts(facts), QStringList{QStringLiteral("Churn down 3%")});
}

TEST(ScreenFacts, DropsTheWindowTitleOnlyWhenLongEnough) {
    const QString title = QStringLiteral("Acme renewal plan");
    const auto facts = ScreenFacts::extract(
        {factsFrame(QStringLiteral("f1"), {QStringLiteral("ACME renewal plan!"), QStringLiteral("Now presenting: Acme renewal plan"),
                                      QStringLiteral("Seats 120")},
               title)},
        6);
    EXPECT_EQ(factsTexts(facts), QStringList{QStringLiteral("Seats 120")});

    // "Zoom" normalizes to 4 characters: nothing is compared with it.
    const auto kept = ScreenFacts::extract({factsFrame(QStringLiteral("f1"), {QStringLiteral("Zoom")}, QStringLiteral("Zoom"))}, 6);
    EXPECT_EQ(factsTexts(kept), QStringList{QStringLiteral("Zoom")});
}

TEST(ScreenFacts, NewestFirstAndFullerWordingWins) {
    const std::vector<ScreenFrame> frames = {
        factsFrame(QStringLiteral("old"), {QStringLiteral("Revenue up 12% year over year"), QStringLiteral("Hiring 4 engineers"),
                                      QStringLiteral("q3 budget approved now")}),
        factsFrame(QStringLiteral("new"), {QStringLiteral("Revenue up 12%"), QStringLiteral("budget approved q3"),
                                      QStringLiteral("Two offices"), QStringLiteral("2 Offices!")}),
    };
    const auto facts = ScreenFacts::extract(frames, 6);
    ASSERT_EQ(facts.size(), 5u);
    // The longer text of the older frame, with the identifier and time of the newer one.
    EXPECT_EQ(facts[0].text, QStringLiteral("Revenue up 12% year over year"));
    EXPECT_EQ(facts[0].frameId, QStringLiteral("new"));
    EXPECT_EQ(facts[0].atLabel, QStringLiteral("at new"));
    EXPECT_EQ(facts[1].text, QStringLiteral("budget approved q3")); // same words; "q3 budget approved now" differs
    EXPECT_EQ(facts[2].text, QStringLiteral("Two offices"));
    EXPECT_EQ(facts[3].text, QStringLiteral("Hiring 4 engineers"));
    EXPECT_EQ(facts[3].id(), QStringLiteral("old|Hiring 4 engineers"));
    EXPECT_EQ(facts[4].text, QStringLiteral("q3 budget approved now"));
}

TEST(ScreenFacts, PrefixCountsOnlyAtAWordBoundary) {
    const auto facts =
        ScreenFacts::extract({factsFrame(QStringLiteral("f1"), {QStringLiteral("Revenue up 12 %"), QStringLiteral("Revenue up 1")})}, 6);
    EXPECT_EQ(factsTexts(facts), (QStringList{QStringLiteral("Revenue up 12 %"), QStringLiteral("Revenue up 1")}));
}

TEST(ScreenFacts, SameWordsKeepsTheFirstUnlessLonger) {
    const auto facts = ScreenFacts::extract(
        {factsFrame(QStringLiteral("f1"), {QStringLiteral("budget approved q3"), QStringLiteral("q3 budget approved")})}, 6);
    EXPECT_EQ(factsTexts(facts), QStringList{QStringLiteral("budget approved q3")});
}

TEST(ScreenFacts, Limit) {
    QStringList lines;
    for (int i = 0; i < 10; ++i) lines << QStringLiteral("Region %1 grew").arg(QChar(u'A' + i));
    const auto facts = ScreenFacts::extract({factsFrame(QStringLiteral("f1"), lines)}, 6);
    EXPECT_EQ(factsTexts(facts), lines.mid(0, 6));
}

} // namespace
} // namespace pemmo
