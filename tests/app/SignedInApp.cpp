#include "SignedInApp.h"

#include <QCoreApplication>

#include "AppTestSupport.h"
#include "app/AppState.h"
#include "app/RealtimeChannels.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Chat.h"
#include "devservice/modules/Realtime.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "notify/UserChatClient.h"

namespace pemmo::test {

SignedInApp::SignedInApp() {
    L10n::setLanguage(QStringLiteral("en"));
    app = std::make_unique<AppState>(environmentFor(dev), store, *defaults, clock);
    runTask(app->whenLaunched());
}

SignedInApp::~SignedInApp() {
    app.reset();
    roundTripTo(dev);
}

bool SignedInApp::signIn() {
    if (!signInThroughBrowser(app->auth())) return false;
    return waitUntil([this] { return app->realtime().userChat().isConnected(); });
}

void SignedInApp::signOut() {
    app->auth().signOut(false);
    waitUntil([this] { return channels().openConnections().isEmpty(); });
}

void SignedInApp::changeUser(const std::function<void(QJsonObject&)>& change) {
    QJsonObject user = authModule().user();
    change(user);
    authModule().setUser(user);
    runTask(app->auth().refreshProfile());
}

QList<QJsonObject> SignedInApp::statusFrames() {
    QList<QJsonObject> frames;
    for (const QJsonObject& frame : dev::RealtimeChannels::of(dev.service())->userChatFrames())
        if (frame.value(QStringLiteral("type")).toString() == QLatin1String("status")) frames.append(frame);
    return frames;
}

void SignedInApp::settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

dev::AuthModule& SignedInApp::authModule() {
    return *dev::AuthModule::of(dev.service());
}

dev::ChatModule& SignedInApp::chatModule() {
    return *dev::ChatModule::of(dev.service());
}

dev::RealtimeChannels& SignedInApp::channels() {
    return *dev::RealtimeChannels::of(dev.service());
}

} // namespace pemmo::test
