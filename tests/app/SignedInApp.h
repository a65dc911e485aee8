#pragma once
// Shared by the shell's heartbeat, presence and realtime-event tests: the whole application state
// on the development service and a manual clock, signed in through the browser.
#include <QJsonObject>
#include <QList>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
class AppState;
namespace dev {
class AuthModule;
class ChatModule;
class RealtimeChannels;
} // namespace dev
} // namespace pemmo

namespace pemmo::test {

class SignedInApp {
public:
    SignedInApp();
    ~SignedInApp();

    // Signs in through the browser and waits for the chat channel to say it is ready.
    bool signIn();
    // Signs out locally and waits for the channels to close.
    void signOut();
    // Replaces the service's user (e.g. another current workspace) and reloads the profile.
    void changeUser(const std::function<void(QJsonObject&)>& change);

    // The "status" frames the service received on the user-chat channel, oldest first.
    QList<QJsonObject> statusFrames();
    // Runs posted events until nothing is left of the current burst.
    static void settle();

    dev::AuthModule& authModule();
    dev::ChatModule& chatModule();
    dev::RealtimeChannels& channels();

    dev::DevServiceTestHarness dev;
    TempDefaults defaults;
    ManualClock clock;
    MemorySecureStore store;
    std::unique_ptr<AppState> app;
};

} // namespace pemmo::test
