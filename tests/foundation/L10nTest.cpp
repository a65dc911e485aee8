#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/L10n.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {

void writeTable(const QString& root, const QString& lang, const QString& module, const QByteArray& json) {
    QDir().mkpath(root + u'/' + lang);
    QFile file(root + u'/' + lang + u'/' + module + QStringLiteral(".json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// Two roots standing in for the built-in tables and a second source of tables, restored after.
class L10nFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = L10n::language();
        ASSERT_TRUE(first_.isValid() && second_.isValid());
        writeTable(first_.path(), "en", "a", R"({"Hello": "Hello", "Only English": "Only English", "Empty in German": "Filled"})");
        writeTable(first_.path(), "en", "b", R"({"Second module": "Second module"})");
        writeTable(first_.path(), "de", "a", R"({"Hello": "Hallo", "Empty in German": ""})");
        writeTable(second_.path(), "de", "a", R"({"Hello": "Servus", "From second": "Aus der Zweiten"})");
        L10n::setResourceRootsForTesting({first_.path(), second_.path()});
    }
    void TearDown() override {
        L10n::setResourceRootsForTesting({});
        L10n::setLanguage(saved_);
    }
    QTemporaryDir first_, second_;
    QString saved_;
};

} // namespace

TEST_F(L10nFixture, LooksUpInLanguageThenEnglishThenKey) {
    L10n::setLanguage("de");
    EXPECT_EQ(L10n::string("Hello"), "Hallo");                     // first folder wins
    EXPECT_EQ(L10n::string("From second"), "Aus der Zweiten");     // second folder searched next
    EXPECT_EQ(L10n::string("Only English"), "Only English");       // English fallback
    EXPECT_EQ(L10n::string("Second module"), "Second module");     // every module file is merged
    EXPECT_EQ(L10n::string("Nowhere at all"), "Nowhere at all");   // the key itself
    EXPECT_EQ(L10n::string("Empty in German"), "");                // an empty translation stays empty
    EXPECT_EQ(L10n::string("Hello", QStringLiteral("en")), "Hello");
    EXPECT_EQ(L10n::string("Hello", std::nullopt, u"Other"), "Hello"); // no such table: the key
}

TEST_F(L10nFixture, UnknownLanguageFallsBackToEnglish) {
    L10n::setLanguage("xx");
    EXPECT_EQ(L10n::language(), "xx");
    EXPECT_EQ(L10n::string("Empty in German"), "Filled");
    EXPECT_TRUE(L10n::bundles("xx").isEmpty());
}

TEST_F(L10nFixture, ChangingLanguageDropsLoadedTables) {
    L10n::setLanguage("fr");
    EXPECT_EQ(L10n::string("Hello"), "Hello");
    writeTable(second_.path(), "fr", "a", R"({"Hello": "Bonjour"})");
    L10n::setLanguage("fr"); // the same language keeps what was loaded
    EXPECT_EQ(L10n::string("Hello"), "Hello");
    L10n::setLanguage("de");
    L10n::setLanguage("fr"); // a change empties the cache: the new folder is found
    EXPECT_EQ(L10n::string("Hello"), "Bonjour");
    EXPECT_EQ(L10n::bundles("fr"), QStringList{second_.path() + "/fr"});
}

TEST_F(L10nFixture, LookupsFromManyThreadsWhileLanguageChanges) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString hello = L10n::string("Hello");
                const QString empty = L10n::string("Empty in German");
                if (hello != "Hallo" && hello != "Hello") ++wrong;
                if (empty != "" && empty != "Filled") ++wrong;
                const QString lang = L10n::language();
                if (lang != "de" && lang != "en") ++wrong;
                ++lookups;
            }
        });
    }
    // Keep changing the language until the readers have done plenty of lookups meanwhile.
    for (int i = 0; lookups.load() < 20000 && i < 10000000; ++i) L10n::setLanguage(i % 2 ? "de" : "en");
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
}

TEST(L10n, BuiltInTablesAreLinked) {
    EXPECT_EQ(L10n::string("just now", QStringLiteral("de")), "gerade eben");
    EXPECT_EQ(L10n::string("just now", QStringLiteral("en")), "just now");
    EXPECT_EQ(L10n::resourceRoots(), QStringList{":/l10n"});
    // The English table is complete: every key of every language exists in English.
    for (const QString& lang : L10n::interfaceCodes()) {
        QDir dir(":/l10n/" + lang);
        EXPECT_TRUE(dir.exists()) << lang.toStdString();
    }
}

TEST(L10n, EnglishTableIsComplete) {
    // Every key that any language translates exists in English, so a text never falls through to
    // its key in English. Every module's files are checked together.
    QSet<QString> english;
    QDir enDir(":/l10n/en");
    for (const QString& name : enDir.entryList({"*.json"}, QDir::Files)) {
        QFile file(enDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it) english.insert(it.key());
    }
    for (const QString& lang : QDir(":/l10n").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir dir(":/l10n/" + lang);
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString where = lang + u'/' + name;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            EXPECT_TRUE(doc.isObject()) << where.toStdString() << ": " << error.errorString().toStdString();
            const QJsonObject table = doc.object();
            for (auto it = table.begin(); it != table.end(); ++it) {
                EXPECT_TRUE(it.value().isString()) << where.toStdString() << ": " << it.key().toStdString();
                EXPECT_TRUE(english.contains(it.key())) << "missing in English: " << where.toStdString() << ": " << it.key().toStdString();
            }
        }
    }
}

TEST(L10n, NoTextNamesTheMacOrItsFacilities) {
    // Keys keep the design's English; what a person reads names this desktop's counterparts
    // ("this computer", the desktop's settings, the status area, the taskbar, the file manager, Ctrl).
    const QRegularExpression mac(QStringLiteral("\\bMac\\b|macOS|Macintosh|\\bFinder\\b|\\bDock\\b|System Settings|"
                                                "System Preferences|menu bar|\\bnotch\\b|\u2318"),
                                 QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(mac.isValid());
    int checked = 0;
    for (const QString& lang : QDir(":/l10n").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir dir(":/l10n/" + lang);
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = table.begin(); it != table.end(); ++it) {
                ++checked;
                EXPECT_FALSE(mac.match(it.value().toString()).hasMatch())
                    << lang.toStdString() << '/' << name.toStdString() << ": " << it.value().toString().toStdString();
            }
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(L10n, InterfaceCodeOfTags) {
    struct Case {
        std::optional<QString> tag;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {QStringLiteral("fr_CA"), QStringLiteral("fr")}, {QStringLiteral("EN_gb"), QStringLiteral("en")},
        {QStringLiteral("  IT-it\n"), QStringLiteral("it")}, {QStringLiteral("-de"), QStringLiteral("de")},
        {QStringLiteral("ja-JP"), std::nullopt},           {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("--"), std::nullopt},              {std::nullopt, std::nullopt},
        {QStringLiteral("pt-BR"), QStringLiteral("pt")},   {QStringLiteral("english"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(L10n::interfaceCode(c.tag), c.code) << c.tag.value_or("<absent>").toStdString();
}

TEST(L10n, SupportedLanguageOfPreferences) {
    EXPECT_EQ(L10n::supportedLanguage({"fr_CA", "en-US"}), "fr");
    EXPECT_EQ(L10n::supportedLanguage({"zh-Hans-CN", "pt-BR"}), "pt");
    EXPECT_EQ(L10n::supportedLanguage({" IT-it "}), "it");
    EXPECT_EQ(L10n::supportedLanguage({"-de"}), "de");
    EXPECT_EQ(L10n::supportedLanguage({}), "en");
    EXPECT_EQ(L10n::supportedLanguage({"   "}), "en");
}

TEST(L10n, FormatFillsPlaceholders) {
    EXPECT_EQ(L10n::format("in %lld h %lld min", {"2", "30"}), "in 2 h 30 min");
    EXPECT_EQ(L10n::format("Up next · %@", {"10:00"}), "Up next · 10:00");
    EXPECT_EQ(L10n::format("%2$@ then %1$@", {"a", "b"}), "b then a");
    EXPECT_EQ(L10n::format("100%% of %d", {"7"}), "100% of 7");
    EXPECT_EQ(L10n::format("%@ and %@", {"only"}), "only and %@");
}

// Every counted text of the English tables, reviewed with the counts 0, 1 and 2 (every count of a
// text takes the same number, "%@" reads X): the singular where English has one. A new counted
// text fails here until it is reviewed and added.
TEST(L10n, EveryCountedEnglishTextReadsRightForZeroOneAndTwo) {
    struct Row {
        const char* key;
        const char* zero;
        const char* one;
        const char* two;
    };
    const Row rows[] = {
        {"%@ · %lld minutes", "X · 0 minutes", "X · 1 minute", "X · 2 minutes"},
        {"%@ · %lld related items", "X · 0 related items", "X · 1 related item", "X · 2 related items"},
        {"%lld actions", "0 actions", "1 action", "2 actions"},
        {"%lld attachments · available in Pemmo", "0 attachments · available in Pemmo", "1 attachment · available in Pemmo", "2 attachments · available in Pemmo"},
        {"%lld bookmarks", "0 bookmarks", "1 bookmark", "2 bookmarks"},
        {"%lld captured", "0 captured", "1 captured", "2 captured"},
        {"%lld contacts share this number — switch", "0 contacts share this number — switch", "1 contact has this number — switch", "2 contacts share this number — switch"},
        {"%lld contacts share this number — who are you calling?", "0 contacts share this number — who are you calling?", "1 contact has this number — who are you calling?", "2 contacts share this number — who are you calling?"},
        {"%lld d ago", "0 d ago", "1 d ago", "2 d ago"},
        {"%lld days overdue", "0 days overdue", "1 day overdue", "2 days overdue"},
        {"%lld decisions waiting", "0 decisions waiting", "1 decision waiting", "2 decisions waiting"},
        {"%lld facts on screen are hidden", "0 facts on screen are hidden", "1 fact on screen is hidden", "2 facts on screen are hidden"},
        {"%lld failed", "0 failed", "1 failed", "2 failed"},
        {"%lld h %lld min ago", "0 h 0 min ago", "1 h 1 min ago", "2 h 2 min ago"},
        {"%lld h ago", "0 h ago", "1 h ago", "2 h ago"},
        {"%lld hour", "0 hours", "1 hour", "2 hours"},
        {"%lld hours", "0 hours", "1 hour", "2 hours"},
        {"%lld in room", "0 in room", "1 in room", "2 in room"},
        {"%lld in the Meet", "0 in the Meet", "1 in the Meet", "2 in the Meet"},
        {"%lld invitations sent", "0 invitations sent", "1 invitation sent", "2 invitations sent"},
        {"%lld invite sent", "0 invites sent", "1 invite sent", "2 invites sent"},
        {"%lld listed", "0 listed", "1 listed", "2 listed"},
        {"%lld meetings", "0 meetings", "1 meeting", "2 meetings"},
        {"%lld min ago", "0 min ago", "1 min ago", "2 min ago"},
        {"%lld minute", "0 minutes", "1 minute", "2 minutes"},
        {"%lld minutes", "0 minutes", "1 minute", "2 minutes"},
        {"%lld minutes of focus. Nice.", "0 minutes of focus. Nice.", "1 minute of focus. Nice.", "2 minutes of focus. Nice."},
        {"%lld more cues", "0 more cues", "1 more cue", "2 more cues"},
        {"%lld more overdue", "0 more overdue", "1 more overdue", "2 more overdue"},
        {"%lld new", "0 new", "1 new", "2 new"},
        {"%lld new cues", "0 new cues", "1 new cue", "2 new cues"},
        {"%lld new lines", "0 new lines", "1 new line", "2 new lines"},
        {"%lld new messages", "0 new messages", "1 new message", "2 new messages"},
        {"%lld of %lld covered", "0 of 0 covered", "1 of 1 covered", "2 of 2 covered"},
        {"%lld of %lld dimensions covered on this call", "0 of 0 dimensions covered on this call", "1 of 1 dimension covered on this call", "2 of 2 dimensions covered on this call"},
        {"%lld of %lld goals addressed", "0 of 0 goals addressed", "1 of 1 goal addressed", "2 of 2 goals addressed"},
        {"%lld of %lld in range", "0 of 0 in range", "1 of 1 in range", "2 of 2 in range"},
        {"%lld of %lld voices named", "0 of 0 voices named", "1 of 1 voice named", "2 of 2 voices named"},
        {"%lld open questions", "0 open questions", "1 open question", "2 open questions"},
        {"%lld open · %lld overdue", "0 open · 0 overdue", "1 open · 1 overdue", "2 open · 2 overdue"},
        {"%lld people", "0 people", "1 person", "2 people"},
        {"%lld people are in the Meet. Join from your Mac.", "0 people are in the Meet. Join from your computer.", "1 person is in the Meet. Join from your computer.", "2 people are in the Meet. Join from your computer."},
        {"%lld percent", "0 percent", "1 percent", "2 percent"},
        {"%lld running · %lld waiting · %lld issues", "0 running · 0 waiting · 0 issues", "1 running · 1 waiting · 1 issue", "2 running · 2 waiting · 2 issues"},
        {"%lld second", "0 seconds", "1 second", "2 seconds"},
        {"%lld seconds", "0 seconds", "1 second", "2 seconds"},
        {"%lld selected", "0 selected", "1 selected", "2 selected"},
        {"%lld signal", "0 signals", "1 signal", "2 signals"},
        {"%lld signals", "0 signals", "1 signal", "2 signals"},
        {"%lld slides", "0 slides", "1 slide", "2 slides"},
        {"%lld sources unavailable", "0 sources unavailable", "1 source unavailable", "2 sources unavailable"},
        {"%lld step due", "0 steps due", "1 step due", "2 steps due"},
        {"%lld steps due", "0 steps due", "1 step due", "2 steps due"},
        {"%lld suggested in Pemmo", "0 suggested in Pemmo", "1 suggested in Pemmo", "2 suggested in Pemmo"},
        {"%lld to confirm in Pemmo", "0 to confirm in Pemmo", "1 to confirm in Pemmo", "2 to confirm in Pemmo"},
        {"%lld to review", "0 to review", "1 to review", "2 to review"},
        {"%lld unread", "0 unread", "1 unread", "2 unread"},
        {"%lld%", "0%", "1%", "2%"},
        {"%lld%% sure", "0% sure", "1% sure", "2% sure"},
        {"%lld%% · %@", "0% · X", "1% · X", "2% · X"},
        {"%lld/%lld", "0/0", "1/1", "2/2"},
        {"%lld/%lld goals", "0/0 goals", "1/1 goal", "2/2 goals"},
        {"%lldd", "0d", "1d", "2d"},
        {"%lldh", "0h", "1h", "2h"},
        {"%lldm", "0m", "1m", "2m"},
        {"Add %lld to the Meet", "Add 0 to the Meet", "Add 1 to the Meet", "Add 2 to the Meet"},
        {"All meetings · %lld", "All meetings · 0", "All meetings · 1", "All meetings · 2"},
        {"Checklist · %lld/%lld", "Checklist · 0/0", "Checklist · 1/1", "Checklist · 2/2"},
        {"Closes in %lld days", "Closes in 0 days", "Closes in 1 day", "Closes in 2 days"},
        {"Confirm %lld commitments", "Confirm 0 commitments", "Confirm 1 commitment", "Confirm 2 commitments"},
        {"Could not act on %lld", "Could not act on 0", "Could not act on 1", "Could not act on 2"},
        {"Dismiss %lld?", "Dismiss 0?", "Dismiss 1?", "Dismiss 2?"},
        {"Earlier suggestions · %lld", "Earlier suggestions · 0", "Earlier suggestions · 1", "Earlier suggestions · 2"},
        {"Focus %lld min · %@", "Focus 0 min · X", "Focus 1 min · X", "Focus 2 min · X"},
        {"Focus for %lld minutes", "Focus for 0 minutes", "Focus for 1 minute", "Focus for 2 minutes"},
        {"Mark %lld read", "Mark 0 read", "Mark 1 read", "Mark 2 read"},
        {"Meeting in %lld min", "Meeting in 0 min", "Meeting in 1 min", "Meeting in 2 min"},
        {"Opus %@ failed (%d)", "Opus X failed (0)", "Opus X failed (1)", "Opus X failed (2)"},
        {"Oru spotted %lld people on screen", "Oru spotted 0 people on screen", "Oru spotted 1 person on screen", "Oru spotted 2 people on screen"},
        {"Pemmo — %lld unread", "Pemmo — 0 unread", "Pemmo — 1 unread", "Pemmo — 2 unread"},
        {"People · %lld", "People · 0", "People · 1", "People · 2"},
        {"Recommended next · %lld of %lld", "Recommended next · 0 of 0", "Recommended next · 1 of 1", "Recommended next · 2 of 2"},
        {"Review %lld CRM updates", "Review 0 CRM updates", "Review 1 CRM update", "Review 2 CRM updates"},
        {"Review %lld decisions from Oru", "Review 0 decisions from Oru", "Review 1 decision from Oru", "Review 2 decisions from Oru"},
        {"Review %lld next steps", "Review 0 next steps", "Review 1 next step", "Review 2 next steps"},
        {"Review promises · %lld", "Review promises · 0", "Review promises · 1", "Review promises · 2"},
        {"Run %lld again?", "Run 0 again?", "Run 1 again?", "Run 2 again?"},
        {"Run again · %lld credits", "Run again · 0 credits", "Run again · 1 credit", "Run again · 2 credits"},
        {"Runs started: %lld", "Runs started: 0", "Runs started: 1", "Runs started: 2"},
        {"Sample meeting · %lld of 3", "Sample meeting · 0 of 3", "Sample meeting · 1 of 3", "Sample meeting · 2 of 3"},
        {"Select all %lld", "Select all 0", "Select all 1", "Select all 2"},
        {"Show all %lld", "Show all 0", "Show all 1", "Show all 2"},
        {"Show handled · %lld", "Show handled · 0", "Show handled · 1", "Show handled · 2"},
        {"Snoozed on this Mac · %lld", "Snoozed on this computer · 0", "Snoozed on this computer · 1", "Snoozed on this computer · 2"},
        {"Speaker %lld", "Speaker 0", "Speaker 1", "Speaker 2"},
        {"Starts in %lld min", "Starts in 0 min", "Starts in 1 min", "Starts in 2 min"},
        {"That didn’t work (error %lld). Try again.", "That didn’t work (error 0). Try again.", "That didn’t work (error 1). Try again.", "That didn’t work (error 2). Try again."},
        {"Thinking… %lld s", "Thinking… 0 s", "Thinking… 1 s", "Thinking… 2 s"},
        {"Thought for %lld s", "Thought for 0 s", "Thought for 1 s", "Thought for 2 s"},
        {"Upload queued · %lld KB pending", "Upload queued · 0 KB pending", "Upload queued · 1 KB pending", "Upload queued · 2 KB pending"},
        {"Uploading · %lld%%", "Uploading · 0%", "Uploading · 1%", "Uploading · 2%"},
        {"Waiting room · %lld", "Waiting room · 0", "Waiting room · 1", "Waiting room · 2"},
        {"What I looked at · %lld", "What I looked at · 0", "What I looked at · 1", "What I looked at · 2"},
        {"Work · %lld", "Work · 0", "Work · 1", "Work · 2"},
        {"in %lld d", "in 0 d", "in 1 d", "in 2 d"},
        {"in %lld h", "in 0 h", "in 1 h", "in 2 h"},
        {"in %lld h %lld min", "in 0 h 0 min", "in 1 h 1 min", "in 2 h 2 min"},
        {"in %lld min", "in 0 min", "in 1 min", "in 2 min"},
        {"×%lld", "×0", "×1", "×2"},
    };
    const QRegularExpression conversion(QStringLiteral("%(?:\\d+\\$)?l{0,2}([duiU@])"));
    const QRegularExpression counted(QStringLiteral("%(?:\\d+\\$)?l{0,2}[duiU]"));
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("en"));
    QSet<QString> reviewed;
    for (const Row& row : rows) {
        const QString key = QString::fromUtf8(row.key);
        reviewed.insert(key);
        const std::pair<qint64, const char*> cases[] = {{0, row.zero}, {1, row.one}, {2, row.two}};
        for (const auto& [n, expected] : cases) {
            QStringList arguments;
            for (auto it = conversion.globalMatch(key); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (m.capturedStart() > 0 && key[m.capturedStart() - 1] == u'%') continue; // "%%"
                arguments << (m.captured(1) == u"@" ? QStringLiteral("X") : QString::number(n));
            }
            EXPECT_EQ(L10n::format(L10n::string(key), arguments), QString::fromUtf8(expected)) << row.key << " with " << n;
        }
    }
    QDir enDir(QStringLiteral(":/l10n/en"));
    for (const QString& name : enDir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(enDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it)
            if (counted.match(it.key()).hasMatch()) {
                EXPECT_TRUE(reviewed.contains(it.key())) << "not reviewed: " << it.key().toStdString();
            }
    }
    L10n::setLanguage(saved);
}

TEST(L10n, PluralGroupsFollowTheLastCountAndTheLanguage) {
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {issue|issues}"), {QStringLiteral("1")}), QStringLiteral("1 issue"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {issue|issues}"), {QStringLiteral("1,001")}), QStringLiteral("1,001 issues"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld of %lld {goal|goals}"), {QStringLiteral("2"), QStringLiteral("1")}),
              QStringLiteral("2 of 1 goal"));
    // Before any count, without a bar, or after a text argument, a group stays as written.
    EXPECT_EQ(L10n::format(QStringLiteral("{a|b} %lld"), {QStringLiteral("1")}), QStringLiteral("{a|b} 1"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {a}"), {QStringLiteral("1")}), QStringLiteral("1 {a}"));
    EXPECT_EQ(L10n::format(QStringLiteral("%@ {a|b}"), {QStringLiteral("1")}), QStringLiteral("1 {a|b}"));
    L10n::setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {tâche|tâches}"), {QStringLiteral("0")}), QStringLiteral("0 tâche"));
    EXPECT_EQ(L10n::format(QStringLiteral("%lld {tâche|tâches}"), {QStringLiteral("2")}), QStringLiteral("2 tâches"));
    L10n::setLanguage(saved);
}
