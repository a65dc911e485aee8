// The transcript tab's and the People tab's decisions as tables: the copied text, when a line
// folds under the one before, the speaker filter, following the newest line, the new-line count
// and its label, and the People tab's texts.
#include <gtest/gtest.h>

#include <QList>

#include "panel/PeopleRules.h"
#include "panel/TranscriptRules.h"

namespace pemmo {
namespace {

using namespace transcript;

HUDTranscriptLine rulesLine(const QString& id, qint64 startMs, const QString& key = "spk_0", bool mic = false,
                            bool partial = false) {
    return HUDTranscriptLine{id, key == "spk_0" ? QStringLiteral("Dana") : key, "text " + id, startMs, partial, key, mic};
}

TEST(TranscriptRules, CopyTextFormatsTimesAndSkipsPartials) {
    struct Case {
        qint64 startMs;
        const char* time;
    };
    for (const Case& c : {Case{65'000, "1:05"}, Case{3'599'999, "59:59"}, Case{3'600'000, "1:00:00"},
                          Case{3'725'000, "1:02:05"}, Case{-500, "0:00"}, Case{-5'000, "0:00"}, Case{360'000'000, "100:00:00"}}) {
        const auto text = copyText({rulesLine("a", c.startMs)});
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, QStringLiteral("[%1] Dana: text a").arg(QString::fromLatin1(c.time))) << c.startMs;
    }
    // Lines in the given order, one line feed between them, none after; partials left out.
    const QList<HUDTranscriptLine> lines{rulesLine("a", 1000), rulesLine("p", 2000, "spk_0", false, true),
                                         rulesLine("b", 3000, "spk_1")};
    EXPECT_EQ(copyText(lines), QStringLiteral("[0:01] Dana: text a\n[0:03] spk_1: text b"));
    // Only unfinished lines: nothing to copy, so the clipboard must be left alone.
    EXPECT_FALSE(copyText({rulesLine("p", 2000, "spk_0", false, true)}));
    EXPECT_FALSE(copyText({}));
}

TEST(TranscriptRules, ContinuationNeedsTheSameVoiceAndLaneWithin45Seconds) {
    const HUDTranscriptLine first = rulesLine("a", 10'000);
    EXPECT_TRUE(continuesPrevious(first, rulesLine("b", 54'999)));
    EXPECT_FALSE(continuesPrevious(first, rulesLine("b", 55'000)));
    EXPECT_TRUE(continuesPrevious(first, rulesLine("b", 5'000))); // earlier counts as less
    EXPECT_FALSE(continuesPrevious(first, rulesLine("b", 11'000, "spk_1")));
    // The same label from the microphone and from the meeting lane is two voices.
    EXPECT_FALSE(continuesPrevious(rulesLine("a", 0, "host", true), rulesLine("b", 1000, "host", false)));
    EXPECT_EQ(rowSpacing(0, false), 8);
    EXPECT_EQ(rowSpacing(3, false), 12);
    EXPECT_EQ(rowSpacing(3, true), 4);
}

TEST(TranscriptRules, FilterKeepsTheSelectedVoicesInOrder) {
    const QList<HUDTranscriptLine> lines{rulesLine("1", 0, "me", true), rulesLine("2", 1, "spk_1"),
                                         rulesLine("3", 2, "spk_2"), rulesLine("4", 3, "other", true)};
    EXPECT_EQ(filtered(lines, {}), lines);
    const auto both = filtered(lines, {"mic", "spk:spk_2"});
    ASSERT_EQ(both.size(), 3);
    EXPECT_EQ(both[0].id, "1");
    EXPECT_EQ(both[1].id, "3");
    EXPECT_EQ(both[2].id, "4"); // every microphone line shares one chip
    EXPECT_TRUE(filtered(lines, {"spk:nobody"}).isEmpty());
}

TEST(TranscriptRules, FollowDecision) {
    struct Case {
        const char* what;
        TranscriptFollow before;
        TranscriptScrollMetrics metrics;
        double viewport;
        bool following;
        bool scroll;
    };
    const TranscriptFollow following{true, 0, 1000, 300, 0};
    const TranscriptFollow away{false, 7, 1000, 300, 200};
    const Case cases[] = {
        {"growth while following scrolls", following, {1100, 400}, 300, true, true},
        {"growth before the viewport is measured does not", {true, 0, 1000, 0, 0}, {1100, 400}, 0, true, false},
        {"growth while away only records", away, {1100, 700}, 300, false, false},
        {"a 0.4 change is no change: a user scroll that stays", following, {1000.4, 330}, 300, true, false},
        {"41 out and 1.5 further stops", {true, 0, 1000, 300, 39.5}, {1000, 341}, 300, false, false},
        {"41 out but only 1 further keeps", {true, 0, 1000, 300, 40}, {1000, 341}, 300, true, false},
        {"40 out keeps whatever the step", following, {1000, 340}, 300, true, false},
        {"back to exactly 40 resumes without scrolling", away, {1000, 340}, 300, true, false},
        {"a resize while following scrolls", following, {1000, 300}, 250, true, true},
        {"a resize while away does not", away, {1000, 500}, 250, false, false},
        {"no viewport yet changes nothing", following, {1000, 900}, 0, true, false},
    };
    for (const Case& c : cases) {
        const FollowDecision d = updateFollow(c.before, c.metrics, c.viewport, 25);
        EXPECT_EQ(d.follow.following, c.following) << c.what;
        EXPECT_EQ(d.scrollToBottom, c.scroll) << c.what;
        EXPECT_DOUBLE_EQ(d.follow.contentHeight, c.metrics.contentHeight) << c.what;
        EXPECT_DOUBLE_EQ(d.follow.distance, c.metrics.bottomEdge - c.viewport) << c.what;
    }
    // Stopping records the line count that later counts are measured against.
    const FollowDecision stop = updateFollow({true, 0, 1000, 300, 0}, {1000, 400}, 300, 25);
    EXPECT_EQ(stop.follow.unpinnedAt, 25);
}

TEST(TranscriptRules, NewLineCountsAndJumpLabels) {
    const TranscriptFollow away{false, 25, 0, 0, 0};
    EXPECT_EQ(newLineCount(away, 30), 5);
    EXPECT_EQ(newLineCount(away, 25), std::nullopt);
    EXPECT_EQ(newLineCount(away, 20), std::nullopt); // the filter left fewer lines
    EXPECT_EQ(newLineCount({true, 25, 0, 0, 0}, 30), std::nullopt);
    // Counted on the filtered lines, not the 400 shown: 390 when following stopped, 440 now.
    EXPECT_EQ(newLineCount({false, 390, 0, 0, 0}, 440), 50);
    EXPECT_EQ(jumpLabel(std::nullopt), "Jump to latest");
    EXPECT_EQ(jumpLabel(0), "Jump to latest");
    EXPECT_EQ(jumpLabel(1), "1 new line");
    EXPECT_EQ(jumpLabel(2), "2 new lines");
    EXPECT_EQ(jumpLabel(50), "50 new lines");
}

TEST(TranscriptRules, VoiceColourAndModes) {
    Voice first;
    first.key = "spk_1";
    first.color = QColor(1, 2, 3);
    Voice second = first;
    second.color = QColor(4, 5, 6);
    const QColor accent(0x84, 0xCC, 0x16);
    EXPECT_EQ(voiceColor({first, second}, "spk_1", false, accent), QColor(1, 2, 3));
    EXPECT_EQ(voiceColor({}, "host", true, accent), accent);
    EXPECT_EQ(voiceColor({}, "spk_9", false, accent), QColor(0x94, 0xA3, 0xB8));
    EXPECT_EQ(mode(true, true), Mode::paused); // paused wins over live
    EXPECT_EQ(headerTitle(mode(true, true)), "Capture paused");
    EXPECT_EQ(emptySymbol(Mode::paused), "pause.circle");
    EXPECT_EQ(headerTitle(Mode::idle), "Transcript");
    EXPECT_EQ(labelSize(13), 12);
    EXPECT_EQ(labelSize(16.5), 15); // 14.5 rounds away from zero
    EXPECT_EQ(smallSize(13), 11);
}

RoomAttendee rulesAttendee(const QString& name, const QString& email, const QString& source,
                           std::optional<QString> userId = std::nullopt) {
    RoomAttendee a;
    a.name = name;
    a.email = email;
    a.source = source;
    a.userId = std::move(userId);
    return a;
}

TEST(PeopleRules, CountsAndAttendeeDetails) {
    EXPECT_EQ(people::countsLine(0, 0, 0), "0 people");
    EXPECT_EQ(people::countsLine(1, 1, 3), "1 person · 1 of 3 voices named");

    Participant host;
    host.userId = "u-host";
    host.email = "dana@acme.com";
    const auto calendar = [](const QString& email, std::optional<QString> id) {
        return rulesAttendee("Dana", email, "calendar", std::move(id));
    };
    struct Case {
        const char* what;
        RoomAttendee attendee;
        std::optional<Participant> host;
        bool voices;
        const char* detail;
    };
    const Case cases[] = {
        {"no host known yet", calendar("dana@acme.com", "u-host"), std::nullopt, true, "Invited · dana@acme.com"},
        {"host by user id", calendar("", "u-host"), host, true, "Host"},
        {"host by e-mail", calendar("dana@acme.com", std::nullopt), host, true, "Host · dana@acme.com"},
        {"neither id nor e-mail", calendar("", std::nullopt), host, false, "Invited · No voice yet"},
        {"e-mail equal to the name shows once", rulesAttendee("a@b.c", "a@b.c", "screen"), host, true, "Seen on screen"},
        {"joined", rulesAttendee("Ann", "", "meeting"), host, true, "Joined"},
        {"anything else", rulesAttendee("Ann", "", "zoom"), host, true, "Added here"},
    };
    for (const Case& c : cases) EXPECT_EQ(people::attendeeDetail(c.attendee, c.host, c.voices), c.detail) << c.what;
}

TEST(PeopleRules, VoicesBelongByExactName) {
    Voice exact;
    exact.key = "spk_0";
    exact.name = "Dana Lee";
    exact.isNamed = true;
    Voice cased = exact;
    cased.key = "spk_1";
    cased.name = "dana lee";
    Voice longer = exact;
    longer.key = "spk_2";
    longer.name = "Dana Lee Smith";
    Voice unnamed;
    unnamed.key = "spk_3";
    Voice mic;
    mic.key = "host";
    mic.isHost = true;
    const QList<Voice> voices{exact, cased, longer, unnamed, mic};
    const auto mine = people::attendeeVoices(rulesAttendee("Dana Lee", "", "custom"), voices);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].key, "spk_0");
    EXPECT_TRUE(people::attendeeVoices(rulesAttendee("", "x@y.z", "custom"), {unnamed}).isEmpty());
    const auto free = people::freeVoices(voices);
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free[0].key, "spk_3");
}

TEST(PeopleRules, VoiceAndSuggestionTexts) {
    Voice v;
    v.key = "spk_1";
    EXPECT_EQ(people::attachVoiceTitle(v), "Speaker 2");
    v.lastLines = {"old", QString(40, u'a') + "b"};
    EXPECT_EQ(people::attachVoiceTitle(v), "Speaker 2 — “" + QString(40, u'a') + "…”");
    v.lastLines = {QString(40, u'a')};
    EXPECT_EQ(people::attachVoiceTitle(v), "Speaker 2 — “" + QString(40, u'a') + "”");

    EXPECT_EQ(people::confirmTitle("Jordan Lee"), "Yes, that's Jordan");
    EXPECT_EQ(people::confirmTitle("  Jordan  "), "Yes, that's Jordan");
    EXPECT_EQ(people::confidenceText(0.874), "87% sure");
    v.talkPercent = 99.5;
    v.talkSeconds = 75;
    EXPECT_EQ(people::talkShareText(v), "100% · 1:15");
    EXPECT_EQ(people::chipPercent(v), "100%");
    v.talkPercent = 0;
    v.talkSeconds = 0;
    EXPECT_EQ(people::talkShareText(v), "0% · 0:00");
    EXPECT_EQ(people::chipPercent(v), "");

    EXPECT_EQ(people::spottedTitle(1), "Oru spotted someone on screen");
    EXPECT_EQ(people::spottedTitle(3), "Oru spotted 3 people on screen");
    AttendeeSuggestion s;
    s.name = "Priya";
    s.atLabel = "0:08";
    EXPECT_EQ(people::spottedDetail(s), "Read from the call's name tags at 0:08");
    s.atLabel.clear();
    EXPECT_EQ(people::spottedDetail(s), "Read from the call's name tags");
    s.title = "CTO";
    s.company = "Acme";
    EXPECT_EQ(people::spottedDetail(s), "CTO · Acme");
}

} // namespace
} // namespace pemmo
