// The built-in tables of every interface language against English: every key present, the same
// placeholders, plural groups the language can fill, and no text left in English unless that
// language's list says the text reads the same there. A failure names the language, the module file
// and the key, so an incomplete table shows where it stops.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "foundation/L10n.h"
#include "platform/UserText.h"

using namespace pemmo;

namespace {

struct TableText {
    QString module;
    QString key;
    QString text;
};

// One language's tables in file order, as the program ships them.
std::vector<TableText> tablesOf(const QString& lang) {
    std::vector<TableText> texts;
    QDir dir(QStringLiteral(":/l10n/") + lang);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it) texts.push_back({name, it.key(), it.value().toString()});
    }
    return texts;
}

// The placeholders these tables write: "%@", "%lld" and its kin, "%s", "%f", each optionally
// numbered ("%2$@"), and Qt's "%1". Each reads as its argument's number and spelling, so a reordered
// text with positions compares equal to the English one.
QStringList placeholders(const QString& text) {
    static const QRegularExpression conversion(QStringLiteral("%%|%(?:(\\d+)\\$)?(@|(?:ll|l|h|q)?[dDiuUxX]|s|f)|%(\\d+)(?!\\$)"));
    QStringList found;
    int next = 0;
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == u"%%") continue;
        if (m.hasCaptured(3)) {
            found << QStringLiteral("arg %1").arg(m.captured(3));
            continue;
        }
        const int position = m.hasCaptured(1) ? m.captured(1).toInt() : ++next;
        found << QStringLiteral("%1:%2").arg(position).arg(m.captured(2));
    }
    found.sort();
    return found;
}

// What L10n::format would take for a conversion beyond those above ("% s" in "100 % sicher"), which
// would swallow the text around it once the text is filled.
int strayConversions(const QString& text) {
    static const QRegularExpression loose(QStringLiteral("%%|%(\\d+\\$)?[-+ 0#']*\\d*(\\.\\d*)?[hlqLzjt]*[@dDiuUxXoOfFeEgGcsSaA]"));
    int stray = 0;
    for (auto it = loose.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured(0);
        if (match != u"%%" && placeholders(match).isEmpty()) ++stray;
    }
    return stray;
}

struct PluralGroup {
    qsizetype at;
    int forms;
};

// The plural groups "{…|…}" of a text, with where each starts and how many forms it lists.
std::vector<PluralGroup> pluralGroups(const QString& text) {
    static const QRegularExpression group(QStringLiteral("\\{([^{}]*\\|[^{}]*)\\}"));
    std::vector<PluralGroup> groups;
    for (auto it = group.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        groups.push_back({m.capturedStart(), int(m.captured(1).count(u'|')) + 1});
    }
    return groups;
}

// Whether a count conversion comes before `at`: only then does L10n::format fill the group.
bool countBefore(const QString& text, qsizetype at) {
    static const QRegularExpression count(QStringLiteral("%(?:\\d+\\$)?(?:ll|l|h|q)?[dDiuU]"));
    const QRegularExpressionMatch m = count.match(QStringView(text).first(at));
    return m.hasMatch();
}

// A text that stays the same everywhere: the product's names, placeholders, figures and marks.
bool isNameOrMarks(const QString& text) {
    static const QRegularExpression names(QStringLiteral("\\b(Pemmo|Oru|Pulse|Meet)\\b"));
    static const QRegularExpression conversion(QStringLiteral("%(\\d+\\$)?(@|(ll|l)?[diu])"));
    QString rest = text;
    rest.remove(conversion).remove(names);
    for (const QChar c : rest)
        if (c.isLetter()) return false;
    return true;
}

// The texts a language keeps as in English, from its list beside its tables in the source tree.
QSet<QString> sameAsEnglish(const QString& lang) {
    QSet<QString> texts;
    QFile file(qEnvironmentVariable("PEMMO_SOURCE_DIR") + QStringLiteral("/PemmoMac/resources/l10n/") + lang +
               QStringLiteral("/same-as-english.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return texts;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (!line.isEmpty() && !line.startsWith(u'#')) texts.insert(line);
    return texts;
}

// Tables a language shipped before its translation was complete: a language holding no more than
// these is not yet translated, and is skipped (and named) instead of failing on every key.
bool onlyFirstTexts(const std::vector<TableText>& texts) {
    for (const TableText& t : texts)
        if (t.module != u"foundation.json" && t.module != u"shell-menu.json") return false;
    return true;
}

// Every interface language but English, the table the others are read against.
std::vector<std::string> translatedLanguages() {
    std::vector<std::string> codes;
    for (const QString& code : L10n::interfaceCodes())
        if (code != L10n::fallbackLanguage) codes.push_back(code.toStdString());
    return codes;
}

class L10nTable : public ::testing::TestWithParam<std::string> {};

TEST_P(L10nTable, MatchesEnglish) {
    const QString lang = QString::fromStdString(GetParam());
    const std::vector<TableText> texts = tablesOf(lang);
    if (onlyFirstTexts(texts)) GTEST_SKIP() << lang.toStdString() << " holds only its first texts; not checked yet";

    ASSERT_FALSE(qEnvironmentVariable("PEMMO_SOURCE_DIR").isEmpty());
    // A key stands for one text however many modules use it: the loader keeps the first file's.
    QHash<QString, const TableText*> translated;
    for (const TableText& t : texts) {
        if (const TableText* first = translated.value(t.key)) {
            EXPECT_EQ(t.text.toStdString(), first->text.toStdString()) << lang.toStdString() << ": \"" << t.key.toStdString() << "\" reads differently in "
                                           << first->module.toStdString() << " and " << t.module.toStdString();
            continue;
        }
        translated.insert(t.key, &t);
    }
    const QSet<QString> same = sameAsEnglish(lang);
    const int forms = int(L10n::pluralCategories(lang).size());

    for (const TableText& english : tablesOf(QStringLiteral("en"))) {
        const std::string where = lang.toStdString() + '/' + english.module.toStdString() + ": \"" + english.key.toStdString() + '"';
        const TableText* t = translated.value(english.key);
        if (!t) {
            ADD_FAILURE() << where << " is missing";
            continue;
        }
        const QString& text = t->text;
        EXPECT_EQ(placeholders(text), placeholders(english.text)) << where << " → \"" << text.toStdString() << '"';
        EXPECT_LE(strayConversions(text), strayConversions(english.text))
            << where << " → \"" << text.toStdString() << "\" has a \"%\" that reads as a placeholder";

        const auto groups = pluralGroups(text);
        if (!pluralGroups(english.text).empty() && countBefore(english.text, english.text.size())) {
            EXPECT_FALSE(groups.empty()) << where << " → \"" << text.toStdString() << "\" has no plural forms";
        }
        for (const PluralGroup& g : groups) {
            EXPECT_EQ(g.forms, forms) << where << " → \"" << text.toStdString() << "\": a plural group needs " << forms << " forms";
            EXPECT_TRUE(countBefore(text, g.at)) << where << " → \"" << text.toStdString() << "\": a plural group before any count";
        }

        if (text == english.text && !isNameOrMarks(text)) {
            EXPECT_TRUE(same.contains(text)) << where << " is still English; if " << lang.toStdString()
                                             << " says it the same way, list it in l10n/" << lang.toStdString() << "/same-as-english.txt";
        }
        EXPECT_FALSE(text.trimmed().isEmpty() && !english.text.trimmed().isEmpty()) << where << " is empty";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, L10nTable, ::testing::ValuesIn(translatedLanguages()),
                         [](const auto& info) { return info.param; });

TEST(L10nPlural, CategoriesOfEachLanguage) {
    struct Case {
        const char* lang;
        qint64 count;
        const char* category;
    };
    const Case cases[] = {
        {"en", 0, "other"}, {"en", 1, "one"}, {"en", 2, "other"}, {"de", 0, "other"}, {"de", 1, "one"},
        {"de", 21, "other"}, {"it", 1, "one"}, {"es", 0, "other"}, {"pt", 1, "one"}, {"pt", 2, "other"},
        {"fr", 0, "one"}, {"fr", 1, "one"}, {"fr", 2, "other"}, {"fr", 1000000, "other"},
    };
    for (const Case& c : cases) {
        const QString lang = QString::fromLatin1(c.lang);
        EXPECT_EQ(L10n::pluralCategory(lang, c.count), QString::fromLatin1(c.category)) << c.lang << ' ' << c.count;
        EXPECT_TRUE(L10n::pluralCategories(lang).contains(QString::fromLatin1(c.category))) << c.lang;
    }
    // A group whose forms are not the language's categories is not guessed at.
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {a|b|c}"), {QStringLiteral("1")}), QStringLiteral("1 {a|b|c}"));
    L10n::setLanguage(saved);
}

// The groups of the shipped tables read right for 0, 1 and 2 in their own language.
TEST(L10nPlural, CountedTextsFollowTheirLanguage) {
    struct Case {
        const char* lang;
        const char* key;
        QStringList arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"de", "%lld of %lld goals addressed", {"1", "3"}, "1 von 3 Zielen angesprochen"},
        {"de", "%lld of %lld goals addressed", {"1", "1"}, "1 von 1 Ziel angesprochen"},
        {"de", "%lld facts on screen are hidden", {"1"}, "1 Fakt ist ausgeblendet"},
        {"de", "%lld facts on screen are hidden", {"0"}, "0 Fakten sind ausgeblendet"},
        {"fr", "%lld of %lld goals addressed", {"0", "3"}, "0 objectif abordé sur 3"},
        {"fr", "%lld of %lld goals addressed", {"2", "3"}, "2 objectifs abordés sur 3"},
        {"fr", "%lld new messages", {"0"}, "0 nouveau message"},
        {"fr", "%lld new messages", {"5"}, "5 nouveaux messages"},
    };
    const QString saved = L10n::language();
    for (const Case& c : cases) {
        L10n::setLanguage(QString::fromLatin1(c.lang));
        EXPECT_EQ(L10n::format(L10n::string(QString::fromUtf8(c.key)), c.arguments), QString::fromUtf8(c.expected))
            << c.lang << ": " << c.key << ' ' << c.arguments.join(u',').toStdString();
    }
    L10n::setLanguage(saved);
}

// A word that is a verb in one place and a noun in another has a key for each meaning: the
// translations differ wherever the language tells them apart.
TEST(L10nMeanings, VerbsAndNounsHaveKeysOfTheirOwn) {
    const struct {
        const char* one;
        const char* other;
        QStringList languages; // those that tell the two meanings apart
    } pairs[] = {{"Record (verb)", "Record", {"fr", "es", "pt", "de"}},
                 {"Review (verb)", "Review", {"fr", "es", "pt", "de"}},
                 {"Call (verb)", "Call", {"fr", "es", "pt", "de", "it"}},
                 {"Recording (noun)", "Recording", {"es", "pt"}},
                 {"Account (user)", "Account", {"de"}}};
    for (const auto& p : pairs) {
        for (const QString& lang : p.languages)
            EXPECT_NE(L10n::string(QString::fromUtf8(p.one), lang), L10n::string(QString::fromUtf8(p.other), lang))
                << lang.toStdString() << ": " << p.one << " / " << p.other;
        EXPECT_EQ(L10n::string(QString::fromUtf8(p.one), QStringLiteral("en")),
                  L10n::string(QString::fromUtf8(p.other), QStringLiteral("en")));
    }
    // Key names read as the language's keyboard has them, as its texts write them.
    EXPECT_EQ(L10n::keys(QStringLiteral("Ctrl+Shift+V")), QStringLiteral("Ctrl+Shift+V"));
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(L10n::keys(QStringLiteral("Ctrl+Alt+P · Ctrl+Shift+B")), QStringLiteral("Strg+Alt+P · Strg+Umschalt+B"));
    EXPECT_EQ(L10n::keys(QStringLiteral("Super+Alt+Space")), QStringLiteral("Super+Alt+Leertaste"));
    L10n::setLanguage(saved);
}

// The fit check tells the interface's own words (never shortened) from data (which may be).
TEST(L10nInterfaceTexts, OurWordsFilledWithShortValuesAreOursAndDataIsNot) {
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("de"));
    const struct {
        QString text;
        bool ours;
    } cases[] = {
        {L10n::string(QStringLiteral("Decisions")), true},
        {L10n::format(L10n::string(QStringLiteral("Read from the call's name tags at %@")), {QStringLiteral("0:08")}), true},
        {L10n::format(L10n::string(QStringLiteral("%lld decisions waiting")), {QStringLiteral("1")}), true},
        {L10n::format(L10n::string(QStringLiteral("%lld decisions waiting")), {QStringLiteral("4")}), true},
        // A long filling is the data's: a title, an address.
        {L10n::format(L10n::string(QStringLiteral("Oru thinks this is %@")), {QStringLiteral("Director of Information Technology")}), false},
        // A text made of placeholders says nothing of whose words fill it.
        {QStringLiteral("Renewal review · Globex"), false},
        {QStringLiteral("Quarterly business review with the Globex procurement team"), false},
        // Another language's words are not this one's.
        {QStringLiteral("Decisions"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::isInterfaceText(c.text), c.ours) << c.text.toStdString();
    L10n::setLanguage(saved);
}

// Every text a view shows goes through the tables: inside a QObject's member an unqualified tr()
// is Qt's own translator (which has no tables here and answers in English), so the sources call
// L10n::tr and never a bare tr(). The platform layer sits below the tables: its texts for people
// go through userText(), whose keys are the tables' too, in every language.
TEST(L10nCallSites, NoTextGoesToQtsTranslator) {
    const QString root = qEnvironmentVariable("PEMMO_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    static const QRegularExpression call(QStringLiteral(R"((?<![\w:.>~])tr\s*\(|QObject::tr\s*\(|QCoreApplication::translate\s*\()"));
    static const QRegularExpression qtTranslator(QStringLiteral(R"(QObject::tr\s*\(|QCoreApplication::translate\s*\()"));
    static const QRegularExpression userTextCall(QStringLiteral(R"re(\buserText\("((?:[^"\\]|\\.)*)"\))re"));
    QStringList found;
    QStringList platformKeys; // "file:line: key"
    QDirIterator it(root + QStringLiteral("/PemmoMac"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool platform = path.contains(QStringLiteral("/PemmoMac/platform/"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        int n = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            ++n;
            const QString text = QString::fromUtf8(line);
            if (platform) {
                for (auto m = userTextCall.globalMatch(text); m.hasNext();) platformKeys << QStringLiteral("%1:%2: %3").arg(QDir(root).relativeFilePath(path)).arg(n).arg(m.next().captured(1));
                if (!qtTranslator.match(text).hasMatch()) continue;
            }
            if (text.trimmed().startsWith(QStringLiteral("//")) || text.contains(QStringLiteral("QString tr(const char* key)"))) continue;
            if (call.match(text).hasMatch()) found << QStringLiteral("%1:%2: %3").arg(QDir(root).relativeFilePath(path)).arg(n).arg(text.trimmed());
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    EXPECT_FALSE(platformKeys.isEmpty());
    for (const QString& where : std::as_const(platformKeys)) {
        const QString key = where.section(QStringLiteral(": "), 1);
        for (const QString& code : L10n::interfaceCodes()) {
            if (code == L10n::fallbackLanguage) continue;
            EXPECT_NE(L10n::string(key, code), key) << code.toStdString() << " has no text for " << where.toStdString();
        }
    }
    EXPECT_EQ(pemmo::userText("The meeting window is gone."), L10n::string(QStringLiteral("The meeting window is gone.")))
        << "the platform's texts do not reach the tables";
}

} // namespace
