// The Secret Service store against a real gnome-keyring (private D-Bus session from scripts/test),
// and with no session bus at all.
#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(SecretService, RoundTripsThroughTheRealKeyring) {
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_SECRET_SERVICE")) GTEST_SKIP() << "no Secret Service started";
    KeychainSecureStore store;
    const QString service = QStringLiteral("app.pemmo.mac.test");
    const QString account = QStringLiteral("session");
    const QByteArray secret = QByteArrayLiteral("{\"access_token\":\"t\\u00e9st\"}\n\x01\xff");
    test::runTask(store.write(service, account, secret));
    EXPECT_EQ(test::runTask(store.read(service, account)), secret);
    test::runTask(store.write(service, account, QByteArray("second")));
    EXPECT_EQ(test::runTask(store.read(service, account)), QByteArray("second"));
    test::runTask(store.remove(service, account));
    EXPECT_FALSE(test::runTask(store.read(service, account)).has_value());
}

TEST(NoSecretService, ReportsAnErrorAndWritesNothing) {
    if (qEnvironmentVariableIsEmpty("PEMMO_EXPECT_NO_SECRETS")) GTEST_SKIP() << "a session bus is present";
    KeychainSecureStore store;
    try {
        test::runTask(store.write(QStringLiteral("app.pemmo.mac.test"), QStringLiteral("session"), QByteArray("x")));
        FAIL() << "write succeeded without a Secret Service";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.domain(), QString::fromLatin1(kSecureStoreDomain));
        EXPECT_FALSE(e.localizedDescription().isEmpty());
    }
    EXPECT_THROW(test::runTask(store.read(QStringLiteral("app.pemmo.mac.test"), QStringLiteral("session"))),
                 PlatformError);
}
