// The desktop entry that makes pemmo the handler of "pemmo:" URLs.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/DesktopEntry.h"

using namespace pemmo;

TEST(DesktopEntry, QuotesTheProgramPathAsTheFormatAsks) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/pemmo/bin/pemmo", "/opt/pemmo/bin/pemmo"},
        {"/home/a b/pemmo", R"("/home/a b/pemmo")"},
        {"/x/$HOME/pe\"m`mo", R"("/x/\\$HOME/pe\\"m\\`mo")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%/pemmo", R"("/x/100%%/pemmo")"},
    };
    for (const auto& [path, quoted] : cases) {
        EXPECT_EQ(DesktopEntry::quoteExecArgument(QString::fromUtf8(path)), QString::fromUtf8(quoted)) << path;
    }
}

TEST(DesktopEntry, InstallsTheSchemeHandlerForTheUser) {
    QTemporaryDir home;
    // xdg-mime, when installed, records the default under XDG_CONFIG_HOME: keep both private.
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const bool registeredBefore = DesktopEntry::isRegistered();
    auto installed = DesktopEntry::install(QStringLiteral("/opt/Pemmo Test/pemmo"));
    const bool registeredAfter = DesktopEntry::isRegistered();
    const auto refused = DesktopEntry::install(QStringLiteral("/opt/pemmo\nExec=/bin/evil"));
    for (auto [name, value] : {std::pair{"XDG_DATA_HOME", previousData}, std::pair{"XDG_CONFIG_HOME", previousConfig}}) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }

    ASSERT_TRUE(installed) << installed.error().toStdString();
    EXPECT_EQ(*installed, home.filePath(QStringLiteral("data/applications/pemmo.desktop")));
    QFile file(*installed);
    EXPECT_EQ(file.permissions() & 0x00ff, 0) << "the user's alone: nothing for the group or others";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"/opt/Pemmo Test/pemmo\" %u")));
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/pemmo;x-scheme-handler/tel;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=pemmo")));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(registeredBefore);
    EXPECT_TRUE(registeredAfter);
}
