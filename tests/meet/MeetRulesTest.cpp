// The Meet's reading rules and text rules: the stage state, codes and links, teammates, guest
// e-mail addresses, which invitation rings and the lookup error texts.
#include <gtest/gtest.h>

#include "foundation/APIError.h"
#include "meet/MeetController.h"
#include "meet/MeetLinks.h"
#include "meet/MeetState.h"

using namespace pemmo;

namespace {

JSONValue json(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

} // namespace

TEST(MeetState, DefaultsAndFlags) {
    const MeetState bare = MeetState::parse(json(R"({"type": "meet_state"})"));
    EXPECT_EQ(bare, MeetState());
    EXPECT_EQ(bare.state, QStringLiteral("idle"));
    EXPECT_EQ(bare.viewMode, QStringLiteral("grid"));
    EXPECT_TRUE(bare.videoAllowed && bare.socketConnected && bare.noiseSuppression);
    EXPECT_FALSE(bare.isActive());
    EXPECT_EQ(MeetState::parse(json("\"meet_state\"")), MeetState());

    struct Case {
        const char* body;
        bool socketConnected;
        bool videoAllowed;
    };
    const Case cases[] = {
        {R"({"socket_connected": null, "video_allowed": "TRUE"})", true, true},
        {R"({"socket_connected": [], "video_allowed": "maybe"})", true, false},
        {R"({"socket_connected": "false", "video_allowed": 1})", false, true},
        {R"({"socket_connected": 0, "video_allowed": {}})", false, true},
        {R"({"socket_connected": "YES", "video_allowed": ""})", true, false},
    };
    for (const Case& c : cases) {
        const MeetState s = MeetState::parse(json(c.body));
        EXPECT_EQ(s.socketConnected, c.socketConnected) << c.body;
        EXPECT_EQ(s.videoAllowed, c.videoAllowed) << c.body;
    }
}

TEST(MeetState, CountsListsAndMembers) {
    const MeetState s = MeetState::parse(json(R"({
        "state": "in_call", "video_max_participants": "12", "max_participants": 12.9,
        "participants": [{"user_id": "a"}, {"user_id": 7, "name": "skipped"}, {"user_id": "b", "name": "Bo",
                          "hand_raised_at": "2026-01-01T00:00:00Z"}, "x"],
        "presenter_user_id": "b",
        "waiting": [{"guest_id": "g1"}, {"name": "no id"}],
        "captions": [{"id": "c1", "text": "hi", "partial": "yes"}, {"id": "c2"}],
        "reactions": [{"id": "r1", "emoji": "👍", "user_id": "a"}, {"id": "r2"}],
        "left": ["Ann", 3, "Bo"], "declined": "Cy",
        "meeting_event_id": "top-level", "meta": {"meeting_event_id": "ev-1"},
        "ended_reason": {"kind": "removed"},
        "notes": {"input_level": "0.25", "live_status": "live"},
        "devices": {"mics": [{"id": "m1", "label": ""}, {"label": "no id"}], "selected": {"mic": "m1"},
                    "can_pick_speaker": true}
    })"));
    EXPECT_TRUE(s.isActive());
    EXPECT_EQ(s.videoMaxParticipants, 12);
    EXPECT_EQ(s.maxParticipants, 12);
    ASSERT_EQ(s.participants.size(), 2);
    EXPECT_EQ(s.participants[0].name, QStringLiteral("Teammate"));
    EXPECT_EQ(s.participants[1].userId, QStringLiteral("b"));
    EXPECT_EQ(s.presenter()->name, QStringLiteral("Bo"));
    EXPECT_EQ(s.raisedHands().size(), 1);
    ASSERT_EQ(s.waiting.size(), 1);
    EXPECT_EQ(s.waiting[0].name, QStringLiteral("Guest"));
    ASSERT_EQ(s.captions.size(), 1);
    EXPECT_TRUE(s.captions[0].partial);
    ASSERT_EQ(s.reactions.size(), 1);
    EXPECT_EQ(s.left, (QList<QString>{QStringLiteral("Ann"), QStringLiteral("Bo")}));
    EXPECT_TRUE(s.declined.isEmpty());
    EXPECT_EQ(s.meetingEventId, QStringLiteral("ev-1"));
    ASSERT_TRUE(s.endedReason);
    EXPECT_EQ(s.endedReason->kind, QStringLiteral("removed"));
    EXPECT_EQ(s.endedReason->by, QStringLiteral("The host"));
    ASSERT_TRUE(s.notes);
    EXPECT_DOUBLE_EQ(s.notes->inputLevel, 0.25);
    ASSERT_EQ(s.mics.size(), 1);
    EXPECT_EQ(s.mics[0].label, QStringLiteral("Default"));
    EXPECT_EQ(s.selectedMic, QStringLiteral("m1"));
    EXPECT_TRUE(s.canPickSpeaker);
    EXPECT_TRUE(s.noiseSuppression);

    const MeetState odd = MeetState::parse(json(R"({"video_max_participants": "twelve", "participants": {"user_id": "a"},
        "ended_reason": {"by": "Ann"}, "notes": "on", "meta": "ev", "devices": []})"));
    EXPECT_FALSE(odd.videoMaxParticipants);
    EXPECT_TRUE(odd.participants.isEmpty());
    EXPECT_FALSE(odd.endedReason);
    EXPECT_FALSE(odd.notes);
    EXPECT_FALSE(odd.meetingEventId);
    EXPECT_TRUE(odd.noiseSuppression);
    EXPECT_FALSE(odd.canPickSpeaker);
    EXPECT_EQ(MeetNotes::parse(json(R"({"input_level": "loud"})"))->inputLevel, 0);

    // The same content twice reads equal; one flag apart does not.
    const char* body = R"({"state": "in_call", "participants": [{"user_id": "a", "muted": true}]})";
    EXPECT_EQ(MeetState::parse(json(body)), MeetState::parse(json(body)));
    EXPECT_NE(MeetState::parse(json(body)), MeetState::parse(json(R"({"state": "in_call", "participants": [{"user_id": "a"}]})")));
}

TEST(MeetLinks, Codes) {
    struct Case {
        const char* input;
        const char* normalized;
        const char* display;
    };
    const Case cases[] = {
        {" ab12-cd34 ", "AB12CD34", "AB12-CD34"},
        {"ab 1.2!cd34", "AB12CD34", "AB12-CD34"},
        {"éab12cd34", "AB12CD34", "AB12-CD34"},
        {"straße", "STRASSE", "STRASSE"},
        {"ab12c", "AB12C", "AB12C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeMeetCode(QString::fromUtf8(c.input)), QString::fromUtf8(c.normalized)) << c.input;
        EXPECT_EQ(displayMeetCode(QString::fromUtf8(c.input)), QString::fromUtf8(c.display)) << c.input;
    }

    struct Parse {
        const char* input;
        std::optional<QString> code;
    };
    const Parse parses[] = {
        {"ab12-cd34", QStringLiteral("AB12CD34")},
        {"https://app.pemmo.test/meet/AB12-CD34", QStringLiteral("AB12CD34")},
        {"https://app.pemmo.test/meet/ab12-cd34/", QStringLiteral("AB12CD34")},
        {"https://app.pemmo.test/meet/", std::nullopt},
        {"https://meet.other.test/abc-defg-hij", std::nullopt},
        {"https://x.test/AB12CD3", std::nullopt},
        {"AB12CD3", std::nullopt},
    };
    for (const Parse& p : parses) EXPECT_EQ(MeetLink::parseCode(QString::fromUtf8(p.input)), p.code) << p.input;

    Environment environment;
    environment.appBase = QUrl(QStringLiteral("http://127.0.0.1:5173"));
    EXPECT_EQ(meetURL(QStringLiteral("ab12cd34"), environment), QStringLiteral("http://127.0.0.1:5173/meet/AB12-CD34"));
}

TEST(MeetLinks, RecordsAndTeammates) {
    const auto bare = MeetLink::parse(json(R"({"conversation_id": "c1"})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->code.isEmpty() && bare->sent.isEmpty() && bare->failed.isEmpty());
    const auto full = MeetLink::parse(json(R"({"conversation_id": "c1", "code": "ab12cd34", "sent": ["a@x.test", 3]})"));
    EXPECT_EQ(full->code, QStringLiteral("AB12-CD34"));
    EXPECT_EQ(full->sent, QList<QString>{QStringLiteral("a@x.test")});
    EXPECT_FALSE(MeetLink::parse(json(R"({"code": "ab12cd34"})")));

    struct Case {
        const char* body;
        const char* id;
        const char* name;
        const char* email;
    };
    const Case cases[] = {
        {R"({"id": "u1", "email": "ann@x.test"})", "u1", "ann@x.test", "ann@x.test"},
        {R"({"user_id": "u2"})", "u2", "u2", ""},
        {R"({"user_id": 5, "id": "u3", "full_name": "Cy"})", "u3", "Cy", ""},
    };
    for (const Case& c : cases) {
        const auto t = MeetTeammate::parse(json(c.body));
        ASSERT_TRUE(t) << c.body;
        EXPECT_EQ(t->id, QString::fromUtf8(c.id));
        EXPECT_EQ(t->name, QString::fromUtf8(c.name));
        EXPECT_EQ(t->email, QString::fromUtf8(c.email));
        EXPECT_FALSE(t->online);
    }
    EXPECT_FALSE(MeetTeammate::parse(json(R"({"name": "nobody"})")));
}

TEST(MeetLinks, GuestEmails) {
    EXPECT_EQ(splitGuestEmails(QStringLiteral("a@x.test, b@x.test;c@x.test\nd@x.test")).size(), 4);
    EXPECT_TRUE(splitGuestEmails(QStringLiteral(" ,;\n\t")).isEmpty());

    const GuestEmails parsed = parseGuestEmails(
        {QStringLiteral("Ann@Example.test"), QStringLiteral("ann@example.TEST"), QStringLiteral("Bad@"),
         QStringLiteral("bad@"), QStringLiteral("  "), QStringLiteral("bo+tag@example.test")});
    EXPECT_EQ(parsed.valid, (QList<QString>{QStringLiteral("ann@example.test"), QStringLiteral("bo+tag@example.test")}));
    EXPECT_EQ(parsed.invalid, QList<QString>{QStringLiteral("Bad@")});

    struct Case {
        QString address;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("a@example.test"), true},
        {QStringLiteral("a+b@example.test"), true},
        {QStringLiteral("a@localhost"), false},
        {QStringLiteral("a..b@example.test"), false},
        {QStringLiteral(".a@example.test"), false},
        {QStringLiteral("a.@example.test"), false},
        {QStringLiteral("a@-example.test"), false},
        {QStringLiteral("a@example-.test"), false},
        {QString(65, u'a') + QStringLiteral("@example.test"), false},
        {QString(64, u'a') + QStringLiteral("@example.test"), true},
        {QStringLiteral("a@b@example.test"), false},
        {QStringLiteral("josé@example.test"), false},
        {QStringLiteral("a@exa mple.test"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidEmail(c.address), c.valid) << c.address.toStdString();
}

TEST(MeetRules, RingCandidate) {
    const auto invite = [](const char* conversation, bool quiet) {
        HuddleInvite i;
        i.conversationId = QString::fromUtf8(conversation);
        i.quiet = quiet;
        return i;
    };
    struct Case {
        QList<HuddleInvite> invites;
        std::optional<QString> stage;
        std::optional<QString> rings;
    };
    const Case cases[] = {
        {{invite("a", false), invite("b", false)}, std::nullopt, QStringLiteral("b")},
        {{invite("a", false), invite("b", true)}, std::nullopt, QStringLiteral("a")},
        {{invite("a", false), invite("b", false)}, QStringLiteral("b"), QStringLiteral("a")},
        {{invite("a", true)}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto candidate = MeetController::ringCandidate(c.invites, c.stage);
        EXPECT_EQ(candidate ? std::optional<QString>(candidate->conversationId) : std::nullopt, c.rings);
    }
}

TEST(MeetRules, LookupErrorTexts) {
    const auto text = [](auto error) { return MeetController::meetLookupErrorText(std::make_exception_ptr(error)); };
    const QString unreachable = QStringLiteral("Couldn’t reach this Meet. Check your connection and try again; your code is still here.");
    EXPECT_EQ(text(APIError::http(401, {})), QStringLiteral("Sign in again, then retry this meeting link."));
    EXPECT_EQ(text(APIError::http(403, {})), QStringLiteral("You don’t have access to this Meet. Ask the host for an invitation."));
    EXPECT_EQ(text(APIError::http(404, {})), QStringLiteral("That meeting code was not found. Check the code and try again."));
    EXPECT_EQ(text(APIError::http(500, {})), unreachable);
    EXPECT_EQ(text(APIError::invalidResponse()), unreachable);
    EXPECT_EQ(text(std::runtime_error("x")), unreachable);
}
