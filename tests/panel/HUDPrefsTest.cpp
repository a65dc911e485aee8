// The meeting panel's preferences on a temporary user-defaults file: what an empty or damaged
// store reads as, what every assignment writes, and how the opacity follows the meeting service.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

QString hudKey(const char* key) { return QString::fromLatin1(key); }

TEST(HUDPrefs, EmptyStoreGivesTheDefaults) {
    test::TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    EXPECT_EQ(prefs.placement(), HUDPrefs::Placement::automatic);
    EXPECT_EQ(prefs.glanceMode(), HUDPrefs::GlanceMode::captions);
    EXPECT_EQ(prefs.detail(), HUDPrefs::Detail::focused);
    EXPECT_TRUE(prefs.showUpcoming());
    EXPECT_FALSE(prefs.pinned());
    EXPECT_FALSE(prefs.privateMode());
    EXPECT_FALSE(prefs.autoExpandImportant());
    EXPECT_TRUE(prefs.hideFromScreenShare());
    EXPECT_EQ(prefs.opacity(), 1.0);
    EXPECT_TRUE(prefs.opacityByPlatform().isEmpty());
    EXPECT_EQ(prefs.size(), HUDPrefs::Size::regular);
    EXPECT_FALSE(prefs.activePlatform().has_value());
}

TEST(HUDPrefs, UnreadableValuesFallBackToTheirDefaults) {
    struct Case {
        const char* key;
        QVariant stored;
        std::function<bool(const HUDPrefs&)> check;
    };
    const std::vector<Case> cases{
        {HUDPrefs::kSizeKey, QStringLiteral("huge"), [](const HUDPrefs& p) { return p.size() == HUDPrefs::Size::regular; }},
        {HUDPrefs::kSizeKey, QStringLiteral("large"), [](const HUDPrefs& p) { return p.size() == HUDPrefs::Size::large; }},
        {HUDPrefs::kPlacementKey, QStringLiteral("Floating"),
         [](const HUDPrefs& p) { return p.placement() == HUDPrefs::Placement::automatic; }},
        {HUDPrefs::kPlacementKey, QStringLiteral("floating"),
         [](const HUDPrefs& p) { return p.placement() == HUDPrefs::Placement::floating; }},
        {HUDPrefs::kUpcomingKey, QStringLiteral("maybe"), [](const HUDPrefs& p) { return p.showUpcoming(); }},
        {HUDPrefs::kHideFromShareKey, QStringLiteral("maybe"), [](const HUDPrefs& p) { return p.hideFromScreenShare(); }},
        {HUDPrefs::kHideFromShareKey, false, [](const HUDPrefs& p) { return !p.hideFromScreenShare(); }},
        {HUDPrefs::kOpacityKey, 0.05, [](const HUDPrefs& p) { return p.opacity() == 0.2; }},
        {HUDPrefs::kOpacityKey, 3.0, [](const HUDPrefs& p) { return p.opacity() == 1.0; }},
        {HUDPrefs::kOpacityKey, std::numeric_limits<double>::quiet_NaN(), [](const HUDPrefs& p) { return p.opacity() == 1.0; }},
        {HUDPrefs::kOpacityKey, std::numeric_limits<double>::infinity(), [](const HUDPrefs& p) { return p.opacity() == 1.0; }},
        {HUDPrefs::kOpacityKey, QStringLiteral("dim"), [](const HUDPrefs& p) { return p.opacity() == 1.0; }},
        {HUDPrefs::kOpacityByPlatformKey, QVariantMap{{QStringLiteral("zoom"), 0.5}, {QStringLiteral("teams"), QStringLiteral("x")}},
         [](const HUDPrefs& p) { return p.opacityByPlatform().isEmpty(); }},
        {HUDPrefs::kOpacityByPlatformKey, QStringLiteral("zoom"), [](const HUDPrefs& p) { return p.opacityByPlatform().isEmpty(); }},
        // Remembered values are limited when used, not when read.
        {HUDPrefs::kOpacityByPlatformKey, QVariantMap{{QStringLiteral("zoom"), 0.1}},
         [](const HUDPrefs& p) { return p.opacityByPlatform().value(QStringLiteral("zoom")) == 0.1; }},
    };
    for (const Case& c : cases) {
        test::TempDefaults defaults;
        defaults->set(hudKey(c.key), c.stored);
        defaults->sync();
        // Read back through a fresh store so the value has been through the file.
        UserDefaults reopened(defaults->filePath());
        HUDPrefs prefs(reopened);
        EXPECT_TRUE(c.check(prefs)) << c.key << " = " << c.stored.toString().toStdString();
    }
}

TEST(HUDPrefs, EveryAssignmentAnnouncesThenStoresAndSurvivesARestart) {
    test::TempDefaults defaults;
    {
        HUDPrefs prefs(*defaults);
        // The change is announced before the value reaches the store.
        bool storedWhenAnnounced = true;
        QObject::connect(&prefs, &HUDPrefs::changed, [&] {
            storedWhenAnnounced = defaults->contains(hudKey(HUDPrefs::kPinnedKey));
        });
        prefs.setPinned(false);
        EXPECT_FALSE(storedWhenAnnounced);
        // Setting the value already held still writes it.
        EXPECT_EQ(defaults->boolean(hudKey(HUDPrefs::kPinnedKey)), false);

        QSignalSpy spy(&prefs, &HUDPrefs::changed);
        prefs.setPlacement(HUDPrefs::Placement::floating);
        prefs.setGlanceMode(HUDPrefs::GlanceMode::coaching);
        prefs.setDetail(HUDPrefs::Detail::detailed);
        prefs.setShowUpcoming(false);
        prefs.setPrivateMode(true);
        prefs.setAutoExpandImportant(true);
        prefs.setHideFromScreenShare(false);
        prefs.setOpacity(0.55);
        prefs.setSize(HUDPrefs::Size::compact);
        EXPECT_EQ(spy.count(), 9);
        EXPECT_EQ(defaults->string(hudKey(HUDPrefs::kPlacementKey)), QStringLiteral("floating"));
        EXPECT_EQ(defaults->string(hudKey(HUDPrefs::kSizeKey)), QStringLiteral("compact"));
        defaults->sync();
    }
    UserDefaults reopened(defaults->filePath());
    HUDPrefs again(reopened);
    EXPECT_EQ(again.placement(), HUDPrefs::Placement::floating);
    EXPECT_EQ(again.glanceMode(), HUDPrefs::GlanceMode::coaching);
    EXPECT_EQ(again.detail(), HUDPrefs::Detail::detailed);
    EXPECT_FALSE(again.showUpcoming());
    EXPECT_TRUE(again.privateMode());
    EXPECT_TRUE(again.autoExpandImportant());
    EXPECT_FALSE(again.hideFromScreenShare());
    EXPECT_DOUBLE_EQ(again.opacity(), 0.55);
    EXPECT_EQ(again.size(), HUDPrefs::Size::compact);
}

TEST(HUDPrefs, OpacityFollowsTheMeetingPlatform) {
    test::TempDefaults defaults;
    defaults->set(hudKey(HUDPrefs::kOpacityByPlatformKey),
                  QVariantMap{{QStringLiteral("zoom"), 0.1}, {QStringLiteral("teams"), 0.6004}});
    HUDPrefs prefs(*defaults);

    // A remembered value out of range is limited and written back for that platform.
    prefs.setActivePlatform(MeetingLink::Platform::zoom);
    EXPECT_EQ(prefs.activePlatform(), QStringLiteral("zoom"));
    EXPECT_DOUBLE_EQ(prefs.opacity(), 0.2);
    EXPECT_DOUBLE_EQ(defaults->number(hudKey(HUDPrefs::kOpacityKey)).value_or(-1), 0.2);
    EXPECT_DOUBLE_EQ(defaults->value(hudKey(HUDPrefs::kOpacityByPlatformKey)).toMap().value(QStringLiteral("zoom")).toDouble(), 0.2);

    // Within 0.001 of the current opacity nothing changes. (Zoom is still active: it now
    // remembers 0.6.)
    prefs.setOpacity(0.6);
    QSignalSpy spy(&prefs, &HUDPrefs::changed);
    prefs.setActivePlatform(MeetingLink::Platform::teams);
    EXPECT_DOUBLE_EQ(prefs.opacity(), 0.6);
    EXPECT_EQ(spy.count(), 0);

    // A platform with nothing remembered keeps the current opacity until the user changes it.
    prefs.setActivePlatform(MeetingLink::Platform::webex);
    EXPECT_DOUBLE_EQ(prefs.opacity(), 0.6);
    EXPECT_FALSE(prefs.opacityByPlatform().contains(QStringLiteral("webex")));
    prefs.setOpacity(0.7);
    EXPECT_DOUBLE_EQ(prefs.opacityByPlatform().value(QStringLiteral("webex")), 0.7);

    // With no meeting, the opacity and the remembered ones stay; a change writes only the opacity.
    prefs.setActivePlatform(std::nullopt);
    EXPECT_FALSE(prefs.activePlatform().has_value());
    EXPECT_DOUBLE_EQ(prefs.opacity(), 0.7);
    const QVariant before = defaults->value(hudKey(HUDPrefs::kOpacityByPlatformKey));
    prefs.setOpacity(0.9);
    EXPECT_EQ(defaults->value(hudKey(HUDPrefs::kOpacityByPlatformKey)), before);
    EXPECT_DOUBLE_EQ(defaults->number(hudKey(HUDPrefs::kOpacityKey)).value_or(-1), 0.9);

    // Back on zoom, its remembered opacity returns.
    prefs.setActivePlatform(MeetingLink::Platform::zoom);
    EXPECT_DOUBLE_EQ(prefs.opacity(), 0.6);
}

TEST(HUDPrefs, CasesAndLabels) {
    EXPECT_EQ(HUDPrefs::allSizes(), (QList<HUDPrefs::Size>{HUDPrefs::Size::compact, HUDPrefs::Size::regular, HUDPrefs::Size::large}));
    for (HUDPrefs::Size s : HUDPrefs::allSizes()) EXPECT_EQ(HUDPrefs::sizeFrom(HUDPrefs::rawValue(s)), s);
    for (HUDPrefs::Placement p : HUDPrefs::allPlacements()) EXPECT_EQ(HUDPrefs::placementFrom(HUDPrefs::rawValue(p)), p);
    for (HUDPrefs::GlanceMode g : HUDPrefs::allGlanceModes()) EXPECT_EQ(HUDPrefs::glanceModeFrom(HUDPrefs::rawValue(g)), g);
    for (HUDPrefs::Detail d : HUDPrefs::allDetails()) EXPECT_EQ(HUDPrefs::detailFrom(HUDPrefs::rawValue(d)), d);
    EXPECT_EQ(HUDPrefs::label(HUDPrefs::Placement::automatic), QStringLiteral("Docked at the top · floating on other displays"));
    EXPECT_EQ(HUDPrefs::label(HUDPrefs::Detail::detailed), QStringLiteral("All insights"));
    EXPECT_EQ(HUDPrefs::label(HUDPrefs::GlanceMode::coaching), QStringLiteral("Coaching cues"));
}

} // namespace
} // namespace pemmo
