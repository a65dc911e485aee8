#include <gtest/gtest.h>

#include "foundation/Environment.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(Environment, ProductionUnlessExactlyDevelopment) {
    const std::optional<QVariant> values[] = {std::nullopt, QString(""), QString("Development"), QString("DEVELOPMENT"),
                                              QString("production"), QString("staging"), QString(" development"), 1};
    for (const auto& value : values) {
        test::TempDefaults defaults;
        if (value) defaults->set("pemmo.environment", *value);
        EXPECT_EQ(Environment::current(*defaults), Environment::production()) << value.value_or("<absent>").toString().toStdString();
    }
    test::TempDefaults defaults;
    defaults->set("pemmo.environment", QString("development"));
    EXPECT_EQ(Environment::current(*defaults), Environment::development());
}

TEST(Environment, BasesHaveSchemesPortsAndNoPath) {
    const Environment& dev = Environment::development();
    EXPECT_EQ(dev.name, "development");
    EXPECT_EQ(dev.apiBase.toString(), "http://localhost:8000");
    EXPECT_EQ(dev.wsBase.toString(), "ws://localhost:8001");
    EXPECT_EQ(dev.appBase.toString(), "http://localhost:5173");

    const Environment& prod = Environment::production();
    EXPECT_EQ(prod.name, "production");
    EXPECT_EQ(prod.apiBase.scheme(), "https");
    EXPECT_EQ(prod.wsBase.scheme(), "wss");
    EXPECT_EQ(prod.appBase.scheme(), "https");
    for (const QUrl& url : {prod.apiBase, prod.wsBase, prod.appBase}) {
        EXPECT_EQ(url.port(), -1);
        EXPECT_TRUE(url.path().isEmpty());
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_FALSE(url.toString().endsWith('/'));
    }
    EXPECT_NE(prod.apiBase.host(), prod.wsBase.host());
    EXPECT_NE(prod.apiBase.host(), prod.appBase.host());
    EXPECT_FALSE(prod == dev);
}

TEST(Environment, ClientIdentity) {
    EXPECT_FALSE(appVersion().isEmpty());
    const QString expectedStart = "PemmoMac/" + appVersion() + " (Linux; ";
    EXPECT_TRUE(userAgent().startsWith(expectedStart)) << userAgent().toStdString();
    EXPECT_TRUE(userAgent().endsWith(')'));
    EXPECT_GT(userAgent().size(), expectedStart.size() + 1);
    EXPECT_FALSE(userAgent().contains('\n'));
    EXPECT_EQ(&userAgent(), &userAgent()); // made once
}
