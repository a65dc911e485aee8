#pragma once
// The command bar's small English grammar: a typed line becomes a command ("task call the
// supplier tomorrow at 3pm !high #renewal", "msg #sales order shipped", "focus 45 write brief",
// "call" and a number, "open pipeline") or nothing, when it is a question for the assistant. Also
// the verbs suggested while the first word is typed, and the matching of a term against the page
// destinations.
//
// Stateless and pure: no input or output, never fails. Ranges are UTF-16 indices into the text
// they were found in; counts of characters are of user-perceived characters (grapheme clusters).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <variant>

#include "palette/PaletteDestination.h"
#include "foundation/CanonicalText.h"

namespace pemmo::CommandGrammar {

struct Task {
    QString title;
    std::optional<QDateTime> due;
    QString priority = QStringLiteral("medium"); // "high", "medium" or "low"
    QStringList tags;
    bool operator==(const Task&) const = default;
};
struct Message {
    std::optional<QString> channel; // without "#"
    QString text;
    bool operator==(const Message&) const = default;
};
struct Focus {
    int minutes = 25; // 5 to 240
    std::optional<QString> title;
    bool operator==(const Focus&) const = default;
};
struct Call {
    QString number; // "+" and digits only
    bool operator==(const Call&) const = default;
};
struct AddCompany {
    QString query;
    bool operator==(const AddCompany&) const = default;
};
struct Navigate {
    QString query;
    bool operator==(const Navigate&) const = default;
};
struct Search {
    QString query;
    bool operator==(const Search&) const = default;
};
struct Transcript {
    QString query;
    bool operator==(const Transcript&) const = default;
};
using Command = std::variant<Task, Message, Focus, Call, AddCompany, Navigate, Search, Transcript>;

// One verb offered while the first word is typed.
struct Verb {
    QString id;
    QStringList words; // what the typed start is matched against
    QString fill;      // put into the line when the suggestion is taken
    bool operator==(const Verb&) const = default;
};
const QList<Verb>& verbs();

// The command of `text`, or none when the line is no command. `now` and `zone` place due dates.
std::optional<Command> parse(const QString& text, const QDateTime& now,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

// The verbs whose words begin with the raw line's first characters (two at least), in table order.
QList<Verb> verbSuggestions(const QString& line);

// At most `limit` destinations for `term`, best first (ties keep table order).
QList<PaletteDestination> matchDestinations(const QString& term, bool student, int limit);
// 0 (equal), 1 (begins with) or 2 (contains) for a query already lower-cased and trimmed.
std::optional<int> matchRank(const PaletteDestination& destination, const QString& query);

// ---- The pieces the parser is made of; public for their own tests.

// Runs of white space become one blank; " ,;:·–—-" go from both ends.
QString normalize(const QString& text);
// "+" (when the text begins with one) and every numeric character, in order.
QString phoneDigits(const QString& text);
// The count of user-perceived characters (the foundation's).
using pemmo::characterCount;

struct DueMatch {
    QDateTime date;
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const DueMatch&) const = default;
};
// A relative phrase ("tomorrow at 3pm", "in 3 days", "tonight at 8").
std::optional<DueMatch> relativeDue(const QString& text, const QDateTime& now, const QTimeZone& zone);
// The relative phrase or the first written date, whichever comes first (the phrase on a tie).
std::optional<DueMatch> dueDate(const QString& text, const QDateTime& now, const QTimeZone& zone);

} // namespace pemmo::CommandGrammar
