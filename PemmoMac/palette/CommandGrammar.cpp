#include "CommandGrammar.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <initializer_list>

#include "palette/DateRecognizer.h"

namespace pemmo::CommandGrammar {

namespace {

constexpr QRegularExpression::PatternOptions kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr QRegularExpression::PatternOptions kUnicodeCaseless =
    QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The UTF-16 index just after the first `count` user-perceived characters of `text`.
qsizetype afterCharacters(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count && position >= 0 && position < text.size(); ++i) {
        position = finder.toNextBoundary();
    }
    return position < 0 ? text.size() : position;
}

// The rest of `line` after the first of `keywords` that begins it as a whole word (followed by
// the end, ":" or a blank); the rest is normalised.
std::optional<QString> restAfterKeyword(const QString& lowered, const QString& line,
                                        std::initializer_list<const char*> keywords) {
    for (const char* keyword : keywords) {
        const QString word = QString::fromLatin1(keyword);
        if (!lowered.startsWith(word)) continue;
        qsizetype position = afterCharacters(line, word.size());
        if (position >= line.size()) return QString();
        const QChar next = line.at(position);
        if (next != u':' && next != u' ') continue;
        while (position < line.size() && (line.at(position) == u':' || line.at(position) == u' ')) ++position;
        return normalize(line.mid(position));
    }
    return std::nullopt;
}

bool isNumericScalar(char32_t c) {
    return QChar::isNumber(c);
}

Task parseTask(const QString& rest, const QDateTime& now, const QTimeZone& zone) {
    Task task;
    QString working = rest;

    static const QRegularExpression priorityExpression(
        QStringLiteral(R"((?:^|\s)!(high|urgent|important|low|medium|normal)\b)"), kUnicodeCaseless);
    QList<QRegularExpressionMatch> priorities;
    for (auto it = priorityExpression.globalMatch(working); it.hasNext();) priorities.append(it.next());
    // Backwards, so that earlier ranges stay valid and the first priority word wins.
    for (auto m = priorities.crbegin(); m != priorities.crend(); ++m) {
        const QString word = m->captured(1).toLower();
        if (word == u"urgent" || word == u"important") task.priority = QStringLiteral("high");
        else if (word == u"normal") task.priority = QStringLiteral("medium");
        else task.priority = word;
        working.replace(m->capturedStart(0), m->capturedLength(0), QStringLiteral(" "));
    }

    static const QRegularExpression tagExpression(QStringLiteral(R"((?:^|\s)#([\p{L}\p{N}_-]+))"), kUnicode);
    QList<QRegularExpressionMatch> tags;
    for (auto it = tagExpression.globalMatch(working); it.hasNext();) tags.append(it.next());
    for (auto m = tags.crbegin(); m != tags.crend(); ++m) {
        task.tags.prepend(m->captured(1));
        working.replace(m->capturedStart(0), m->capturedLength(0), QStringLiteral(" "));
    }

    if (const std::optional<DueMatch> due = dueDate(working, now, zone)) {
        task.due = due->date;
        working.replace(due->start, due->length, QStringLiteral(" "));
        static const QRegularExpression dangling(
            QStringLiteral(R"(\s+(?:by|on|due|at|before|until|till|for)\s*$)"), kUnicode);
        working.replace(dangling, QStringLiteral(" "));
    }
    task.title = normalize(working);
    return task;
}

Message parseMessage(const QString& rest) {
    Message message;
    if (!rest.startsWith(u'#')) {
        message.text = normalize(rest);
        return message;
    }
    const qsizetype blank = rest.indexOf(u' ');
    const QString first = blank < 0 ? rest : rest.left(blank);
    const QString second = blank < 0 ? QString() : rest.mid(blank + 1);
    const QString channel = first.mid(1);
    if (!channel.isEmpty()) message.channel = channel;
    message.text = normalize(second);
    return message;
}

// A focus command for a rest that starts with a number of minutes; none when it does not.
std::optional<Focus> parseFocus(const QString& rest) {
    if (rest.isEmpty()) return Focus{};
    static const QRegularExpression minutesExpression(QStringLiteral(R"(^(\d{1,3})\s*(m|min|mins|minutes?)?\b)"),
                                                      kUnicode);
    const QRegularExpressionMatch m = minutesExpression.match(rest);
    if (!m.hasMatch()) return std::nullopt;
    Focus focus;
    QString digits;
    bool ascii = true;
    for (const char32_t c : m.captured(0).toUcs4()) {
        if (!isNumericScalar(c)) continue;
        if (c < U'0' || c > U'9') ascii = false;
        digits.append(QChar(char16_t(c)));
    }
    bool ok = false;
    const int value = ascii ? digits.toInt(&ok) : 0;
    focus.minutes = ok ? std::clamp(value, 5, 240) : 25;
    const QString title = normalize(rest.mid(m.capturedEnd(0)));
    if (!title.isEmpty()) focus.title = title;
    return focus;
}

std::optional<Command> bareNumber(const QString& line) {
    const QString digits = phoneDigits(line);
    if (digits.size() < 7) return std::nullopt;
    for (const char32_t c : line.toUcs4()) {
        if (isNumericScalar(c)) continue;
        if (c == U'+' || c == U'-' || c == U'(' || c == U')' || c == U' ' || c == U'.') continue;
        return std::nullopt;
    }
    return Call{digits};
}

} // namespace

const QList<Verb>& verbs() {
    static const QList<Verb> table = {
        {QStringLiteral("task"), {QStringLiteral("task"), QStringLiteral("todo"), QStringLiteral("new task")}, QStringLiteral("task ")},
        {QStringLiteral("focus"), {QStringLiteral("focus"), QStringLiteral("timer")}, QStringLiteral("focus 25")},
        {QStringLiteral("msg"), {QStringLiteral("message"), QStringLiteral("msg")}, QStringLiteral("msg ")},
        {QStringLiteral("call"), {QStringLiteral("call"), QStringLiteral("dial")}, QStringLiteral("call ")},
        {QStringLiteral("search"), {QStringLiteral("find"), QStringLiteral("search")}, QStringLiteral("search ")},
    };
    return table;
}

QString normalize(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"), kUnicode);
    QString out = text;
    out.replace(spaces, QStringLiteral(" "));
    static const QString edge = QStringLiteral(" ,;:\u00B7\u2013\u2014-");
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && edge.contains(out.at(begin))) ++begin;
    while (end > begin && edge.contains(out.at(end - 1))) --end;
    return out.mid(begin, end - begin);
}

QString phoneDigits(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    const auto blank = [](char32_t c) { return QChar::isSpace(c) && !isLineBreak(c); };
    while (begin < end && blank(scalars[begin])) ++begin;
    while (end > begin && blank(scalars[end - 1])) --end;
    QString digits;
    for (qsizetype i = begin; i < end; ++i) {
        if (isNumericScalar(scalars[i])) digits.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalars[i]), 1));
    }
    if (digits.isEmpty()) return {};
    return begin < end && scalars[begin] == U'+' ? QStringLiteral("+") + digits : digits;
}

std::optional<DueMatch> relativeDue(const QString& text, const QDateTime& now, const QTimeZone& zone) {
    // The phrase ends at a word boundary: "next weekend" is no "next week".
    static const QRegularExpression phrase(
        QStringLiteral(R"(\b(the day after tomorrow|day after tomorrow|tomorrow|today|tonight|next week|in\s+(\d{1,3})\s+days?)\b)"
                       R"((?:\s+(?:at\s+)?(\d{1,2})(?::(\d{2}))?\s*(am|pm)?\b)?)"),
        kUnicodeCaseless);
    const QRegularExpressionMatch m = phrase.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString words = m.captured(1).toLower();
    int days = 0;
    if (words.contains(u"day after tomorrow")) days = 2;
    else if (words == u"tomorrow") days = 1;
    else if (words == u"next week") days = 7;
    else if (words.startsWith(u"in")) days = m.captured(2).toInt();
    const QDate day = now.toTimeZone(zone).date().addDays(days);
    if (!day.isValid()) return std::nullopt;
    DueMatch due;
    due.start = m.capturedStart(0);
    due.length = m.capturedLength(0);
    if (m.captured(3).isEmpty()) {
        due.date = day.startOfDay(zone);
        if (!due.date.isValid()) return std::nullopt;
        return due;
    }
    int hour = m.captured(3).toInt();
    const int minute = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const QString half = m.captured(5).toLower();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (half == u"pm" ? 12 : 0);
    } else {
        if (hour > 23) return std::nullopt;
        // "tonight at 8" is in the evening.
        if (words == u"tonight" && hour >= 1 && hour <= 11) hour += 12;
    }
    if (minute > 59) return std::nullopt;
    due.date = DateRecognizer::at(day, QTime(hour, minute), zone);
    if (!due.date.isValid()) return std::nullopt;
    return due;
}

std::optional<DueMatch> dueDate(const QString& text, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<DueMatch> relative = relativeDue(text, now, zone);
    const std::optional<DateRecognizer::Hit> written = DateRecognizer::first(text, now, zone);
    if (!written) return relative;
    if (relative && written->start >= relative->start) return relative;
    QDateTime date = written->date;
    static const QRegularExpression timeWords(QStringLiteral(R"(\d\s*(am|pm)|\d:\d{2}|noon|midnight)"), kUnicode);
    const QString words = text.mid(written->start, written->length).toLower();
    if (!timeWords.match(words).hasMatch()) date = date.toTimeZone(zone).date().startOfDay(zone);
    // A day without a year that has passed means next year's; a stated year stays.
    const QDateTime startOfToday = now.toTimeZone(zone).date().startOfDay(zone);
    if (date < startOfToday && !written->namesYear) {
        const QDateTime local = date.toTimeZone(zone);
        const QDateTime later = DateRecognizer::at(local.date().addYears(1), local.time(), zone);
        if (later.isValid()) date = later;
    }
    DueMatch due;
    due.date = date;
    due.start = written->start;
    due.length = written->length;
    return due;
}

std::optional<Command> parse(const QString& text, const QDateTime& now, const QTimeZone& zone) {
    const QString line = text.trimmed();
    if (line.isEmpty()) return std::nullopt;
    const QString lowered = line.toLower();

    if (auto rest = restAfterKeyword(lowered, line, {"task", "todo"})) return parseTask(*rest, now, zone);
    if (auto rest = restAfterKeyword(lowered, line, {"msg", "say"})) return parseMessage(*rest);
    if (auto rest = restAfterKeyword(lowered, line, {"focus"})) {
        if (auto focus = parseFocus(*rest)) return *focus;
        // Not minutes: the line is tried against the lists that follow.
    }
    if (auto rest = restAfterKeyword(lowered, line, {"call", "dial"})) {
        const QString number = phoneDigits(*rest);
        if (number.size() < 7) return std::nullopt;
        return Call{number};
    }
    if (auto rest = restAfterKeyword(lowered, line, {"add company", "add account", "new company"})) {
        if (rest->isEmpty()) return std::nullopt;
        return AddCompany{*rest};
    }
    if (auto rest = restAfterKeyword(lowered, line, {"open", "go to", "goto"})) {
        if (rest->isEmpty()) return std::nullopt;
        return Navigate{*rest};
    }
    if (auto rest = restAfterKeyword(lowered, line, {"/find", "transcript", "find in transcript", "said"})) {
        if (rest->isEmpty()) return std::nullopt;
        return Transcript{*rest};
    }
    if (auto rest = restAfterKeyword(lowered, line, {"find", "search"})) {
        if (rest->isEmpty()) return std::nullopt;
        return Search{*rest};
    }
    return bareNumber(line);
}

QList<Verb> verbSuggestions(const QString& line) {
    QString started = line.toLower();
    qsizetype lead = 0;
    while (lead < started.size() && started.at(lead).isSpace()) ++lead;
    started = started.mid(lead);
    const QString typed = started.trimmed();
    if (characterCount(typed) < 2) return {};
    QList<Verb> out;
    for (const Verb& verb : verbs()) {
        if (started.startsWith(verb.fill)) continue;
        if (std::any_of(verb.words.cbegin(), verb.words.cend(), [&](const QString& w) { return w.startsWith(typed); })) {
            out.append(verb);
        }
    }
    return out;
}

std::optional<int> matchRank(const PaletteDestination& destination, const QString& query) {
    const QString label = destination.label.toLower();
    const auto any = [&](auto test) {
        return test(label) || std::any_of(destination.keywords.cbegin(), destination.keywords.cend(), test);
    };
    if (any([&](const QString& s) { return s == query; })) return 0;
    if (any([&](const QString& s) { return s.startsWith(query); })) return 1;
    if (any([&](const QString& s) { return s.contains(query); })) return 2;
    return std::nullopt;
}

QList<PaletteDestination> matchDestinations(const QString& term, bool student, int limit) {
    const QString query = term.toLower().trimmed();
    if (query.isEmpty() || limit <= 0) return {};
    QList<std::pair<int, const PaletteDestination*>> ranked;
    const auto visit = [&](const QList<PaletteDestination>& table) {
        for (const PaletteDestination& destination : table) {
            const bool offered = student ? (!destination.nonStudent || destination.studentOnly) : !destination.studentOnly;
            if (!offered) continue;
            if (const std::optional<int> rank = matchRank(destination, query)) ranked.append({*rank, &destination});
        }
    };
    visit(PaletteDestination::all());
    visit(PaletteDestination::createActions());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PaletteDestination> out;
    for (qsizetype i = 0; i < ranked.size() && i < limit; ++i) out.append(*ranked[i].second);
    return out;
}

} // namespace pemmo::CommandGrammar
