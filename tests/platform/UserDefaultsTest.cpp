#include <QSettings>
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(UserDefaults, TypedValuesPersistAcrossInstances) {
    test::TempDefaults defaults;
    defaults->set(QStringLiteral("pemmo.environment"), QStringLiteral("development"));
    defaults->set(QStringLiteral("pemmo.hud.opacity"), 0.75);
    defaults->set(QStringLiteral("pemmo.capture.processTap"), true);
    defaults->set(QStringLiteral("pemmo.count"), 42);
    defaults->sync();

    UserDefaults reopened(defaults->filePath());
    EXPECT_EQ(reopened.string(QStringLiteral("pemmo.environment")), QStringLiteral("development"));
    EXPECT_DOUBLE_EQ(*reopened.number(QStringLiteral("pemmo.hud.opacity")), 0.75);
    EXPECT_EQ(reopened.boolean(QStringLiteral("pemmo.capture.processTap")), true);
    EXPECT_EQ(reopened.integer(QStringLiteral("pemmo.count")), 42);
    EXPECT_FALSE(reopened.string(QStringLiteral("pemmo.absent")).has_value());
    EXPECT_FALSE(reopened.boolean(QStringLiteral("pemmo.absent")).has_value());
}

TEST(UserDefaults, KeysFromOutsideIdentifiersStayFlat) {
    test::TempDefaults defaults;
    const QStringList keys = {QStringLiteral("pemmo.theme.ws/../1"), QStringLiteral("pemmo.x\\y"),
                              QStringLiteral("pemmo.100%/done"), QStringLiteral("pemmo.theme.ws%2F1")};
    for (int i = 0; i < keys.size(); ++i) defaults->set(keys[i], i);
    defaults->sync();
    QSettings raw(defaults->filePath(), QSettings::IniFormat);
    EXPECT_TRUE(raw.childGroups().isEmpty());
    EXPECT_EQ(raw.allKeys().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(defaults->integer(keys[i]), i) << keys[i].toStdString();
    defaults->remove(keys[0]);
    EXPECT_FALSE(defaults->contains(keys[0]));
    EXPECT_TRUE(defaults->contains(keys[3]));
}
