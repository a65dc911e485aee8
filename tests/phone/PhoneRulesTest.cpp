// The number rules, the snapshot reader and the labels, outcomes and coverage built on them.
#include <gtest/gtest.h>

#include <QStringList>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/JSONValue.h"
#include "phone/PhoneNumberHelper.h"
#include "phone/PhoneNumbers.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneSnapshot.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {

const PhoneRegion US = QStringLiteral("US");
const PhoneRegion CA = QStringLiteral("ca");
const PhoneRegion GB = QStringLiteral("GB");
const PhoneRegion DE = QStringLiteral("DE");
const PhoneRegion none = std::nullopt;

JSONValue json(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

QString digitsAndPlus(const QString& text) {
    QString out;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || (c == u'+' && out.isEmpty())) out.append(c);
    }
    return out;
}

// Whether process `pid` (no child of ours) ended within the (scaled) deadline.
bool processEnds(pid_t pid) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd ended{fd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, int(pemmo::test::scaled(pemmo::test::kSafetyNet).count())) == 1;
    ::close(fd);
    return done;
}

} // namespace

TEST(PhoneNumbers, DialStringsAndDialability) {
    struct Case {
        const char* text;
        const char* normalized;
        bool looks;
        bool dialable;
    };
    const Case cases[] = {
        {"  TEL:+1%20(415)%20555-0100 ", "+14155550100", false, true},
        {"(415) 555-0100", "4155550100", true, true},
        {"555-0100", "5550100", true, true},        // seven digits: a local number
        {"555-010", "555010", true, false},
        {"+1234567", "+1234567", true, false},      // "+" needs eight digits
        {"+12345678", "+12345678", true, true},
        {"1234567890123456", "1234567890123456", true, false},
        {"*67 415 555 0100#", "674155550100", true, true},
        {"call me", "", false, false},
        {"", "", false, false},
        {"+", "", false, false},
        {"٤١٥٥٥٥٠١٠٠", "", false, false},          // only ASCII digits dial
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(normalizeDialString(text), QString::fromUtf8(c.normalized)) << c.text;
        EXPECT_EQ(looksLikePhoneNumber(text), c.looks) << c.text;
        EXPECT_EQ(isDialableNumber(text), c.dialable) << c.text;
    }
}

TEST(PhoneNumbers, E164AndInternationalPrefix) {
    struct Case {
        const char* text;
        PhoneRegion region;
        const char* e164;
        bool needsPrefix;
    };
    const Case cases[] = {
        {"(415) 555-0100", US, "+14155550100", false},
        {"1 415 555 0100", US, "+14155550100", false},
        {"416 555 0100", CA, "+14165550100", false},
        // A seven-digit local number must not become another country's number.
        {"555-0100", US, "5550100", false},
        {"555-0100", CA, "5550100", false},
        {"+44 20 7183 8750", US, "+442071838750", false},
        {"0044 20 7183 8750", GB, "+442071838750", false},
        {"00 1234", GB, "001234", false},           // under five digits after "00"
        {"020 7183 8750", GB, "02071838750", true},
        {"030 1234567", DE, "0301234567", true},
        {"030 1234567", none, "0301234567", true},
        {"", US, "", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(e164Number(text, c.region), QString::fromUtf8(c.e164)) << c.text << " " << c.region.value_or("-").toStdString();
        EXPECT_EQ(needsInternationalPrefix(text, c.region), c.needsPrefix) << c.text;
    }
}

TEST(PhoneNumbers, FormatsWholeNumbers) {
    EXPECT_EQ(formatPhoneNumber(QStringLiteral("+14155550100"), GB), QStringLiteral("+1 (415) 555-0100"));
    EXPECT_EQ(formatPhoneNumber(QStringLiteral("4155550100"), US), QStringLiteral("(415) 555-0100"));
    EXPECT_EQ(formatPhoneNumber(QStringLiteral("+442071838750"), US), QStringLiteral("+44 20 7183 8750"));
    EXPECT_EQ(formatPhoneNumber(QStringLiteral("02071838750"), GB), QStringLiteral("020 7183 8750"));
    EXPECT_EQ(formatPhoneNumber(QString(), US), QString());
}

// The dial pad formats what the user typed on every change: each prefix of a number must come back
// unchanged when formatted again, with the same digits and "+".
TEST(PhoneNumbers, FormattingEveryPrefixIsAFixedPoint) {
    const QStringList numbers{QStringLiteral("+14155550100"), QStringLiteral("4155550100"), QStringLiteral("+442071838750"),
                              QStringLiteral("02071838750"),  QStringLiteral("+4930123456789"), QStringLiteral("030123456789"),
                              QStringLiteral("0044207183875"), QStringLiteral("5550100"), QStringLiteral("+999123456")};
    for (const PhoneRegion& region : {US, GB, DE, none}) {
        for (const QString& number : numbers) {
            for (qsizetype n = 1; n <= number.size(); ++n) {
                const QString prefix = number.left(n);
                const QString once = formatPhoneNumber(prefix, region);
                EXPECT_EQ(digitsAndPlus(once), digitsAndPlus(prefix)) << prefix.toStdString() << " → " << once.toStdString();
                EXPECT_EQ(formatPhoneNumber(once, region), once) << prefix.toStdString() << " in " << region.value_or("-").toStdString();
            }
        }
    }
}

// The formatting library runs in a helper that ends once idle or lost: the next number starts
// another. What is no number is refused without ending it; without a helper nothing is formatted.
TEST(PhoneNumbers, TheHelperEndsWhenIdleAndTheNextNumberStartsAnother) {
    PhoneNumberHelper helper(PhoneNumberHelper::program(), std::chrono::milliseconds(1000));
    ASSERT_EQ(helper.format("GB", "02071838750"), "020 7183 8750");
    const pid_t first = helper.lastProcess();
    ASSERT_GT(first, 0);
    for (const char* refused : {"0207a", "", "+44+20", "0123456789012345678901234567890123456789012"})
        EXPECT_EQ(helper.format("GB", refused), std::nullopt) << refused;
    EXPECT_EQ(helper.format("gb", "020"), std::nullopt);
    EXPECT_EQ(helper.format("GB", "020\n7183"), std::nullopt);
    EXPECT_EQ(helper.format("US", "4155550100"), "(415) 555-0100");

    ASSERT_TRUE(processEnds(first));
    EXPECT_EQ(helper.format("DE", "030123456"), "030 123456");
    const pid_t second = helper.lastProcess();
    EXPECT_NE(second, first);
    ::kill(second, SIGKILL);
    ASSERT_TRUE(processEnds(second));
    EXPECT_EQ(helper.format("GB", "02071838750"), "020 7183 8750");
    EXPECT_NE(helper.lastProcess(), second);

    for (const char* program : {"/nonexistent/pemmo-phone-numbers", "/bin/true"}) {
        PhoneNumberHelper missing(program);
        EXPECT_EQ(missing.format("GB", "02071838750"), std::nullopt) << program;
        EXPECT_EQ(missing.lastProcess(), 0) << program;
    }
}

TEST(PhoneSnapshot, ReadsTheFrameAndItsCall) {
    const PhoneSnapshot s = PhoneSnapshot::fromFrame(json(R"({
        "type": "call_state", "state": "in_call", "elapsed": "42", "notes": "Budget in Q3",
        "statusLoaded": true, "enabled": true, "canDial": false, "ringsForMe": true, "registered": 1,
        "reason": "", "muted": true, "onHold": false,
        "participants": [{"id": "p1", "to": "+1555", "status": "dialing"}, {"to": "no id"}],
        "mics": [{"id": "default", "label": "Built-in"}], "selectedMic": "default",
        "scorecard": [{"key": "budget", "label": "Budget", "hint": "Ask about money", "value": 0.75}],
        "call": {"callId": "call-1", "to": "+14155550100", "direction": "outbound", "liveEventId": "ev-9",
                 "startedAt": "2026-01-05T09:00:00Z", "contact": {"contact_id": "c1", "name": "Dana Reyes",
                 "doNotCall": true, "title": "VP", "company": "Northwind"}}
    })"));
    EXPECT_EQ(s.state, "in_call");
    EXPECT_EQ(s.elapsed, 42);
    EXPECT_EQ(s.notes, "Budget in Q3");
    EXPECT_TRUE(s.registered);
    EXPECT_FALSE(s.reason.has_value());
    EXPECT_TRUE(s.muted);
    ASSERT_EQ(s.participants.size(), 1);
    EXPECT_EQ(s.mics.value(0).label, "Built-in");
    ASSERT_EQ(s.scorecard.size(), 1);
    EXPECT_EQ(s.scorecard[0].hint, QStringLiteral("Ask about money"));
    ASSERT_TRUE(s.call);
    EXPECT_EQ(s.call->liveEventId, QStringLiteral("ev-9"));
    ASSERT_TRUE(s.call->contact);
    EXPECT_EQ(s.call->contact->contactId, QStringLiteral("c1"));
    EXPECT_TRUE(s.call->contact->doNotCall);
    EXPECT_EQ(s.call->contact->subtitle(), QStringLiteral("VP · Northwind"));

    const CallState call = CallState::fromFrame(json(R"({"state": "in_call", "muted": true,
        "call": {"callId": "call-1", "to": "+14155550100", "direction": "outbound", "contact": {"name": "Dana Reyes"}}})"));
    EXPECT_EQ(call.callId, QStringLiteral("call-1"));
    EXPECT_EQ(call.name, QStringLiteral("Dana Reyes"));
    EXPECT_EQ(call.direction, QStringLiteral("outbound"));
    EXPECT_TRUE(call.isActive());
    EXPECT_TRUE(call.muted);

    // Nothing usable reads as an idle line, never a failure.
    EXPECT_EQ(PhoneSnapshot::fromFrame(json(R"("call_state")")), PhoneSnapshot());
    EXPECT_FALSE(PhoneSnapshot::fromFrame(json(R"({"state": 3, "call": "x"})")).call.has_value());
}

TEST(PhoneSnapshot, LineStatusAndDialBlocker) {
    struct Case {
        const char* frame;
        const char* status;
        const char* blocker; // "" for none
    };
    const Case cases[] = {
        {R"({})", "Checking your line…", ""},
        {R"({"statusLoaded": true})", "Calling is not available", ""},
        {R"({"statusLoaded": true, "enabled": true, "state": "incoming"})", "Incoming call…", ""},
        {R"({"statusLoaded": true, "enabled": true, "state": "ending", "reason": "offline"})", "On a call", ""},
        {R"({"statusLoaded": true, "enabled": true, "reason": "offline"})", "Ready", "You are offline."},
        {R"({"statusLoaded": true, "enabled": true, "ringsForMe": true, "reason": "loading"})", "Connecting to your line…", ""},
        {R"({"statusLoaded": true, "enabled": true, "ringsForMe": true, "registered": true, "reason": "no_number"})",
         "Ready · calls ring here", "Add a phone line in Admin Settings before calling."},
        {R"({"reason": "huddle_active"})", "Checking your line…", "Leave your Meet before placing a call."},
        {R"({"reason": "recording_active", "canDial": true})", "Checking your line…", ""},
        {R"({"reason": "something_new"})", "Checking your line…", "Calling is not available right now."},
    };
    for (const Case& c : cases) {
        const PhoneSnapshot s = PhoneSnapshot::fromFrame(json(c.frame));
        EXPECT_EQ(s.lineStatusText(), QString::fromUtf8(c.status)) << c.frame;
        EXPECT_EQ(s.dialBlocker().value_or(QString()), QString::fromUtf8(c.blocker)) << c.frame;
    }
}

TEST(PhoneCall, NamesAndSuggestedOutcomes) {
    PhoneCall call;
    call.to = QStringLiteral("+14155550100");
    EXPECT_EQ(call.displayName(GB), QStringLiteral("+1 (415) 555-0100"));
    call.accountName = QStringLiteral("Northwind");
    EXPECT_EQ(call.displayName(GB), QStringLiteral("Northwind · main line"));
    call.contact = PhoneContact{};
    call.contact->name = QStringLiteral("Dana Reyes");
    EXPECT_EQ(call.displayName(GB), QStringLiteral("Dana Reyes"));
    EXPECT_EQ(PhoneCall{}.displayName(US), QStringLiteral("Unknown caller"));

    struct Case {
        const char* endReason; // "" for none
        const char* hint;
        bool started;
        const char* outcome; // "" for none
    };
    const Case cases[] = {
        {"busy", "voicemail", true, "voicemail"}, {"busy", "", true, "busy"},
        {"rejected", "", false, "no_answer"},     {"canceled", "", false, "no_answer"},
        {"invalid_number", "", false, "wrong_number"}, {"failed", "", false, "no_answer"},
        {"failed", "", true, ""},                 {"hangup_remote", "", true, ""},
        {"", "", true, ""},
    };
    for (const Case& c : cases) {
        PhoneCall p;
        if (*c.endReason) p.endReason = QString::fromUtf8(c.endReason);
        if (*c.hint) p.statusHint = QString::fromUtf8(c.hint);
        if (c.started) p.startedAt = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(p.suggestedOutcome().value_or(QString()), QString::fromUtf8(c.outcome)) << c.endReason;
    }
}

TEST(CallOutcomes, DefaultsHiddenArchivedAndGroups) {
    const CallOutcomes defaults = callOutcomes(JSONValue());
    QStringList attempt, followOn;
    for (const CallOutcome& o : defaults.attempt) attempt.append(o.value);
    for (const CallOutcome& o : defaults.followOn) followOn.append(o.value);
    EXPECT_EQ(attempt, (QStringList{"connected", "voicemail", "no_answer", "busy", "wrong_number"}));
    EXPECT_EQ(followOn, (QStringList{"meeting_booked", "callback", "do_not_call", "not_interested"}));
    EXPECT_TRUE(defaults.followOn[1].requiresFollowUp);
    EXPECT_TRUE(defaults.followOn[2].destructive);

    const CallOutcomes custom = callOutcomes(json(R"({
        "builtin": [{"id": "connected", "label": "Reached them"}, {"id": "busy", "hidden": true},
                    {"id": "callback"}, {"id": "voicemail", "group": "follow_on"}, {"id": "meeting_booked", "group": "attempt"}],
        "custom": [{"id": "demo", "label": "Demo set", "cadence_action": "pause", "requires_follow_up": true},
                   {"id": "old", "label": "Old", "archived": true}, {"id": "gone", "cadence_action": "exit"}, {"label": "no id"}]
    })"));
    ASSERT_EQ(custom.attempt.size(), 2);
    EXPECT_EQ(custom.attempt[0].label, "Reached them");
    EXPECT_EQ(custom.attempt[1].value, "meeting_booked");
    EXPECT_EQ(custom.attempt[1].hint, QStringLiteral("Pauses the cadence for this contact"));
    ASSERT_EQ(custom.followOn.size(), 4);
    EXPECT_EQ(custom.followOn[0].value, "callback");
    EXPECT_EQ(custom.followOn[1].value, "voicemail");
    EXPECT_EQ(custom.followOn[1].label, "Left voicemail");
    EXPECT_TRUE(custom.followOn[2].custom);
    EXPECT_TRUE(custom.followOn[2].requiresFollowUp);
    EXPECT_EQ(custom.followOn[2].hint, QStringLiteral("Pauses the cadence for this contact"));
    EXPECT_EQ(custom.followOn[3].label, "gone");
    EXPECT_EQ(custom.followOn[3].hint, QStringLiteral("Removes them from the cadence"));
}

TEST(Scorecard, CoverageAndPrompts) {
    const auto dims = [](std::initializer_list<double> values) {
        QList<ScorecardDimension> list;
        int i = 0;
        for (double v : values) {
            ++i;
            list.append({QStringLiteral("k%1").arg(i), QStringLiteral("D%1").arg(i), std::nullopt, v});
        }
        return list;
    };
    struct Case {
        std::initializer_list<double> values;
        ScorecardCoverage coverage;
    };
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{0.6, 0.59}, {1, 2, 60}},
        {{0.125, 0.0}, {0, 2, 6}},   // 6.25 → 6
        {{0.005, 0.0}, {0, 2, 0}},   // 0.25 → 0
        {{0.25, 0.0}, {0, 2, 13}},   // 12.5 → 13: halves away from zero
        {{1.0, 1.0, 0.0}, {2, 3, 67}},
    };
    for (const Case& c : cases) EXPECT_EQ(scorecardCoverage(dims(c.values)), c.coverage);

    const auto list = dims({0.8, 0.3, 0.1, 0.1});
    EXPECT_EQ(ScorecardDimension::stillToQualify(list), QStringLiteral("Still to qualify: D2, D3, D4"));
    EXPECT_FALSE(ScorecardDimension::stillToQualify(dims({0.6, 0.9})).has_value());
    EXPECT_FALSE(ScorecardDimension::askNext(list, 44).has_value());
    EXPECT_EQ(ScorecardDimension::askNext(list, 45)->key, "k3");
    EXPECT_FALSE(ScorecardDimension::askNext(dims({0.7}), 100).has_value());
}

TEST(PhoneCall, CounterpartEndingAndLocalTime) {
    PhoneCall call;
    call.to = QStringLiteral("+14155550100");
    EXPECT_FALSE(call.counterpartLabel(US).has_value());
    call.contact = PhoneContact{};
    call.contact->name = QStringLiteral("Dana Reyes");
    EXPECT_EQ(call.counterpartLabel(US), QStringLiteral("+1 (415) 555-0100"));
    call.contact->company = QStringLiteral("Northwind");
    EXPECT_EQ(call.counterpartLabel(US), QStringLiteral("Northwind"));

    const std::pair<const char*, const char*> endings[] = {
        {"hangup_remote", "Call ended · 3:12"}, {"canceled", "Canceled before it connected"},
        {"invalid_number", "That number could not be dialed"}, {"mic_denied", "Microphone access was blocked"},
        {"weird", "The call could not be placed"},
    };
    for (const auto& [reason, text] : endings) {
        call.endReason = QString::fromUtf8(reason);
        EXPECT_EQ(call.endReasonLabel(192), QString::fromUtf8(text)) << reason;
    }
    call.endReason = QStringLiteral("failed");
    call.startedAt = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(call.endReasonLabel(65), QStringLiteral("Call dropped · 1:05"));

    PhoneContact contact;
    EXPECT_FALSE(contact.localTimeText().has_value());
    contact.timezone = QStringLiteral("Not/AZone");
    EXPECT_FALSE(contact.localTimeText().has_value());
    contact.timezone = QStringLiteral("Asia/Tokyo");
    const auto text = contact.localTimeText(QDateTime(QDate(2026, 1, 5), QTime(0, 30), Qt::UTC));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains(QStringLiteral("9:30")) || text->contains(QStringLiteral("09:30"))) << text->toStdString();
}
