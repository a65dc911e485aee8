// Transcript lines from the live session's finals and partials, the speaker chips and the window
// of the newest 400 lines.
#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <optional>

#include "panelmodel/HUDTranscriptLine.h"

namespace pemmo {
namespace {

Utterance lineUtterance(const QString& id, const QString& speaker, const QString& text, qint64 startMs,
                        std::optional<QString> source = std::nullopt, bool partial = false) {
    return Utterance(id, speaker, text, startMs, startMs + 500, std::move(source), partial);
}

QStringList lineIds(const QList<HUDTranscriptLine>& lines) {
    QStringList ids;
    for (const HUDTranscriptLine& l : lines) ids << l.id;
    return ids;
}

TEST(TranscriptLines, FinalsReplacePartialsAndBlankLinesGo) {
    EXPECT_TRUE(HUDTranscriptLine::buildLines({}, {}, {}).isEmpty());
    EXPECT_TRUE(HUDTranscriptLine::buildLines({lineUtterance("a", "spk_0", " \n\t", 0)},
                                              {{"mic", lineUtterance("p", "host", "  ", 0, "mic", true)}}, {})
                    .isEmpty());

    // The partial's lane key differs from its result identifier; the final with that identifier
    // wins, and of two finals with one identifier the later one.
    const QList<Utterance> finals{lineUtterance("r1", "spk_0", "first draft", 900),
                                  lineUtterance("r1", "spk_0", "  final text ", 1000)};
    const QHash<QString, Utterance> partials{{"mic", lineUtterance("r1", "spk_0", "partial", 10, "mic", true)},
                                             {"meeting", lineUtterance("r2", "spk_1", "still talking", 3000, std::nullopt, true)}};
    const QList<HUDTranscriptLine> lines = HUDTranscriptLine::buildLines(finals, partials, {});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (HUDTranscriptLine{"r1", "Speaker 1", "  final text ", 1000, false, "spk_0", false}));
    EXPECT_EQ(lines[1].id, "r2");
    EXPECT_TRUE(lines[1].isPartial);
}

TEST(TranscriptLines, OrderedByStartThenIdentifier) {
    const QList<HUDTranscriptLine> lines = HUDTranscriptLine::buildLines(
        {lineUtterance("b0", "x", "b", 500), lineUtterance("c", "x", "c", 100), lineUtterance("a1", "x", "a", 500)}, {}, {});
    EXPECT_EQ(lineIds(lines), (QStringList{"c", "a1", "b0"}));
}

TEST(TranscriptLines, DisplaySpeaker) {
    struct Case {
        QString speaker;
        std::optional<QString> source;
        QHash<QString, QString> names;
        QString expected;
    };
    const QList<Case> cases{
        {"spk_1", std::nullopt, {{"spk_1", "  Ada  "}}, "Ada"},
        // An unnamed voice shows its generic label, never the raw key.
        {"spk_1", std::nullopt, {{"spk_1", "   "}}, "Speaker 2"},
        {"spk_0", QStringLiteral("meeting"), {}, "Speaker 1"},
        {"Speaker 7", std::nullopt, {}, "Speaker 7"},
        {"host", QStringLiteral("mic"), {{"host", "Grace"}}, "Grace"},
        {"host", QStringLiteral("mic"), {}, "You"},
        {"", std::nullopt, {}, "Meeting"},
        {"", QStringLiteral("meeting"), {}, "Meeting"},
        {"Marta", QStringLiteral("meeting"), {{"other", "X"}}, "Marta"},
    };
    for (const Case& c : cases) {
        const auto lines = HUDTranscriptLine::buildLines({lineUtterance("r", c.speaker, "hi", 0, c.source)}, {}, c.names);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].speaker, c.expected) << c.speaker.toStdString();
        EXPECT_EQ(lines[0].speakerKey, c.speaker);
        EXPECT_EQ(lines[0].isMic, c.source == QStringLiteral("mic"));
    }
}

TEST(TranscriptLines, ChipsFollowFirstSpeechAndKeepTheirKeyWhenNamed) {
    const QList<Utterance> finals{lineUtterance("1", "spk_0", "hello", 1000, "mic"),
                                  lineUtterance("2", "spk_1", "hi", 5000),
                                  lineUtterance("3", "spk_1", "again", 6000),
                                  lineUtterance("4", "spk_1", "and again", 7000),
                                  lineUtterance("5", "spk_0", "me", 8000, "mic")};
    const auto lines = HUDTranscriptLine::buildLines(finals, {}, {{"spk_1", "Bo"}});
    const QList<SpeakerChip> chips = speakerChips(lines);
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0], (SpeakerChip{"mic", "You", "spk_0", true}));
    EXPECT_EQ(chips[1], (SpeakerChip{"spk:spk_1", "Bo", "spk_1", false}));
}

TEST(TranscriptLines, WindowKeepsTheNewest400) {
    QList<HUDTranscriptLine> lines;
    for (int i = 0; i < 401; ++i) lines.append(HUDTranscriptLine{QString::number(i), "s", "t", i, false, "s", false});

    const TranscriptLineWindow over = transcriptLineWindow(lines);
    EXPECT_TRUE(over.leftOut);
    ASSERT_EQ(over.lines.size(), 400);
    EXPECT_EQ(over.lines.first().id, "1");
    EXPECT_EQ(over.lines.last().id, "400");

    lines.removeFirst();
    const TranscriptLineWindow exact = transcriptLineWindow(lines);
    EXPECT_FALSE(exact.leftOut);
    EXPECT_EQ(exact.lines.size(), 400);
}

} // namespace
} // namespace pemmo
