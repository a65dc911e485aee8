#include "app/AppWiring.h"

#include <QPointer>

#include "app/AccountBinding.h"
#include "app/AppState.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/APIClient.h"
#include "meetings/CalendarBinding.h"
#include "platform/Async.h"

namespace pemmo {

AppWiring::AppWiring(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

void AppWiring::wireServices() {
    // The sign-in state reaches the binding synchronously, once the stored session has been read
    // (before that the service reads as signed out whatever is stored).
    connect(&app_.auth(), &AuthService::changed, this, [this] {
        if (app_.isLaunched()) deliverAuthState();
    });
}

void AppWiring::wireChannels() {
    QPointer<AppState> app(&app_);
    app_.calendarBinding().onRevoked = [app] {
        if (app) app->sessionRevoked();
    };
}

void AppWiring::wireActivity() {
    tick_.setInterval(1000);
    tick_.setTimerType(Qt::CoarseTimer);
    connect(&tick_, &QTimer::timeout, this, [this] { app_.refreshActivity(); });
    tick_.start();
    // Queued, so that a burst of changes in one pass of the event loop is seen settled.
    connect(&app_.calendarBinding(), &CalendarBinding::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
    connect(&app_.auth(), &AuthService::changed, this, [this] { app_.refreshActivity(); }, Qt::QueuedConnection);
}

void AppWiring::wireWorkspaceChange() {
    // The REST client calls this on the thread that finished the request: it only hands the work
    // to the main thread, where the profile (which names the current workspace) is reloaded.
    QPointer<AppState> app(&app_);
    app_.auth().api().setOnWorkspaceChanged([app] {
        postToMain([app] {
            if (app) spawn(app, app->auth().refreshProfile(), "workspace change");
        });
    });
}

void AppWiring::deliverAuthState() {
    const AuthState& state = app_.auth().state();
    if (delivered_ == state) return;
    delivered_ = state;
    app_.binding().applyAuthState(state);
}

} // namespace pemmo
