// How the portal's namespaces become the desktop preferences, and the view environment that
// follows them.
#include <gtest/gtest.h>

#include <QDBusVariant>

#include "platform/DesktopSettings.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Namespaces = QMap<QString, QVariantMap>;
const QString kAppearanceNS = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeNS = QStringLiteral("org.gnome.desktop.interface");
const QString kA11yNS = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kKdeNS = QStringLiteral("org.kde.kdeglobals.KDE");

TEST(DesktopPreferences, PortalValuesWithTheirFallbacks) {
    const struct {
        const char* what;
        Namespaces namespaces;
        DesktopPreferences expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"dark", {{kAppearanceNS, {{QStringLiteral("color-scheme"), 1u}}}}, {true, false, false, false, true}},
        {"prefer light", {{kAppearanceNS, {{QStringLiteral("color-scheme"), 2u}}}}, {false, false, false, false, true}},
        {"no preference", {{kAppearanceNS, {{QStringLiteral("color-scheme"), 0u}}}}, {}},
        {"dark nested in a variant",
         {{kAppearanceNS, {{QStringLiteral("color-scheme"), QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))}}}},
         {true, false, false, false, true}},
        {"contrast from the appearance namespace wins over GNOME's",
         {{kAppearanceNS, {{QStringLiteral("contrast"), 0u}}}, {kA11yNS, {{QStringLiteral("high-contrast"), true}}}},
         {}},
        {"GNOME high contrast", {{kA11yNS, {{QStringLiteral("high-contrast"), true}}}}, {false, true, false, false}},
        {"reduced motion", {{kAppearanceNS, {{QStringLiteral("reduced-motion"), 1u}}}}, {false, false, true, false}},
        {"GNOME animations off", {{kGnomeNS, {{QStringLiteral("enable-animations"), false}}}}, {false, false, true, false}},
        {"GNOME animations on beat KDE",
         {{kGnomeNS, {{QStringLiteral("enable-animations"), true}}}, {kKdeNS, {{QStringLiteral("AnimationDurationFactor"), 0.0}}}},
         {}},
        {"KDE factor 0", {{kKdeNS, {{QStringLiteral("AnimationDurationFactor"), QStringLiteral("0")}}}}, {false, false, true, false}},
        {"KDE factor 0.5", {{kKdeNS, {{QStringLiteral("AnimationDurationFactor"), 0.5}}}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopPreferences::fromNamespaces(c.namespaces), c.expected) << c.what;
}

TEST(DesktopSettings, WithoutAPortalTheDesktopIsLightAndSettles) {
    // The unit environment has no settings portal (and often no session bus at all).
    DesktopSettings desktop;
    ASSERT_TRUE(test::waitUntil([&] { return desktop.isSettled(); }));
    if (desktop.hasPortal()) GTEST_SKIP() << "a settings portal runs on this session bus";
    EXPECT_EQ(desktop.preferences(), DesktopPreferences{});
}

} // namespace
} // namespace pemmo
