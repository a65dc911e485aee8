// The day's and glance's values: reading items and rows, their orders, labels, amounts, paths and
// the day helpers, as tables.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "foundation/JSONValue.h"
#include "glance/DailyAction.h"
#include "glance/DayService.h"
#include "glance/GlanceDeal.h"
#include "glance/GlanceJSON.h"
#include "glance/LabelHumanizer.h"
#include "glance/QuotaSnapshot.h"
#include "glance/WorkQueueRows.h"

namespace pemmo {
namespace {

JSONValue valuesJSON(const char* text) {
    auto json = parseJSON(QByteArray(text));
    EXPECT_TRUE(json) << text;
    return json.value_or(JSONValue());
}

const QTimeZone kNewYork("America/New_York");
const QTimeZone kBerlin("Europe/Berlin");

QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

TEST(DailyActionTest, ReadsItemsWithFallbacks) {
    const auto bare = DailyAction::parse(valuesJSON(R"({"id": "", "title": "Call"})"), kBerlin);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, QString());
    EXPECT_EQ(bare->kind, u"task");
    EXPECT_EQ(bare->state, u"ready");
    EXPECT_FALSE(bare->canComplete);
    EXPECT_FALSE(bare->reason || bare->context || bare->dueDate || bare->url || bare->sourceId);
    EXPECT_EQ(bare->symbol(), u"checkmark.circle");

    for (const char* refused : {R"({"id": 3, "title": "x"})", R"({"id": "a"})", R"({"id": "a", "title": null})",
                                R"({"id": "a", "title": ""})", R"(["id"])", R"("text")"}) {
        EXPECT_FALSE(DailyAction::parse(valuesJSON(refused))) << refused;
    }

    const auto full = DailyAction::parse(valuesJSON(R"({"id": "a", "title": "  ", "kind": "Reply", "reason": 4,
        "context": "", "source_id": "s", "url": "/x"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->title, u"  ");
    EXPECT_EQ(full->symbol(), u"checkmark.circle"); // kinds are matched exactly
    EXPECT_FALSE(full->reason);
    EXPECT_EQ(full->context, QString());
    EXPECT_EQ(full->sourceId, u"s");
}

TEST(DailyActionTest, CanCompleteAndDueDateReadings) {
    const std::pair<const char*, bool> truths[] = {
        {R"("YES")", true}, {R"("1")", true},  {"1", true},       {"2.5", true},  {"true", true},
        {R"("no")", false}, {R"("0")", false}, {"0", false},      {"-0", false},  {"false", false},
        {"null", false},    {"[1]", false},
    };
    for (const auto& [member, expected] : truths) {
        const QByteArray text = QByteArray(R"({"id": "a", "title": "t", "can_complete": )") + member + "}";
        const auto action = DailyAction::parse(*parseJSON(text));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->canComplete, expected) << member;
    }
    const std::pair<const char*, std::optional<QDateTime>> dates[] = {
        {"2025-03-04T09:30:00+02:00", utc("2025-03-04T07:30:00Z")},
        {"2025-03-04T09:30:00.250Z", utc("2025-03-04T09:30:00.250Z")},
        {"2025-03-04T09:30:00", utc("2025-03-04T09:30:00Z")},
        {"2025-03-04", utc("2025-03-03T23:00:00Z")}, // midnight in Berlin
        {"tomorrow", std::nullopt},
    };
    for (const auto& [text, expected] : dates) {
        JSONValue item = JSONValue::object({{"id", "a"}, {"title", "t"}, {"due_date", QString::fromLatin1(text)}});
        EXPECT_EQ(DailyAction::parse(item, kBerlin)->dueDate, expected) << text;
    }
}

TEST(DailyActionTest, EqualityIncludesTheWholeObject) {
    const JSONValue a = valuesJSON(R"({"id": "a", "title": "t"})");
    const JSONValue b = valuesJSON(R"({"id": "a", "title": "t", "extra": 1})");
    EXPECT_EQ(DailyAction::parse(a), DailyAction::parse(a));
    EXPECT_NE(DailyAction::parse(a), DailyAction::parse(b));
}

TEST(DayOrderTest, StatesThenDueDates) {
    auto action = [](QString id, QString state, std::optional<QDateTime> due = std::nullopt) {
        DailyAction a;
        a.id = std::move(id);
        a.title = QStringLiteral("t");
        a.state = std::move(state);
        a.dueDate = std::move(due);
        return a;
    };
    QList<DailyAction> list{action("undated-1", "ready"), action("other", "snoozed"), action("waiting", "waiting"),
                            action("dated", "ready", utc("2025-03-05T10:00:00Z")), action("undated-2", "ready"),
                            action("review", "review")};
    std::stable_sort(list.begin(), list.end(), &DayService::actionOrder);
    QStringList ids;
    for (const auto& a : list) ids << a.id;
    EXPECT_EQ(ids, (QStringList{"review", "dated", "undated-1", "undated-2", "waiting", "other"}));
}

TEST(DayHelpersTest, TomorrowMorningIsNineLocalEvenOverAClockChange) {
    const std::pair<QDateTime, QDateTime> cases[] = {
        {utc("2025-03-04T22:30:00Z"), utc("2025-03-05T08:00:00Z")}, // 23:30 in Berlin
        {utc("2025-03-04T23:10:00Z"), utc("2025-03-06T08:00:00Z")}, // 00:10 on the 5th
        {utc("2025-03-29T12:00:00Z"), utc("2025-03-30T07:00:00Z")}, // the night clocks go forward
        {utc("2025-10-25T12:00:00Z"), utc("2025-10-26T08:00:00Z")}, // and back
    };
    for (const auto& [now, expected] : cases) {
        EXPECT_EQ(DayService::tomorrowMorning(now, kBerlin), expected) << now.toString(Qt::ISODate).toStdString();
    }
    // New York's spring change falls at 02:00 local: 09:00 is already daylight time.
    EXPECT_EQ(DayService::tomorrowMorning(utc("2025-03-09T04:00:00Z"), kNewYork), utc("2025-03-09T13:00:00Z"));
}

TEST(DayHelpersTest, SnoozedUntilLabel) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now = utc("2025-03-04T15:00:00Z"); // 10:00 in New York
    // Times carry a plain space before AM/PM, where Qt 6.8's locale data has a narrow no-break one.
    const QString today = QLocale().toString(QTime(17, 0), QLocale::ShortFormat).replace(QChar(0x202F), u' ');
    const QString tomorrow = QLocale().toString(QTime(9, 0), QLocale::ShortFormat).replace(QChar(0x202F), u' ');
    EXPECT_EQ(snoozedUntilLabel(utc("2025-03-04T22:00:00Z"), now, kNewYork), u"Snoozed until " + today);
    EXPECT_EQ(snoozedUntilLabel(utc("2025-03-05T14:00:00Z"), now, kNewYork), u"Snoozed until " + tomorrow + u" tomorrow");
    EXPECT_EQ(snoozedUntilLabel(utc("2025-03-07T14:00:00Z"), now, kNewYork), u"Snoozed until Mar 7");
    // 01:00 UTC on the 5th is still the 4th in New York.
    EXPECT_TRUE(snoozedUntilLabel(utc("2025-03-05T01:00:00Z"), now, kNewYork).endsWith(u"PM"));
}

TEST(DayHelpersTest, FocusProgress) {
    const QDateTime start = utc("2025-03-04T10:00:00Z");
    const DayService::FocusSession session{std::nullopt, start, start.addSecs(600)};
    EXPECT_DOUBLE_EQ(session.progress(start), 0);
    EXPECT_DOUBLE_EQ(session.progress(start.addSecs(150)), 0.25);
    EXPECT_DOUBLE_EQ(session.progress(start.addSecs(900)), 1);
    EXPECT_DOUBLE_EQ((DayService::FocusSession{std::nullopt, start, start}.progress(start)), 1);
}

TEST(LabelHumanizerTest, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"closed-won", "Closed Won"},   {"closed_lost", "Closed Lost"}, {"--discovery__call-", "Discovery Call"},
        {"poc", "POC"},                 {"demo", "Demo"},               {"mql", "MQL"},
        {"by", "By"},                   {"nda-signed", "NDA Signed"},   {"Nda", "Nda"},
        {"api", "Api"},                 {"CRM", "CRM"},                 {"x", "X"},
        {"ebitda", "Ebitda"},           {"b2b", "B2b"},                 {"", ""},
        {"negotiation_review", "Negotiation Review"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(humanizeLabel(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(humanizeLabel(std::nullopt), QString());
}

TEST(QuotaTest, PeriodsAndQuarterLabels) {
    const std::pair<const char*, const char*> periods[] = {
        {"2025-03-14T12:00:00Z", "2025-Q1"}, {"2025-04-01T12:00:00Z", "2025-Q2"}, {"2025-12-31T12:00:00Z", "2025-Q4"},
        {"2025-03-31T23:30:00Z", "2025-Q2"}, // already 1 April in Berlin
    };
    for (const auto& [date, period] : periods) EXPECT_EQ(quotaPeriod(utc(date), kBerlin), QString::fromLatin1(period)) << date;
    for (const auto& [period, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"2025-Q3", "Q3"}, {"Q3", "Q3"}, {"", ""}, {"--", "--"}, {"2025-Q3-", "Q3"}}) {
        QuotaSnapshot snapshot;
        snapshot.period = QString::fromLatin1(period);
        EXPECT_EQ(snapshot.quarterLabel(), QString::fromLatin1(label)) << period;
    }
}

TEST(AmountTest, OnlyFiniteNumbersRead) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1500", 1500}, {R"("1500")", 1500}, {R"("12.5")", 12.5}, {R"("1e3")", 1000},
        {R"(" 12")", std::nullopt}, {R"("12 ")", std::nullopt}, {R"("1,200")", std::nullopt}, {R"("$5")", std::nullopt},
        {R"("")", std::nullopt}, {R"("nan")", std::nullopt}, {R"("inf")", std::nullopt}, {R"("-infinity")", std::nullopt},
        {R"("1e999")", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(readAmount(valuesJSON(text)), expected) << text;
}

TEST(GlanceDealTest, ReadingAndAccessors) {
    const auto rows = GlanceDeal::readList(valuesJSON(R"({"items": [1, {"opportunity_id": 4}, {"title": "x"},
        {"opportunity_id": "", "title": ""}, {"opportunity_id": "b", "title": 7, "company_name": "", "value": true}]})"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, QString());
    EXPECT_EQ(rows[0].title(), QString());
    EXPECT_EQ(rows[1].title(), u"Deal");
    EXPECT_FALSE(rows[1].companyName());
    EXPECT_FALSE(rows[1].value());
    for (const char* none : {"null", R"({"items": {}})", R"({"other": []})"}) EXPECT_TRUE(GlanceDeal::readList(valuesJSON(none)).isEmpty());

    const GlanceDeal soon{"d", valuesJSON(R"({"expected_close_date": "2025-03-02"})")};
    const GlanceDeal past{"p", valuesJSON(R"({"expected_close_date": "2025-02-28"})")};
    const QDateTime lateEvening = QDateTime(QDate(2025, 3, 1), QTime(23, 30), kBerlin);
    EXPECT_EQ(soon.daysUntilClose(lateEvening, kBerlin), 1);
    EXPECT_EQ(past.daysUntilClose(lateEvening, kBerlin), -1);
}

TEST(GlanceDealTest, OpenDealsInOrder) {
    const auto rows = GlanceDeal::readList(valuesJSON(R"({"items": [
        {"opportunity_id": "undated-small", "value": 10, "expected_close_date": "next week"},
        {"opportunity_id": "won", "stage": "closed-won", "expected_close_date": "2025-01-01"},
        {"opportunity_id": "same-day-small", "value": "100", "expected_close_date": "2025-03-10"},
        {"opportunity_id": "same-day-big", "value": 500, "expected_close_date": "2025-03-10"},
        {"opportunity_id": "lost", "stage": "closed-lost"},
        {"opportunity_id": "nan", "value": "nan", "expected_close_date": "2025-03-10"},
        {"opportunity_id": "undated-big", "value": "250000", "stage": 3},
        {"opportunity_id": "early-time", "expected_close_date": "2025-03-11T08:00:00Z"},
        {"opportunity_id": "earlier", "expected_close_date": "2025-03-01", "stage": "negotiation"},
        {"opportunity_id": "late-time", "expected_close_date": "2025-03-11T07:00:00Z"}
    ]})"));
    QStringList ids;
    for (const auto& deal : openDealsInOrder(rows, kBerlin)) ids << deal.id;
    EXPECT_EQ(ids, (QStringList{"earlier", "same-day-big", "same-day-small", "nan", "late-time", "early-time",
                                "undated-big", "undated-small"}));
}

TEST(WorkSignalTest, FeedAndCounts) {
    const auto feed = WorkSignal::readFeed(valuesJSON(R"({"items": [{"id": 1}, {"kind": "reply"}, {"id": "a"}, {"id": ""}],
        "counts": {"open_total": "12"}})"));
    EXPECT_EQ(feed.rows.size(), 2);
    EXPECT_EQ(feed.openCount, 12);
    EXPECT_EQ(WorkSignal::readFeed(valuesJSON(R"({"items": [{"id": "a"}]})")).openCount, 1);
    EXPECT_EQ(WorkSignal::readFeed(valuesJSON(R"({"counts": {"open_total": 4}})")).openCount, 4);
    EXPECT_EQ(WorkSignal::readFeed(valuesJSON("null")).openCount, 0);
}

TEST(WorkSignalTest, SymbolsLabelsAndPaths) {
    struct Case {
        const char* json;
        const char* symbol;
        const char* label;
        const char* path;
    };
    const Case cases[] = {
        {R"({"kind": "reply", "channel": "sms", "message_id": "m 1/2"})", "message", "Reply", "/replies?message=m%201%2F2"},
        {R"({"kind": "reply"})", "arrowshape.turn.up.left", "Reply", "/replies"},
        {R"({"kind": "engagement", "message_id": "é-1"})", "eye", "Opened", "/replies?message=é%2D1"},
        {R"({"kind": "call", "call_status": "voicemail", "call_id": "c1"})", "recordingtape", "Voicemail", "/calls?call_id=c1"},
        {R"({"kind": "call", "call_id": ""})", "phone.arrow.down.left", "Missed call", "/calls"},
        {R"({"kind": "signal", "category": "funding", "account": {"account_id": "a&b"}})", "banknote", "Funding", "/accounts?id=a%26b"},
        {R"({"category": "exec_change", "contact": {"account_id": "c9"}})", "person.badge.plus", "New executive", "/accounts?id=c9"},
        {R"({"kind": "signal", "category": "weather", "account": {"account_id": ""}, "contact": {"account_id": "x"}})", "bolt", "Signal", "/replies"},
        {R"({"kind": "news_item", "category": "hiring"})", "person.3", "Hiring", "/replies"},
    };
    for (const Case& c : cases) {
        const WorkSignal signal{"s", valuesJSON(c.json)};
        EXPECT_EQ(signal.symbol(), QString::fromUtf8(c.symbol)) << c.json;
        EXPECT_EQ(signal.label(), QString::fromUtf8(c.label)) << c.json;
        EXPECT_EQ(signal.webPath(), QString::fromUtf8(c.path)) << c.json;
    }
}

TEST(WorkSignalTest, Headlines) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"contact": {"name": "Ana"}, "account": {"name": "Acme"}})", "Ana · Acme"},
        {R"({"contact": {"name": "Ana", "company": "Beta"}, "account": {"name": ""}})", "Ana"},
        {R"({"contact": {"name": "", "company": "Beta"}})", "Beta"},
        {R"({"title": "Raised a round"})", "Raised a round"},
        {R"({"kind": "engagement", "title": ""})", "Opened"},
    };
    for (const auto& [json, headline] : cases) EXPECT_EQ(WorkSignal("s", valuesJSON(json)).headline(), QString::fromUtf8(headline)) << json;
}

TEST(WorkStepTest, QueueFilterOrderAndDueCount) {
    const auto queue = WorkStep::readQueue(valuesJSON(R"({"items": [
        {"enrollment_id": "paused", "status": "paused", "is_due": true},
        {"enrollment_id": "capital", "status": "Active", "is_due": true},
        {"enrollment_id": "auto", "status": "active", "auto_send": "YES", "is_due": true},
        {"enrollment_id": "later", "status": "active", "auto_send": "no", "due_at": "2025-03-05T09:00:00Z"},
        {"enrollment_id": "scheduled", "status": "active", "is_due": true, "scheduled_email_id": "e1", "due_at": "2025-03-04T08:00:00Z"},
        {"enrollment_id": "undated", "status": "active", "auto_send": null},
        {"enrollment_id": "due-late", "status": "active", "is_due": 1, "due_at": "2025-03-04T12:00:00Z", "scheduled_email_id": ""},
        {"enrollment_id": "due-early", "status": "active", "is_due": "true", "due_at": "2025-03-04T10:00:00Z", "auto_send": 0},
        {"enrollment_id": 5, "status": "active"}
    ]})"));
    QStringList ids;
    for (const auto& step : queue.rows) ids << step.id;
    EXPECT_EQ(ids, (QStringList{"due-early", "due-late", "scheduled", "later", "undated"}));
    EXPECT_EQ(queue.dueCount, 2);
    EXPECT_EQ(WorkStep::readQueue(valuesJSON(R"({"summary": {"due_now": "7"}})")).dueCount, 7);
}

TEST(WorkStepTest, Accessors) {
    const WorkStep bare{"s", valuesJSON("{}")};
    EXPECT_EQ(bare.contactName(), u"Contact");
    EXPECT_EQ(bare.channelSymbol(), u"checkmark.circle");
    EXPECT_EQ(bare.channelLabel(), u"Task");
    EXPECT_EQ(bare.subject(), QString());
    const WorkStep linkedIn{"s", valuesJSON(R"({"channel": "LinkedIn"})")};
    EXPECT_EQ(linkedIn.channelLabel(), u"Task");
    const WorkStep full{"s", valuesJSON(R"({"channel": "sms", "contact": {"name": "", "phone": "", "mobile": "+1 555",
        "account_name": "", "company": "Beta"}, "step": {"subject": "Hi"}})")};
    EXPECT_EQ(full.contactName(), QString());
    EXPECT_FALSE(full.phone());        // the empty phone is found first
    EXPECT_FALSE(full.accountName()); // likewise the empty account name
    EXPECT_EQ(full.channelSymbol(), u"message");
    EXPECT_EQ(full.channelLabel(), u"Text");
    EXPECT_EQ(full.subject(), u"Hi");
}

} // namespace
} // namespace pemmo
