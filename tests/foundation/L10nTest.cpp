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
