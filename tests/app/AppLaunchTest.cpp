// The launch sequence: nothing decides on the signed-in state before the stored session is read.
#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "foundation/AuthService.h"
#include "foundation/AuthSession.h"
#include "foundation/Environment.h"
#include "platform/Async.h"
#include "platform/SecureStore.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {

// A keyring that answers the first read only when told to, as a Secret Service that is slow to
// unlock does.
class HeldStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override {
        co_await answer;
        co_return co_await inner.read(service, account);
    }
    QCoro::Task<void> write(QString service, QString account, QByteArray secret) override {
        co_await inner.write(service, account, secret);
    }
    QCoro::Task<void> remove(QString service, QString account) override { co_await inner.remove(service, account); }

    AsyncEvent answer;
    MemorySecureStore inner;
};

QStringList* gAppLaunchLog = nullptr;
void collectAppLaunchLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (gAppLaunchLog && qstrcmp(context.category, "app.pemmo.mac.app") == 0) gAppLaunchLog->append(text);
}

} // namespace

TEST(AppLaunch, WaitsForTheStoredSessionBeforeDecidingOnTheSignedInState) {
    test::TempDefaults defaults;
    defaults->set(QString::fromLatin1(kEnvironmentDefaultsKey), QStringLiteral("development"));
    HeldStore store;
    AuthSession session;
    session.accessToken = QStringLiteral("stored-token");
    session.expiresAt = QDateTime::currentDateTimeUtc().addDays(2);
    session.user.userId = QStringLiteral("u1");
    session.user.name = QStringLiteral("Ada Lovelace");
    session.user.email = QStringLiteral("ada@example.com");
    session.user.currentWorkspaceId = QStringLiteral("ws-1");
    store.inner.items.insert(QStringLiteral("app.pemmo.mac\nsession"), session.toData());

    QStringList log;
    gAppLaunchLog = &log;
    const auto previous = qInstallMessageHandler(collectAppLaunchLog);

    AppState state(*defaults, store);
    std::optional<bool> signedInAtLaunch;
    std::optional<QString> workspaceAtLaunch;
    QObject::connect(&state, &AppState::launched, [&] {
        signedInAtLaunch = state.auth().state().isSignedIn();
        workspaceAtLaunch = state.currentWorkspace();
    });
    state.handleURL(QUrl(QStringLiteral("pemmo://elsewhere/x")));

    // The keyring has not answered: the service reads as signed out, and nothing acted on it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.isLaunched());
    EXPECT_FALSE(state.auth().state().isSignedIn());
    EXPECT_FALSE(signedInAtLaunch.has_value());
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("link not understood")));

    store.answer.set();
    test::runTask(state.whenLaunched());
    EXPECT_TRUE(state.isLaunched());
    EXPECT_EQ(signedInAtLaunch, true);
    EXPECT_EQ(workspaceAtLaunch, QStringLiteral("ws-1"));
    // The held URL, after; its dispatch runs as a task of its own.
    EXPECT_TRUE(test::waitUntil([&] { return log.join(u'\n').contains(QStringLiteral("link not understood")); }));
    qInstallMessageHandler(previous);
    gAppLaunchLog = nullptr;
}

// Ending the application while the launch still waits for the keyring: the launch and whoever
// waits for it end as cancelled, whether the owner delivers the posted resumes before destroying
// the state (the program's exit) or only after (a state destroyed inside a running loop). Nothing
// stays suspended, and nothing of the launch runs.
TEST(AppLaunch, EndingDuringTheKeyringWaitLeavesNothingWaiting) {
    for (const bool deliverBeforeDestroying : {true, false}) {
        SCOPED_TRACE(deliverBeforeDestroying ? "delivered before the destruction" : "delivered after it");
        test::TempDefaults defaults;
        defaults->set(QString::fromLatin1(kEnvironmentDefaultsKey), QStringLiteral("development"));
        HeldStore store; // never answers while the state lives
        int waiting = 0;
        int cancelled = 0;
        bool launched = false;
        {
            auto state = std::make_unique<AppState>(*defaults, store);
            QObject::connect(state.get(), &AppState::launched, [&] { launched = true; });
            // Two waiters on the launch, as the delegate is; each counts while its frame lives.
            for (int i = 0; i < 2; ++i) {
                [](AppState& state, int& waiting, int& cancelled) -> QCoro::Task<void> {
                    ++waiting;
                    try {
                        co_await state.whenLaunched();
                    } catch (const Cancelled&) {
                        ++cancelled;
                    }
                    --waiting;
                }(*state, waiting, cancelled);
            }
            QCoreApplication::processEvents();
            ASSERT_EQ(waiting, 2);
            if (deliverBeforeDestroying) {
                state->cancelPendingWaits();
                QCoreApplication::sendPostedEvents();
                EXPECT_EQ(waiting, 0);
            }
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(waiting, 0);
        EXPECT_EQ(cancelled, 2);
        // The keyring answering late finds no launch to finish.
        store.answer.set();
        QCoreApplication::processEvents();
        EXPECT_FALSE(launched);
    }
}
