#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/SettingsPages.h"
#include "support/ProgramStub.h"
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

// The desktop's settings program is started on its page (a stand-in on PATH records the arguments
// it got); without the program, or on a desktop without the page, nothing is offered or started.
TEST(SettingsPages, OpensThePageWithTheDesktopsProgram) {
    test::ProgramStub stub({QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")});
    ASSERT_TRUE(stub.isValid());
    const struct {
        const char* desktop;
        SettingsPage page;
        const char* program;
        QStringList arguments;
    } opened[] = {
        {"ubuntu:GNOME", SettingsPage::microphone, "gnome-control-center", {QStringLiteral("microphone")}},
        {"KDE", SettingsPage::notifications, "systemsettings", {QStringLiteral("kcm_notifications")}},
    };
    for (const auto& row : opened) {
        stub.forget();
        stub.setDesktop(row.desktop);
        EXPECT_TRUE(canOpenSettingsPage(row.page)) << row.desktop;
        ASSERT_TRUE(openSettingsPage(row.page)) << row.desktop;
        EXPECT_EQ(stub.waitForArguments(QString::fromLatin1(row.program)), row.arguments) << row.desktop;
    }

    // A desktop without the page, without pages at all, or without its settings program installed.
    stub.forget();
    stub.setDesktop("GNOME");
    EXPECT_FALSE(canOpenSettingsPage(SettingsPage::screenRecording));
    EXPECT_FALSE(openSettingsPage(SettingsPage::screenRecording));
    stub.setDesktop("XFCE");
    EXPECT_FALSE(canOpenSettingsPage(SettingsPage::notifications));
    EXPECT_FALSE(openSettingsPage(SettingsPage::notifications));
    stub.setDesktop("GNOME");
    stub.setInstalled(false);
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty()) {
        EXPECT_FALSE(canOpenSettingsPage(SettingsPage::microphone));
        EXPECT_FALSE(openSettingsPage(SettingsPage::microphone));
    }
    EXPECT_FALSE(stub.wasStarted(QStringLiteral("gnome-control-center")));
    EXPECT_FALSE(stub.wasStarted(QStringLiteral("systemsettings")));
}
