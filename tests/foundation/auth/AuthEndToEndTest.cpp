// Sign-in end to end: the browser stand-in loads the development service's sign-in page and, as
// the desktop would, starts the real pemmo program with the "pemmo:" link it is sent to; that
// second pemmo hands the link to this process (the running instance, through the same hand-off
// the application uses); the code is exchanged and the session lands in the real Secret Service,
// from which a restarted sign-in service restores it.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTemporaryDir>

#include "AuthTestSupport.h"
#include "devservice/modules/Auth.h"
#include "foundation/AuthService.h"
#include "foundation/Keychain.h"
#include "platform/SecureStore.h"
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

using namespace pemmo;
using namespace std::chrono_literals;

namespace {

// True when some file under `folder` holds `text` as it is.
bool anyFileContains(const QString& folder, const QByteArray& text) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.size() < 16 * 1024 * 1024 && file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
    }
    return false;
}

} // namespace

TEST(AuthEndToEnd, SignsInThroughASecondPemmoAndSurvivesARestart) {
    if (qEnvironmentVariableIsEmpty("PEMMO_TEST_SECRET_SERVICE")) GTEST_SKIP() << "no Secret Service started";
    const QString pemmo = test::binaryDir() + QStringLiteral("/PemmoMac/app/pemmo");
    ASSERT_TRUE(QFileInfo(pemmo).isExecutable()) << pemmo.toStdString();

    // A runtime folder of our own, so the pemmo started below finds this test as the running one.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    dev::DevServiceTestHarness dev;
    const Environment environment = test::environmentFor(dev);
    KeychainSecureStore store;
    test::runTask(store.remove(Keychain::service(), QString::fromLatin1(kSessionAccount)));

    SingleInstance instance;
    ASSERT_EQ(instance.claim(), SingleInstance::Role::Primary);
    auto auth = std::make_unique<AuthService>(environment, store);
    test::runTask(auth->whenRestored());
    ASSERT_EQ(auth->state(), AuthState::signedOut());

    // The shell's routing of URL events: "pemmo" links for the host "auth" go to the callback.
    instance.onURL = [&](const QString& text) {
        const QUrl url(text);
        if (url.scheme() == QLatin1String("pemmo") && url.host() == QLatin1String("auth"))
            spawn(auth.get(), auth->handleCallback(url), "callback");
    };

    QProcess second;
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(childEnvironment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    auth->openBrowser = [&](const QUrl& authorize) {
        QTimer::singleShot(0, &second, [&second, pemmo, authorize] {
            const auto link = test::followSignInPage(authorize);
            ASSERT_TRUE(link.has_value());
            second.start(pemmo, {link->toString(QUrl::FullyEncoded)});
        });
        return true;
    };

    auth->signIn();
    ASSERT_TRUE(test::waitUntil([&] { return auth->state().kind() != AuthState::Kind::SigningIn; }));
    ASSERT_TRUE(auth->state().isSignedIn()) << auth->state().message().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    test::runTask(auth->whenStored());
    EXPECT_FALSE(auth->storageNotice());
    const AuthSession session = *auth->session();
    EXPECT_EQ(session.user.email, QStringLiteral("dev@pemmo.test"));
    const auto item = test::runTask(store.read(Keychain::service(), QString::fromLatin1(kSessionAccount)));
    ASSERT_TRUE(item);
    EXPECT_EQ(AuthSession::fromData(*item, QDateTime::currentDateTimeUtc()), session);

    // The keyring keeps it; nothing under the user's folders holds the token in the clear.
    const QByteArray token = session.accessToken.toUtf8();
    for (const QString& folder : {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)}) {
        EXPECT_FALSE(anyFileContains(folder, token)) << folder.toStdString();
    }

    // A restart: a new sign-in service over a new store connection restores the session. The
    // service's tokens last an hour, within the hours in which a launch refreshes the stored one
    // before using it: it comes back for the same user with a fresh token, stored again.
    auth.reset();
    KeychainSecureStore reopened;
    AuthService restarted(environment, reopened);
    test::runTask(restarted.whenRestored());
    EXPECT_EQ(restarted.state(), AuthState::signedIn(session.user));
    ASSERT_TRUE(restarted.session());
    EXPECT_EQ(restarted.session()->user, session.user);
    EXPECT_NE(restarted.session()->accessToken, session.accessToken);
    EXPECT_TRUE(dev::AuthModule::of(dev.service())->isValidToken(restarted.session()->accessToken));
    test::runTask(restarted.whenStored());
    const auto restoredItem = test::runTask(reopened.read(Keychain::service(), QString::fromLatin1(kSessionAccount)));
    ASSERT_TRUE(restoredItem);
    EXPECT_EQ(AuthSession::fromData(*restoredItem, QDateTime::currentDateTimeUtc()), restarted.session());
    EXPECT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/users/profile")));

    // Signing out removes the item.
    restarted.signOut(true);
    test::runTask(restarted.whenStored());
    EXPECT_FALSE(test::runTask(reopened.read(Keychain::service(), QString::fromLatin1(kSessionAccount))));
    EXPECT_TRUE(dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/users/signout")));
}
