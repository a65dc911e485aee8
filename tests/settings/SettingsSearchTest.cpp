// The settings search: the table's queries, white space of every kind, accents and letter case,
// and a search in another interface language where the English keywords still match.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/L10n.h"
#include "settings/SettingsSearchEntry.h"

namespace pemmo {
namespace {

QStringList titles(const QList<SettingsSearchEntry>& entries) {
    QStringList out;
    for (const SettingsSearchEntry& entry : entries) out << entry.title;
    return out;
}

TEST(SettingsSearch, TheCatalogNamesItsTabsCardsAndIds) {
    const auto catalog = SettingsSearchEntry::catalog();
    ASSERT_EQ(catalog.size(), 19);
    EXPECT_EQ(catalog.front().id(), "general:Account:Account");
    EXPECT_EQ(catalog.at(13).anchor, "settings-top");
    EXPECT_EQ(catalog.at(13).section, SettingsTab::textOru);
    // Panel and Appearance both aim at a card titled "Transparency", on their own tabs.
    EXPECT_EQ(catalog.at(10).anchor, catalog.at(18).anchor);
    EXPECT_NE(catalog.at(10).id(), catalog.at(18).id());
}

TEST(SettingsSearch, QueriesFindTheirEntriesInTableOrder) {
    const QStringList everything = titles(SettingsSearchEntry::catalog());
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"microphone", {"Microphone and meeting audio", "Privacy and permissions"}},
        {"text size", {"Panel position, size and text", "Text size and density"}},
        {"DOCK", {"Launch at login and taskbar"}},
        {"oru", {"Keyboard shortcut", "Text Oru", "Window and Oru bar transparency"}},
        {"notifications", {"Notifications"}},
        {"phone", {"Microphone and meeting audio", "Text Oru", "Notifications", "Privacy and permissions"}},
        {"zzz", {}},
        // Tabs, line breaks and repeated blanks only separate tokens.
        {"  text\tsize\n", {"Panel position, size and text", "Text size and density"}},
        {"text\r\n\u00a0size", {"Panel position, size and text", "Text size and density"}},
        // Accents and letter case are ignored on both sides.
        {"MÍCRÓPHONE", {"Microphone and meeting audio", "Privacy and permissions"}},
        {"présence", {"Notifications"}},
        // Blank-only text has no tokens: everything matches (the window never asks).
        {" \t\n ", everything},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(SettingsSearchEntry::search(QString::fromUtf8(c.query))), c.expected) << c.query;
}

TEST(SettingsSearch, TheScopeIsSearchedAsAWholePhrase) {
    const auto entries = SettingsSearchEntry::search(QStringLiteral("this computer"));
    EXPECT_EQ(entries.size(), 14);
    // "Computer and meeting" holds "computer" but not "this".
    EXPECT_FALSE(titles(entries).contains(QStringLiteral("Transcript and captions")));
    // The anchor is not searched: "Oru in the meeting" does not bring the private voice entry.
    EXPECT_FALSE(titles(SettingsSearchEntry::search(QStringLiteral("oru"))).contains(QStringLiteral("Private voice questions")));
}

TEST(SettingsSearch, AnotherInterfaceLanguageIsSearchedWithTheEnglishKeywords) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("xx")));
    QFile table(dir.filePath(QStringLiteral("xx/settings.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"json({"Microphone and meeting audio": "Micrófono y audio de la reunión", "Recording (noun)": "Grabación",
                   "Audio": "Sonido"})json");
    table.close();
    L10n::setResourceRootsForTesting({dir.path()});
    L10n::setLanguage(QStringLiteral("xx"));

    // The tab title in that language, without its accent.
    const auto recording = SettingsSearchEntry::search(QStringLiteral("grabacion"));
    EXPECT_EQ(recording.size(), 5);
    // The translated title, and the English keyword, both find it.
    EXPECT_EQ(titles(SettingsSearchEntry::search(QStringLiteral("micrófono"))), QStringList{"Micrófono y audio de la reunión"});
    const auto english = SettingsSearchEntry::search(QStringLiteral("microphone"));
    ASSERT_EQ(english.size(), 2);
    EXPECT_EQ(english.front().anchor, "Sonido");

    L10n::setLanguage(QStringLiteral("en"));
    L10n::setResourceRootsForTesting({});
}

} // namespace
} // namespace pemmo
