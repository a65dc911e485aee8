// The meeting's voices: keys, labels, numbers, colours, talk time and share, last lines,
// suggestions, who is speaking, and the order.
#include <gtest/gtest.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <limits>

#include "panelmodel/VoiceModel.h"

namespace pemmo {
namespace {

const QColor kVoiceHostColor(0x84, 0xCC, 0x16);

Utterance voiceUtterance(const QString& speaker, qint64 startMs, qint64 endMs, const QString& text = "x",
                         bool partial = false) {
    static int next = 0;
    return Utterance(QString::number(++next), speaker, text, startMs, endMs, std::nullopt, partial);
}

SpeakerSuggestion voiceSuggestion(const QString& speaker, const QString& name, double confidence) {
    SpeakerSuggestion s;
    s.speaker = speaker;
    s.name = name;
    s.confidence = confidence;
    return s;
}

QList<Voice> buildVoices(const QList<Utterance>& finals, const QHash<QString, Utterance>& partials = {},
                         const QHash<QString, QString>& names = {}, const QList<SpeakerSuggestion>& suggestions = {}) {
    return VoiceModel::build(finals, partials, names, suggestions, "host", kVoiceHostColor);
}

const Voice* voiceFor(const QList<Voice>& voices, const QString& key) {
    for (const Voice& v : voices) {
        if (v.key == key) return &v;
    }
    return nullptr;
}

TEST(VoiceModel, KeyRules) {
    struct Case {
        QString key;
        QString label;
        std::optional<qint64> number;
        bool generic;
        QString initials;
    };
    const QList<Case> cases{
        {" spk_0\t", "Speaker 1", 1, true, "1"},
        {"SPEAKER 7", "Speaker 7", 7, true, "7"},
        {"Speaker 12", "Speaker 12", 12, true, "12"},
        {"host", "Host", -1, true, "H"},
        {"HOST", "Host", -1, true, "H"},
        {"Marta", "Marta", std::nullopt, false, "M"},
        {"  maria   de souza", "maria   de souza", std::nullopt, false, "MD"},
        {"Ada Byron Lovelace", "Ada Byron Lovelace", std::nullopt, false, "AB"},
        {"", "Speaker", std::nullopt, false, "?"},
        // Too large for a signed 64-bit number: a plain name.
        {"Speaker 12345678901234567890", "Speaker 12345678901234567890", std::nullopt, false, "S1"},
        {"spk_9223372036854775807", "spk_9223372036854775807", std::nullopt, false, "S"},
        {"spk_x", "spk_x", std::nullopt, false, "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(VoiceModel::speakerLabel(c.key), c.label);
        EXPECT_EQ(VoiceModel::speakerNumber(c.key), c.number);
        EXPECT_EQ(VoiceModel::isGenericKey(c.key), c.generic);
        EXPECT_EQ(Voice::initials(c.key), c.initials);
    }
}

TEST(VoiceModel, EmptyInputsGiveNoVoices) { EXPECT_TRUE(buildVoices({}).isEmpty()); }

TEST(VoiceModel, KeysLabelsAndNames) {
    const QList<Voice> voices = buildVoices({voiceUtterance(" spk_0 ", 0, 1000), voiceUtterance("Marta", 0, 1000),
                                             voiceUtterance("spk_2", 0, 1000), voiceUtterance("  ", 0, 1000)},
                                            {}, {{"spk_2", "   "}, {"Zoe", "  Zoe Q "}});
    ASSERT_EQ(voices.size(), 4);
    const Voice* spk0 = voiceFor(voices, "spk_0");
    ASSERT_TRUE(spk0);
    EXPECT_EQ(spk0->label, "Speaker 1");
    EXPECT_FALSE(spk0->isNamed);
    EXPECT_TRUE(voiceFor(voices, "Marta")->isNamed);
    EXPECT_FALSE(voiceFor(voices, "Marta")->name.has_value());
    // A blank name leaves the voice with its generic label.
    EXPECT_EQ(voiceFor(voices, "spk_2")->label, "Speaker 3");
    EXPECT_FALSE(voiceFor(voices, "spk_2")->isNamed);
    // Only named: a voice with no talk.
    const Voice* zoe = voiceFor(voices, "Zoe");
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->name, QStringLiteral("Zoe Q"));
    EXPECT_EQ(zoe->label, "Zoe Q");
    EXPECT_EQ(zoe->lineCount, 0);
    EXPECT_EQ(zoe->talkSeconds, 0);
    EXPECT_EQ(zoe->talkPercent, 0);
}

TEST(VoiceModel, TalkTimeShareAndLastLines) {
    const QList<Voice> thirds = buildVoices(
        {voiceUtterance("a", 0, 1000), voiceUtterance("b", 1000, 2000), voiceUtterance("c", 2000, 3000)});
    for (const Voice& v : thirds) EXPECT_DOUBLE_EQ(v.talkPercent, 33.3);

    EXPECT_EQ(buildVoices({voiceUtterance("a", 0, 1500)}).first().talkSeconds, 2);
    EXPECT_EQ(buildVoices({voiceUtterance("a", 0, 1499)}).first().talkSeconds, 1);

    // No talk time at all: every share is 0, and an empty span still counts as a line.
    const QList<Voice> silent = buildVoices({voiceUtterance("a", 500, 500), voiceUtterance("b", 900, 100)});
    for (const Voice& v : silent) {
        EXPECT_EQ(v.talkPercent, 0);
        EXPECT_EQ(v.lineCount, 1);
    }

    const QList<Voice> lines = buildVoices({voiceUtterance("a", 0, 1, "a"), voiceUtterance("a", 0, 1, " \n"),
                                            voiceUtterance("a", 0, 1, " b\n"), voiceUtterance("a", 0, 1, "c")});
    EXPECT_EQ(lines.first().lastLines, (QStringList{"b", "c"}));
    EXPECT_EQ(lines.first().lineCount, 4);
}

TEST(VoiceModel, ColoursSkipTheHostAndRepeatAfterEight) {
    QList<Utterance> finals{voiceUtterance("HOST", 0, 1)};
    for (int i = 0; i < 9; ++i) finals.append(voiceUtterance(QStringLiteral("spk_%1").arg(i), 0, 1));
    const QList<Voice> voices = buildVoices(finals);
    EXPECT_EQ(voiceFor(voices, "HOST")->color, kVoiceHostColor);
    EXPECT_TRUE(voiceFor(voices, "HOST")->isHost);
    EXPECT_EQ(voiceFor(voices, "spk_0")->color, QColor(0x0E, 0xA5, 0xE9));
    EXPECT_EQ(voiceFor(voices, "spk_7")->color, QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(voiceFor(voices, "spk_8")->color, QColor(0x0E, 0xA5, 0xE9));
}

TEST(VoiceModel, BestSuggestionPerSpeaker) {
    const QList<Voice> higher =
        buildVoices({}, {}, {}, {voiceSuggestion("spk_1", "Ann", 0.6), voiceSuggestion("spk_1", "Bea", 0.9)});
    ASSERT_EQ(higher.size(), 1);
    EXPECT_EQ(higher.first().suggestion->name, "Bea");

    const QList<Voice> tie =
        buildVoices({}, {}, {}, {voiceSuggestion("spk_1", "Ann", 0.9), voiceSuggestion("spk_1", "Bea", 0.9)});
    EXPECT_EQ(tie.first().suggestion->name, "Ann");

    // No name: no suggestion, but still a voice.
    const QList<Voice> unnamed = buildVoices({}, {}, {}, {voiceSuggestion("spk_1", "", 0.9)});
    ASSERT_EQ(unnamed.size(), 1);
    EXPECT_EQ(unnamed.first().key, "spk_1");
    EXPECT_FALSE(unnamed.first().suggestion.has_value());

    // A suggestion for a key with blanks around it reaches the trimmed voice.
    const QList<Voice> padded = buildVoices({voiceUtterance("spk_1", 0, 1)}, {}, {}, {voiceSuggestion(" spk_1", "Cy", 0.5)});
    ASSERT_EQ(padded.size(), 1);
    ASSERT_TRUE(padded.first().suggestion.has_value());
    EXPECT_EQ(padded.first().suggestion->name, "Cy");
}

TEST(VoiceModel, SpeakingNowFromPartialsOnly) {
    const QList<Voice> voices = buildVoices({}, {{"meeting", voiceUtterance("spk_3", 0, 5000, "talking", true)}});
    ASSERT_EQ(voices.size(), 1);
    EXPECT_TRUE(voices.first().speakingNow);
    EXPECT_EQ(voices.first().lineCount, 0);
    EXPECT_EQ(voices.first().talkSeconds, 0);
}

TEST(VoiceModel, NumberedKeysFirstThenAlphabetical) {
    const QList<Voice> voices = buildVoices({voiceUtterance("Zed", 0, 1), voiceUtterance("spk_0", 0, 1),
                                             voiceUtterance("alice", 0, 1), voiceUtterance("host", 0, 1),
                                             voiceUtterance("Speaker 3", 0, 1)});
    QStringList keys;
    for (const Voice& v : voices) keys << v.key;
    EXPECT_EQ(keys, (QStringList{"host", "spk_0", "Speaker 3", "alice", "Zed"}));
}

// The voices from a tally kept line by line, while the oldest lines make way, names are given and
// suggestions come, are the voices of the kept lines counted again, colours and order included.
TEST(VoiceModel, KeptTallyGivesTheVoicesOfARebuild) {
    const QStringList speakers{"spk_2", " Marta", "host", "", "spk_0", "Ola\n", "spk_2", "Marta"};
    QList<Utterance> window;
    SpeakerTally kept;
    QHash<QString, QString> names;
    QList<SpeakerSuggestion> suggestions;
    const qint64 huge = std::numeric_limits<qint64>::max() / 3;
    for (int i = 0; i < 400; ++i) {
        const bool long_ = i % 97 == 5; // spans that saturate the total
        Utterance line = voiceUtterance(speakers[(i * 3 + i / 50) % speakers.size()], long_ ? -huge : i * 10,
                                        long_ ? huge : i * 10 + (i % 4) * 7, i % 6 == 0 ? " " : QString::number(i));
        window.append(line);
        kept.append(line);
        const qsizetype keep = i < 200 ? 50 : 9; // a short window makes first appearances move often
        if (window.size() > keep) {
            const qsizetype excess = window.size() - keep;
            window.remove(0, excess);
            kept.dropFront(excess);
        }
        if (i == 120) names.insert("spk_0", " Ada ");
        if (i == 150) suggestions.append(voiceSuggestion("Marta", "Marta Ruiz", 0.7));
        if (i == 260) suggestions.append(voiceSuggestion("spk_9", "Newcomer", 0.5));
        ASSERT_EQ(kept, SpeakerTally(window)) << i;
        ASSERT_EQ(buildVoices(window, {}, names, suggestions),
                  VoiceModel::build(kept, {}, names, suggestions, "host", kVoiceHostColor))
            << i;
    }
}

} // namespace
} // namespace pemmo
