// The grammar as tables: typed lines into commands at a fixed moment and zone, the verbs offered
// while the first word is typed, the written dates the recogniser finds, and the destinations a
// term finds.
#include <gtest/gtest.h>

#include "palette/CommandGrammar.h"
#include "palette/DateRecognizer.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

namespace G = CommandGrammar;

const QTimeZone kUTC = QTimeZone::utc();
// A Wednesday.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 0), kUTC);

QDateTime at(int y, int m, int d, int h = 0, int min = 0, const QTimeZone& zone = kUTC) {
    return QDateTime(QDate(y, m, d), QTime(h, min), zone);
}

G::Task task(const char* title, std::optional<QDateTime> due = std::nullopt, const char* priority = "medium",
             QStringList tags = {}) {
    return G::Task{QString::fromUtf8(title), due, QString::fromLatin1(priority), tags};
}

std::string describe(const std::optional<G::Command>& command) {
    if (!command) return "none";
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, G::Task>) {
                return "task '" + c.title.toStdString() + "' due " +
                       (c.due ? c.due->toUTC().toString(Qt::ISODate).toStdString() : "none") + " " +
                       c.priority.toStdString() + " [" + c.tags.join(u',').toStdString() + "]";
            } else if constexpr (std::is_same_v<T, G::Message>) {
                return "message #" + c.channel.value_or(QStringLiteral("-")).toStdString() + " '" + c.text.toStdString() + "'";
            } else if constexpr (std::is_same_v<T, G::Focus>) {
                return "focus " + std::to_string(c.minutes) + " '" + c.title.value_or(QStringLiteral("-")).toStdString() + "'";
            } else if constexpr (std::is_same_v<T, G::Call>) {
                return "call " + c.number.toStdString();
            } else {
                return "query '" + c.query.toStdString() + "'";
            }
        },
        *command);
}

TEST(CommandGrammar, parsesLinesIntoCommands) {
    struct Case {
        const char* line;
        std::optional<G::Command> expected;
    };
    const Case cases[] = {
        // Not commands.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"hello there", std::nullopt},
        {"tasks for today", std::nullopt},
        // Tasks: keyword case, priority, tags.
        {"Task: Call the supplier", task("Call the supplier")},
        {"task", task("")},
        {"todo renew contract !URGENT #acme #q3", task("renew contract", std::nullopt, "high", {"acme", "q3"})},
        {"task x!high", task("x!high")},
        {"task !highest", task("!highest")},
        {"task !low then !urgent", task("then", std::nullopt, "low")},
        {"task ship #Q3 #q3 #re-new_al", task("ship", std::nullopt, "medium", {"Q3", "q3", "re-new_al"})},
        // Relative phrases.
        {"task call the supplier tomorrow at 3pm", task("call the supplier", at(2026, 3, 5, 15))},
        {"task send deck by tomorrow", task("send deck", at(2026, 3, 5))},
        {"task review in 3 days", task("review", at(2026, 3, 7))},
        {"task sync tomorrow at 3", task("sync", at(2026, 3, 5, 3))},
        {"task pay the day after tomorrow 12am", task("pay", at(2026, 3, 6, 0))},
        {"task plan next week", task("plan", at(2026, 3, 11))},
        // "tonight at 8" is the evening; "tonight" alone the day.
        {"task email tonight at 8", task("email", at(2026, 3, 4, 20))},
        {"task email tonight at 8:15am", task("email", at(2026, 3, 4, 8, 15))},
        {"task email tonight", task("email", at(2026, 3, 4))},
        // A relative phrase ends at a word boundary.
        {"task plan next weekend", task("plan next weekend")},
        // No 12-hour hour 13; nothing else in the line names a date.
        {"task call the day after tomorrow at 13pm", task("call the day after tomorrow at 13pm")},
        // Written dates: no time gives the day's start, a passed yearless day moves a year on, a
        // stated year stays.
        {"task call Friday", task("call", at(2026, 3, 6))},
        {"task call on Wed", task("call", at(2026, 3, 11))},
        {"task call on Friday at 3:30 pm", task("call", at(2026, 3, 6, 15, 30))},
        {"task renew March 10th", task("renew", at(2026, 3, 10))},
        {"task pay rent by Mar 1", task("pay rent", at(2027, 3, 1))},
        {"task file taxes 2024-03-14", task("file taxes", at(2024, 3, 14))},
        {"task book 14 April 2027 for review", task("book for review", at(2027, 4, 14))},
        {"task review 3/14", task("review", at(2026, 3, 14))},
        {"task call at noon", task("call", at(2026, 3, 4, 12))},
        // The relative phrase wins when it comes first or ties; a written date that comes first wins.
        {"task demo tomorrow at 9am not Friday", task("demo not Friday", at(2026, 3, 5, 9))},
        {"task demo Friday or tomorrow", task("demo or tomorrow", at(2026, 3, 6))},
        // Messages.
        {"msg #sales order shipped", G::Message{QStringLiteral("sales"), QStringLiteral("order shipped")}},
        {"say hi", G::Message{std::nullopt, QStringLiteral("hi")}},
        {"msg #", G::Message{std::nullopt, QString()}},
        {"msg #sales", G::Message{QStringLiteral("sales"), QString()}},
        {"msg", G::Message{std::nullopt, QString()}},
        // Focus.
        {"focus", G::Focus{25, std::nullopt}},
        {"focus 90m deep work", G::Focus{90, QStringLiteral("deep work")}},
        {"focus 2", G::Focus{5, std::nullopt}},
        {"focus 600", G::Focus{240, std::nullopt}},
        {"focus 1000", std::nullopt},
        {"focus 25 minutes", G::Focus{25, std::nullopt}},
        {"focus 25 MIN plan", G::Focus{25, QStringLiteral("MIN plan")}},
        {"focus deep work", std::nullopt},
        {"focus \u0664\u0665 calm", G::Focus{25, QStringLiteral("calm")}},
        // Calls and bare numbers.
        {"call 555-1234", G::Call{QStringLiteral("5551234")}},
        {"call 555123", std::nullopt},
        {"call the office", std::nullopt},
        {"dial +1 (415) 555-0100", G::Call{QStringLiteral("+14155550100")}},
        {"call front desk 415 555 010", G::Call{QStringLiteral("415555010")}},
        {"+44 20 7946 0958", G::Call{QStringLiteral("+442079460958")}},
        {"+44 20 7946 0958 ext 2", std::nullopt},
        {"5551234", G::Call{QStringLiteral("5551234")}},
        {"555123", std::nullopt},
        // Queries.
        {"open", std::nullopt},
        {"search", std::nullopt},
        {"go to pipeline", G::Navigate{QStringLiteral("pipeline")}},
        {"goto:pipeline", G::Navigate{QStringLiteral("pipeline")}},
        {"go  to pipeline", std::nullopt},
        {"said pricing", G::Transcript{QStringLiteral("pricing")}},
        {"/find pricing", G::Transcript{QStringLiteral("pricing")}},
        {"find in transcript pricing", G::Transcript{QStringLiteral("pricing")}},
        {"transcript", std::nullopt},
        {"find pricing", G::Search{QStringLiteral("pricing")}},
        {"add account Acme Corp.", G::AddCompany{QStringLiteral("Acme Corp.")}},
        {"new company: Acme -", G::AddCompany{QStringLiteral("Acme")}},
        {"new company, Acme", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<G::Command> got = G::parse(QString::fromUtf8(c.line), kNow, kUTC);
        EXPECT_EQ(describe(got), describe(c.expected)) << "line: '" << c.line << "'";
        EXPECT_TRUE(got == c.expected) << "line: '" << c.line << "'";
    }
}

TEST(CommandGrammar, placesTimesAcrossDaylightSavingChanges) {
    const QTimeZone york("America/New_York");
    ASSERT_TRUE(york.isValid());
    // 2026-03-08 02:30 does not exist in New York: the clocks jump from 02:00 to 03:00.
    const auto skipped = G::parse(QStringLiteral("task x tomorrow at 2:30"), at(2026, 3, 7, 12, 0, york), york);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(std::get<G::Task>(*skipped).due, at(2026, 3, 8, 7, 0)); // 03:00 EDT
    // 2026-11-01 01:30 happens twice: the first (EDT) is taken.
    const auto doubled = G::parse(QStringLiteral("task x tomorrow at 1:30"), at(2026, 10, 31, 12, 0, york), york);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(std::get<G::Task>(*doubled).due, at(2026, 11, 1, 5, 30));
    // Days are counted on the calendar, not in 24-hour steps.
    const auto week = G::parse(QStringLiteral("task x next week"), at(2026, 3, 5, 12, 0, york), york);
    EXPECT_EQ(std::get<G::Task>(*week).due, at(2026, 3, 12, 0, 0, york));
}

TEST(CommandGrammar, suggestsVerbsForTheFirstWord) {
    struct Case {
        const char* line;
        QStringList ids;
    };
    const Case cases[] = {
        {"ta", {"task"}},       {"fi", {"search"}},  {"se", {"search"}}, {"ti", {"focus"}},
        {"ne", {"task"}},       {"t", {}},           {"task ", {}},     {"  Ca", {"call"}},
        {"focus 2", {}},        {"m", {}},           {"ms", {"msg"}},   {"\n di", {"call"}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const G::Verb& verb : G::verbSuggestions(QString::fromUtf8(c.line))) ids.append(verb.id);
        EXPECT_EQ(ids, c.ids) << "line: '" << c.line << "'";
    }
}

TEST(CommandGrammar, normalisesAndCountsCharacters) {
    EXPECT_EQ(G::normalize(QStringLiteral("  \u2013 buy \t  milk;  ")), QStringLiteral("buy milk"));
    EXPECT_EQ(G::normalize(QStringLiteral("a-b")), QStringLiteral("a-b"));
    EXPECT_EQ(G::phoneDigits(QStringLiteral(" +1 (415) 555-0100 ")), QStringLiteral("+14155550100"));
    EXPECT_EQ(G::phoneDigits(QStringLiteral("none")), QString());
    // One flag and one accented letter written with a combining mark: two characters.
    EXPECT_EQ(G::characterCount(QStringLiteral("\U0001F1EE\U0001F1F9e\u0301")), 2);
}

TEST(DateRecognizer, findsTheFirstWrittenDateWithItsRange) {
    struct Case {
        const char* text;
        QDateTime date;
        const char* words; // the reported range
        bool namesYear;
    };
    const Case cases[] = {
        {"lunch next Tuesday with Ann", at(2026, 3, 10), "next Tuesday", false},
        {"call this fri", at(2026, 3, 6), "this fri", false},
        {"on sat maybe", at(2026, 3, 7), "on sat", false},
        {"ship Mar 3, 2027 at 5pm", at(2027, 3, 3, 17), "Mar 3, 2027 at 5pm", true},
        {"the 3rd of June", at(2026, 6, 3), "3rd of June", false},
        {"due 2025-12-01 15:00", at(2025, 12, 1, 15), "2025-12-01 15:00", true},
        {"at midnight then", at(2026, 3, 4, 0), "at midnight", false},
        {"Friday 25:00", at(2026, 3, 6), "Friday", false},
        {"dinner at 7:45 pm", at(2026, 3, 4, 19, 45), "at 7:45 pm", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto hit = DateRecognizer::first(text, kNow, kUTC);
        ASSERT_TRUE(hit) << c.text;
        EXPECT_EQ(hit->date, c.date) << c.text;
        EXPECT_EQ(text.mid(hit->start, hit->length), QString::fromUtf8(c.words)) << c.text;
        EXPECT_EQ(hit->namesYear, c.namesYear) << c.text;
    }
    for (const char* text : {"I sat down", "version 3.5", "room 12", "February 30"}) {
        EXPECT_FALSE(DateRecognizer::first(QString::fromUtf8(text), kNow, kUTC)) << text;
    }
}

TEST(PaletteDestination, matchesTermsByRankThenTableOrder) {
    L10n::setLanguage(QStringLiteral("en"));
    struct Case {
        const char* term;
        bool student;
        QStringList ids;
    };
    const Case cases[] = {
        {"   ", false, {}},
        {"inbox", false, {"replies", "email"}},
        {"new", false, {"new-account", "new-contact", "new-deal", "new-whiteboard"}},
        {"settings", false, {"native-settings", "settings"}},
        {"deal", false, {"pipeline", "deal-rooms", "new-deal"}},
        {"meet", false, {"chat", "calendar", "schedule"}},
        {"to", false, {"dashboard", "tasks", "accounts"}},
        {" Pipe", false, {"pipeline"}},
        {"memory", false, {"oru-memory"}},
        {"tests", false, {}},
        {"tests", true, {"tests"}},
        {"settings", true, {"native-settings"}},
        {"pipeline", true, {}},
        {"study", true, {"library"}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const PaletteDestination& d : G::matchDestinations(QString::fromUtf8(c.term), c.student, 4)) ids.append(d.id);
        EXPECT_EQ(ids, c.ids) << "term: '" << c.term << "' student " << c.student;
    }
    EXPECT_EQ(PaletteDestination::all().size(), 21);
    EXPECT_EQ(PaletteDestination::createActions().size(), 5);
}

} // namespace
} // namespace pemmo
