#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

using namespace pemmo;

TEST(MemorySecureStore, RoundTripsAndFailsLikeAnUnavailableStore) {
    MemorySecureStore store;
    const QString service = QStringLiteral("app.pemmo.mac");
    const QString account = QStringLiteral("session");
    EXPECT_FALSE(test::runTask(store.read(service, account)).has_value());
    test::runTask(store.write(service, account, QByteArray("secret")));
    EXPECT_EQ(test::runTask(store.read(service, account)), QByteArray("secret"));
    test::runTask(store.remove(service, account));
    test::runTask(store.remove(service, account)); // removing a missing item is fine
    EXPECT_FALSE(test::runTask(store.read(service, account)).has_value());

    store.failing = true;
    EXPECT_THROW(test::runTask(store.write(service, account, QByteArray("x"))), PlatformError);
}
