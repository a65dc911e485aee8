#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/SettingsPages.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(SettingsPages, EachDesktopOpensOnlyThePagesItHas) {
    using Page = SettingsPage;
    const SettingsPageCommand gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("microphone")}};
    const SettingsPageCommand kdeNotify{QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}};
    struct Case {
        Page page;
        const char* desktop;
        std::optional<SettingsPageCommand> expected;
    } cases[] = {
        {Page::microphone, "GNOME", gnome},
        {Page::microphone, "ubuntu:GNOME", gnome}, // the first desktop that has the page wins
        {Page::microphone, "gnome", gnome},
        {Page::camera, "GNOME", SettingsPageCommand{QStringLiteral("gnome-control-center"), {QStringLiteral("camera")}}},
        {Page::notifications, "KDE", kdeNotify},
        {Page::microphone, "KDE", SettingsPageCommand{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}}},
        {Page::screenRecording, "GNOME", std::nullopt},
        {Page::camera, "KDE", std::nullopt},
        {Page::notifications, "XFCE", std::nullopt},
        {Page::notifications, "", std::nullopt},
        {Page::notifications, "X-Cinnamon:KDE", kdeNotify},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsPageCommand(c.page, QString::fromLatin1(c.desktop)), c.expected)
            << c.desktop << " page " << int(c.page);
}

// The desktop's settings program is started on its page: a stand-in on PATH writes the arguments it
// got; without the program, or on a desktop without the page, nothing is offered or started.
TEST(SettingsPages, OpensThePageWithTheDesktopsProgram) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString seen = bin.filePath(QStringLiteral("seen"));
    const QString stub = bin.filePath(QStringLiteral("gnome-control-center"));
    {
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(seen).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        if (oldDesktop.isNull()) qunsetenv("XDG_CURRENT_DESKTOP");
        else qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    });

    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    EXPECT_TRUE(canOpenSettingsPage(SettingsPage::microphone));
    EXPECT_FALSE(canOpenSettingsPage(SettingsPage::screenRecording));
    ASSERT_TRUE(openSettingsPage(SettingsPage::microphone));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(seen); }));
    EXPECT_EQ(test::readFile(seen), QByteArray("microphone\n"));

    // No settings program installed, or a desktop without pages.
    QFile::remove(seen);
    qputenv("PATH", QFile::encodeName(bin.path() + QStringLiteral("/no-such-dir")));
    EXPECT_FALSE(canOpenSettingsPage(SettingsPage::microphone));
    EXPECT_FALSE(openSettingsPage(SettingsPage::microphone));
    qputenv("PATH", QFile::encodeName(bin.path()));
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_FALSE(canOpenSettingsPage(SettingsPage::notifications));
    EXPECT_FALSE(openSettingsPage(SettingsPage::notifications));
}
