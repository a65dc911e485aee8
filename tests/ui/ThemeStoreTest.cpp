// The theme store against the development service: cache first, the user's accent, failing
// endpoints, quick rebinds and the sign-out reset.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QVariantMap>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "support/TestSupport.h"
#include "ui/ThemeStore.h"

namespace pemmo {
namespace {

const QString kWorkspaceSettings = QStringLiteral("/workspaces/{id}/settings");
const QString kAppearance = QStringLiteral("/users/appearance");
const ThemePalette kBlue{0x3B82F6, 0x93C5FD, QStringLiteral("ocean")};
const ThemePalette kRed{0xEF4444, 0xF87171, QStringLiteral("ember")};
const ThemePalette kGreen{0x00AA00, 0x00FF00, QStringLiteral("mine")};

QJsonObject themeWorkspace(const QString& primary, const QString& secondary, const QString& preset) {
    return QJsonObject{{QStringLiteral("settings"), QJsonObject{{QStringLiteral("primary_color"), primary},
                                                                {QStringLiteral("secondary_color"), secondary},
                                                                {QStringLiteral("theme_preset"), preset}}}};
}

QJsonObject themeSeed(bool userAccent) {
    QJsonObject user{{QStringLiteral("allow_user_accent"), userAccent}};
    if (userAccent)
        user.insert(QStringLiteral("accent"), QJsonObject{{QStringLiteral("primary_color"), QStringLiteral("#00AA00")},
                                                          {QStringLiteral("secondary_color"), QStringLiteral("#0F0")},
                                                          {QStringLiteral("preset"), QStringLiteral("mine")}});
    return QJsonObject{
        {QStringLiteral("workspaces"),
         QJsonObject{{QStringLiteral("ws-1"), themeWorkspace(QStringLiteral("#EF4444"), QStringLiteral("#F87171"), QStringLiteral("ember"))},
                     {QStringLiteral("ws-2"), themeWorkspace(QStringLiteral("#3B82F6"), QStringLiteral("#93C5FD"), QStringLiteral("ocean"))}}},
        {QStringLiteral("user_appearance"), user}};
}

class ThemeStoreTest : public ::testing::Test {
protected:
    explicit ThemeStoreTest(bool userAccent = false) : dev(themeSeed(userAccent)) {
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        client = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        store = std::make_unique<ThemeStore>(*defaults);
    }

    void bindAndWait(const std::optional<QString>& workspace) {
        store->bind(workspace, *client);
        ASSERT_TRUE(test::waitUntil([&] { return !store->isLoading(); }));
    }
    void cache(const QString& workspace, const ThemePalette& p) { store->applyAndCache(p, workspace); }
    // Lets a held answer go, then makes one more request on the same client: the held answer has
    // reached the client (or its cancelled request) before this returns.
    void releaseAndRoundTrip(int held) {
        dev->release(held);
        test::roundTrip(*client);
    }

    dev::DevServiceTestHarness dev;
    QString token;
    test::TempDefaults defaults;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<ThemeStore> store;
};

class ThemeStoreUserAccentTest : public ThemeStoreTest {
protected:
    ThemeStoreUserAccentTest() : ThemeStoreTest(true) {}
};

TEST_F(ThemeStoreTest, ShowsTheCacheAtOnceThenTheServiceAnswerAndCachesIt) {
    cache(QStringLiteral("ws-1"), kBlue);
    store->setPalette(ThemePalette::defaultPalette());
    store->bind(QStringLiteral("ws-1"), *client);
    EXPECT_EQ(store->palette(), kBlue);
    ASSERT_TRUE(test::waitUntil([&] { return !store->isLoading(); }));
    EXPECT_EQ(store->palette(), kRed);
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-1")), kRed);
    const auto request = dev->request(QStringLiteral("GET"), kWorkspaceSettings);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->header("Authorization").startsWith("Bearer "));
    EXPECT_EQ(dev->requestCount(QStringLiteral("GET"), kAppearance), 1);
}

TEST_F(ThemeStoreUserAccentTest, TheUsersAccentWinsAndSurvivesAFailingWorkspace) {
    bindAndWait(QStringLiteral("ws-1"));
    EXPECT_EQ(store->palette(), kGreen);
    dev->injectFault(QStringLiteral("GET"), kWorkspaceSettings, dev::Fault::status(503));
    cache(QStringLiteral("ws-2"), kBlue);
    bindAndWait(QStringLiteral("ws-2"));
    EXPECT_EQ(store->palette(), kGreen);
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-2")), kGreen);
}

TEST_F(ThemeStoreTest, FailingEndpointsKeepThePaletteAndTheCache) {
    cache(QStringLiteral("ws-1"), kBlue);
    // Only the workspace fails and the user has no accent: nothing to decide with, nothing changes.
    dev->injectFault(QStringLiteral("GET"), kWorkspaceSettings, dev::Fault::status(500));
    bindAndWait(QStringLiteral("ws-1"));
    EXPECT_EQ(store->palette(), kBlue);
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-1")), kBlue);

    // Both fail (one by status, one by dropping the connection).
    dev->injectFault(QStringLiteral("GET"), kWorkspaceSettings, dev::Fault::status(502));
    dev->injectFault(QStringLiteral("GET"), kAppearance, dev::Fault::drop());
    bindAndWait(QStringLiteral("ws-1"));
    EXPECT_EQ(store->palette(), kBlue);
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-1")), kBlue);

    // Only the user's appearance fails: the workspace decides.
    dev->injectFault(QStringLiteral("GET"), kAppearance, dev::Fault::status(500));
    bindAndWait(QStringLiteral("ws-1"));
    EXPECT_EQ(store->palette(), kRed);
}

TEST_F(ThemeStoreTest, ABodyThatIsNotJSONIsAnAnswerOfNull) {
    cache(QStringLiteral("ws-1"), kBlue);
    dev->script(QStringLiteral("GET"), kWorkspaceSettings, dev::Reply::text("<html>oops</html>"));
    bindAndWait(QStringLiteral("ws-1"));
    EXPECT_EQ(store->palette(), ThemePalette::defaultPalette());
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-1")), ThemePalette::defaultPalette());
}

TEST_F(ThemeStoreTest, OnlyTheLastOfQuickBindsApplies) {
    const int held = dev->injectFault(QStringLiteral("GET"), kWorkspaceSettings, dev::Fault::hold());
    store->bind(QStringLiteral("ws-1"), *client);
    // ws-1's request is at the service, held back; ws-2 answers at once.
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    bindAndWait(QStringLiteral("ws-2"));
    EXPECT_EQ(store->palette(), kBlue);
    // ws-1's answer goes out, then one more round trip: it changed nothing.
    releaseAndRoundTrip(held);
    EXPECT_EQ(store->palette(), kBlue);
    EXPECT_FALSE(store->cachedPalette(QStringLiteral("ws-1")));
}

TEST_F(ThemeStoreTest, NoWorkspaceAndSignOutShowTheDefault) {
    cache(QStringLiteral("ws-1"), kBlue);
    bindAndWait(std::nullopt);
    EXPECT_EQ(store->palette(), ThemePalette::defaultPalette());
    EXPECT_EQ(dev->requests().size(), 0);

    // A workspace without a cache entry keeps the previous colours until its load ends.
    store->setPalette(kBlue);
    const int held = dev->injectFault(QStringLiteral("GET"), kWorkspaceSettings, dev::Fault::hold());
    store->bind(QStringLiteral("ws-2"), *client);
    EXPECT_EQ(store->palette(), kBlue);
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    store->reset();
    EXPECT_EQ(store->palette(), ThemePalette::defaultPalette());
    releaseAndRoundTrip(held);
    EXPECT_EQ(store->palette(), ThemePalette::defaultPalette());
    EXPECT_FALSE(store->cachedPalette(QStringLiteral("ws-2")));
}

TEST_F(ThemeStoreTest, TheWorkspaceIdentifierIsOnePathSegment) {
    bindAndWait(QStringLiteral("../users/x?y"));
    ASSERT_EQ(dev->requests(QStringLiteral("GET"), kWorkspaceSettings).size(), 1);
    EXPECT_EQ(dev->requests(QStringLiteral("GET"), kWorkspaceSettings).first().encodedPath,
              QStringLiteral("/workspaces/..%2Fusers%2Fx%3Fy/settings"));
}

TEST_F(ThemeStoreTest, TheDevelopmentWorkspaceIsSeededWithTheServicesColours) {
    dev->state().setValue({QStringLiteral("workspaces"), QStringLiteral("dev-workspace-1"), QStringLiteral("settings"),
                           QStringLiteral("theme_preset")},
                          QStringLiteral("seeded"));
    bindAndWait(QStringLiteral("dev-workspace-1"));
    EXPECT_EQ(store->palette(), (ThemePalette{0x84CC16, 0xBEF264, QStringLiteral("seeded")}));
}

TEST_F(ThemeStoreTest, MalformedCacheEntriesAreIgnored) {
    const QVariant entries[] = {
        QVariant(QStringLiteral("not a dictionary")),
        QVariantMap{{QStringLiteral("secondary"), 1}},
        QVariantMap{{QStringLiteral("primary"), -1}, {QStringLiteral("secondary"), 1}},
        QVariantMap{{QStringLiteral("primary"), qlonglong(0x1FFFFFFFF)}, {QStringLiteral("secondary"), 1}},
        QVariantMap{{QStringLiteral("primary"), 1.5}, {QStringLiteral("secondary"), 1}},
        QVariantMap{{QStringLiteral("primary"), QStringLiteral("red")}, {QStringLiteral("secondary"), 1}},
    };
    for (const QVariant& entry : entries) {
        defaults->set(ThemeStore::cacheKey(QStringLiteral("ws-9")), entry);
        EXPECT_FALSE(store->cachedPalette(QStringLiteral("ws-9"))) << entry.toString().toStdString();
    }
    defaults->set(ThemeStore::cacheKey(QStringLiteral("ws-9")),
                  QVariantMap{{QStringLiteral("primary"), 0x112233}, {QStringLiteral("secondary"), 0x445566}});
    EXPECT_EQ(store->cachedPalette(QStringLiteral("ws-9")), (ThemePalette{0x112233, 0x445566, QStringLiteral("custom")}));
}

} // namespace
} // namespace pemmo
