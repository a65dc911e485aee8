// The Now tab's decisions as tables: goal progress, focus, the banner's cue, the waiting rows, the
// failed start's banner and the notes counts.
#include <gtest/gtest.h>

#include "foundation/JSONValue.h"
#include "panel/NowTabRules.h"

namespace pemmo::test {
namespace {

using Failure = RecordingCoordinator::StartFailure;

JSONValue::Object nrObject(const char* json) {
    const std::optional<JSONValue> value = parseJSON(QByteArrayView(json));
    const JSONValue::Object* object = value ? value->asObject() : nullptr;
    return object ? *object : JSONValue::Object{};
}

TEST(NowTabRules, GoalProgressValuesThatCountAndThatDont) {
    struct Case {
        const char* value;
        bool addressed;
    };
    const Case cases[] = {
        {"true", true},   {"\"true\"", true}, {"\"TRUE\"", true}, {"\"1\"", true},  {"\"yes\"", true},
        {"\"Yes\"", true}, {"1", true},        {"0.5", true},      {"2", true},      {"\"done\"", false},
        {"\"no\"", false}, {"0", false},       {"-0", false},      {"false", false}, {"null", false},
        {"[]", false},     {"{}", false},
    };
    const QStringList goals{QStringLiteral("A"), QStringLiteral("B")};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray("{\"0\": ") + c.value + "}";
        const JSONValue::Object progress = nrObject(json.constData());
        EXPECT_EQ(now::addressedGoalCount(goals, progress), c.addressed ? 1 : 0) << c.value;
        EXPECT_EQ(now::nextMeetingGoal(goals, progress), c.addressed ? QStringLiteral("B") : QStringLiteral("A")) << c.value;
    }
}

TEST(NowTabRules, GoalCountsIgnoreMembersPastTheListAndFindTheNextGoal) {
    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const auto progress = nrObject(R"({"0": true, "2": "Yes", "3": true})");
    EXPECT_EQ(now::addressedGoalCount(three, progress), 2);
    EXPECT_EQ(now::nextMeetingGoal(three, progress), QStringLiteral("B"));
    // Every goal done, or none at all: no next goal.
    EXPECT_EQ(now::nextMeetingGoal({QStringLiteral("A"), QStringLiteral("B")}, nrObject(R"({"0": true, "1": 2})")),
              std::nullopt);
    EXPECT_EQ(now::nextMeetingGoal({}, progress), std::nullopt);
    EXPECT_EQ(now::addressedGoalCount({}, progress), 0);
}

HUDInbox::Item nrCue(const QString& id, bool important) {
    Nudge nudge;
    nudge.id = id;
    nudge.text = QStringLiteral("Nudge ") + id;
    return HUDInbox::Item{QStringLiteral("nudge:") + id, nudge, important};
}

Suggestion nrMove(const QString& id) {
    Suggestion s;
    s.id = id;
    s.text = QStringLiteral("Move ") + id;
    return s;
}

Commitment nrCommitment(const QString& id) {
    Commitment c;
    c.id = id;
    c.text = QStringLiteral("Commitment ") + id;
    return c;
}

TEST(NowTabRules, FocusFallsBackToTheFirstFocusableId) {
    const QStringList ids = now::focusableIds(nrCue(QStringLiteral("n1"), false), {nrMove(QStringLiteral("m1")), nrMove(QStringLiteral("m2"))},
                                              {nrCommitment(QStringLiteral("c1"))});
    EXPECT_EQ(ids, (QStringList{QStringLiteral("cue:nudge:n1"), QStringLiteral("move:m1"), QStringLiteral("move:m2"),
                                QStringLiteral("commitment:c1")}));
    struct Case {
        std::optional<QString> stored;
        QStringList focusable;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("move:m2"), ids, QStringLiteral("move:m2")},
        // The focused move went away: back to the first id, the active cue's.
        {QStringLiteral("move:gone"), ids, QStringLiteral("cue:nudge:n1")},
        {std::nullopt, ids.mid(1), QStringLiteral("move:m1")},
        {QStringLiteral("move:m1"), {}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(now::effectiveFocus(c.stored, c.focusable), c.expected) << c.stored.value_or("-").toStdString();
    EXPECT_TRUE(now::focusableIds(std::nullopt, {}, {}).isEmpty());
}

TEST(NowTabRules, TheBannerBringsForwardAnImportantCueOutOfFocus) {
    const HUDInbox::Item active = nrCue(QStringLiteral("a"), true);
    const HUDInbox::Item plain = nrCue(QStringLiteral("p"), false);
    const QList<HUDInbox::Item> waiting{nrCue(QStringLiteral("w1"), true), nrCue(QStringLiteral("w2"), true), plain};
    struct Case {
        const char* what;
        std::optional<HUDInbox::Item> active;
        std::optional<QString> focus;
        QList<HUDInbox::Item> waiting;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"important active, a move in focus", active, QStringLiteral("move:m1"), waiting, active.id},
        {"important active in focus: the last important waiting", active, QStringLiteral("cue:") + active.id, waiting,
         QStringLiteral("nudge:w2")},
        {"in focus, nothing important waiting", active, QStringLiteral("cue:") + active.id, {plain}, std::nullopt},
        {"plain active, nothing important", plain, QStringLiteral("move:m1"), {plain}, std::nullopt},
        {"no active item", std::nullopt, std::nullopt, waiting, QStringLiteral("nudge:w2")},
    };
    for (const Case& c : cases) {
        const auto banner = now::bannerCue(c.active, c.focus, c.waiting);
        EXPECT_EQ(banner ? std::optional(banner->id) : std::nullopt, c.expected) << c.what;
    }
}

TEST(NowTabRules, WaitingRowsShowTheLastFourAndCountTheRest) {
    EXPECT_EQ(now::waitingRows(0), (now::WaitingRows{0, 0}));
    EXPECT_EQ(now::waitingRows(3), (now::WaitingRows{0, 0}));
    EXPECT_EQ(now::waitingRows(4), (now::WaitingRows{0, 0}));
    EXPECT_EQ(now::waitingRows(5), (now::WaitingRows{1, 1}));
    EXPECT_EQ(now::waitingRows(9), (now::WaitingRows{5, 5}));
}

TEST(NowTabRules, EachStartFailureHasItsBannerAndWaysOut) {
    const QString message = QStringLiteral("The sound server refused the microphone.");
    struct Case {
        Failure failure;
        bool offer;
        bool settings;
        const char* title;
        const char* symbol;
        bool detail;
        bool sendNotetaker, softRetry, openSettings, accentRetry;
    };
    const Case cases[] = {
        {Failure::microphonePermission, true, true, "Pemmo can’t use the microphone", "mic.slash", true, true, true, true, false},
        // No privacy pane here: the soft "Try again" stays, and nothing takes the pane's place.
        {Failure::microphonePermission, true, false, "Pemmo can’t use the microphone", "mic.slash", true, true, true, false, false},
        {Failure::screenPermission, false, false, "Pemmo can’t hear the meeting", "speaker.slash", true, false, true, false, false},
        {Failure::screenPermission, false, true, "Pemmo can’t hear the meeting", "speaker.slash", true, false, true, true, false},
        {Failure::network, false, false, "Pemmo could not be reached", "wifi.exclamationmark", true, false, false, false, true},
        {Failure::notetaker, false, false, "The notetaker did not record this meeting", "person.wave.2", false, false, false, false, true},
        {Failure::other, true, false, "Could not start recording", "exclamationmark.triangle", false, true, false, false, true},
    };
    for (const Case& c : cases) {
        const now::StartFailureBanner b = now::startFailureBanner(c.failure, message, c.offer, c.settings);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(b.title, QString::fromUtf8(c.title));
        EXPECT_EQ(b.symbol, QString::fromUtf8(c.symbol));
        // The message shows once: as the explanation of the last two, as a line of its own otherwise.
        EXPECT_EQ(b.detail.has_value(), c.detail);
        if (!c.detail) EXPECT_EQ(b.explanation, message);
        else EXPECT_EQ(*b.detail, message);
        EXPECT_EQ(b.sendNotetaker, c.sendNotetaker);
        EXPECT_EQ(b.softRetry, c.softRetry);
        EXPECT_EQ(b.openSettings, c.openSettings);
        EXPECT_EQ(b.accentRetry, c.accentRetry);
        EXPECT_EQ(b.upperRow(), c.sendNotetaker || c.softRetry);
    }
    // The English explanations name this desktop's parts, not another system.
    EXPECT_TRUE(now::startFailureBanner(Failure::microphonePermission, message, false, false)
                    .explanation.startsWith(QStringLiteral("The sound server")));
    // A message equal to a fixed explanation is not shown twice.
    const QString fixed = now::startFailureBanner(Failure::network, QString(), false, false).explanation;
    EXPECT_FALSE(now::startFailureBanner(Failure::network, fixed, false, false).detail);
}

TEST(NowTabRules, NotesCountsJoinWhatIsThere) {
    struct Case {
        const char* assist;
        const char* text;
    };
    const Case cases[] = {
        {R"({"action_items": [1, 2, 3], "open_questions": ["a", "b"]})", "3 actions · 2 open questions"},
        {R"({"action_items": [], "open_questions": ["a", "b"]})", "2 open questions"},
        {R"({"action_items": "three", "open_questions": ["a"]})", "1 open question"},
        {R"({"action_items": [1]})", "1 action"},
        {R"({"action_items": [], "open_questions": []})", ""},
        {R"({})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(now::notesCountsText(nrObject(c.assist)), QString::fromUtf8(c.text)) << c.assist;
}

} // namespace
} // namespace pemmo::test
