#include "foundation/PersonNames.h"

#include <QHash>
#include <QRegularExpression>
#include <vector>

namespace pemmo {
namespace {

const QHash<QString, QString>& nicknames() {
    static const QHash<QString, QString> table = [] {
        static const char* const pairs[][2] = {
            {"jon", "jonathan"},   {"johnny", "john"},    {"mike", "michael"},   {"bill", "william"},
            {"will", "william"},   {"bob", "robert"},     {"rob", "robert"},     {"dave", "david"},
            {"chris", "christopher"}, {"matt", "matthew"}, {"dan", "daniel"},    {"danny", "daniel"},
            {"jim", "james"},      {"jimmy", "james"},    {"tom", "thomas"},     {"kate", "katherine"},
            {"katie", "katherine"}, {"liz", "elizabeth"}, {"beth", "elizabeth"}, {"jen", "jennifer"},
            {"steve", "stephen"},  {"joe", "joseph"},     {"nick", "nicholas"},  {"tony", "anthony"},
            {"sam", "samuel"},     {"ben", "benjamin"},   {"andy", "andrew"},    {"drew", "andrew"},
            {"rick", "richard"},   {"rich", "richard"},   {"pat", "patrick"},    {"greg", "gregory"},
            {"ed", "edward"},      {"eddie", "edward"},   {"pete", "peter"},     {"ken", "kenneth"},
            {"jeff", "jeffrey"},   {"tim", "timothy"},    {"josh", "joshua"},    {"zach", "zachary"},
            {"nate", "nathan"},    {"meg", "margaret"},   {"maggie", "margaret"}, {"sue", "susan"},
            {"abby", "abigail"},   {"becky", "rebecca"},  {"vicky", "victoria"}, {"gabe", "gabriel"},
            {"alex", "alexander"},
        };
        QHash<QString, QString> t;
        for (const auto& p : pairs) t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return t;
    }();
    return table;
}

QString canonicalGivenName(const QString& token) {
    return nicknames().value(token, token);
}

} // namespace

QStringList personNameTokens(const QString& name) {
    // Each thread its own compiled patterns: matching then shares nothing.
    thread_local const QRegularExpression bracketed(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
    thread_local const QRegularExpression separator(QStringLiteral("\\s[|\u2022\u00b7\u2013\u2014-]\\s"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    thread_local const QRegularExpression nonWord(QStringLiteral("[^a-z0-9' ]+"));

    QString text = name;
    text.replace(bracketed, QStringLiteral(" "));
    if (const auto m = separator.match(text); m.hasMatch()) text.truncate(m.capturedStart());
    if (const qsizetype comma = text.indexOf(u','); comma >= 0) {
        QStringList pieces;
        for (QString piece : {text.left(comma), text.mid(comma + 1)}) {
            if (piece.isEmpty()) continue;
            qsizetype s = 0, e = piece.size();
            while (s < e && (piece[s] == u' ' || piece[s] == u'\t')) ++s;
            while (e > s && (piece[e - 1] == u' ' || piece[e - 1] == u'\t')) --e;
            pieces << piece.mid(s, e - s);
        }
        if (pieces.size() == 2) text = pieces[1] + u' ' + pieces[0];
    }
    text = text.toLower();
    text.replace(nonWord, QStringLiteral(" "));
    return text.split(u' ', Qt::SkipEmptyParts);
}

bool firstNamesMatch(const QString& a, const QString& b) {
    if (a == b) return true;
    if (canonicalGivenName(a) == canonicalGivenName(b)) return true;
    const QString& shorter = b.size() < a.size() ? b : a;
    const QString& longer = b.size() < a.size() ? a : b;
    return shorter.size() >= 3 && longer.startsWith(shorter);
}

int editDistance(const QString& a, const QString& b) {
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    std::vector<int> row(size_t(y.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row.back();
}

bool personNamesMatch(const QString& a, const QString& b) {
    const QStringList x = personNameTokens(a);
    const QStringList y = personNameTokens(b);
    if (x.isEmpty() || y.isEmpty()) return false;
    if (x == y) return true;
    if (x.size() == 1 || y.size() == 1) {
        const QStringList& single = x.size() == 1 ? x : y;
        const QStringList& other = x.size() == 1 ? y : x;
        if (other.size() > 1 && single.first().size() > 2) return firstNamesMatch(single.first(), other.first());
        return false;
    }
    if (!firstNamesMatch(x.first(), y.first())) return false;
    const QString& lastX = x.last();
    const QString& lastY = y.last();
    if (lastX == lastY) return true;
    if (std::max(lastX.size(), lastY.size()) >= 4) return editDistance(lastX, lastY) < 3;
    return false;
}

} // namespace pemmo
