#include "app/PhoneWiring.h"

#include <QPointer>
#include <QWidget>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/QuitGate.h"
#include "app/ShellControls.h"
#include "app/MainMenu.h"
#include "app/PageCommands.h"
#include "app/StatusIndicators.h"
#include "foundation/AuthService.h"
#include "phone/PhoneController.h"
#include "phone/views/PhoneWindowController.h"
#include "platform/Log.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridgeMessage.h"

namespace pemmo {

PhoneWiring::PhoneWiring(AppState& app, PhoneController& dialer, QObject* parent)
    : QObject(parent), app_(app), dialer_(dialer) {}

PhoneWiring::~PhoneWiring() = default;

PhoneWindowController& PhoneWiring::window() {
    if (!window_) {
        window_ = std::make_unique<PhoneWindowController>(dialer_, app_.languages(), app_.theme(), app_.defaults());
        // An ordinary window: its menus answer the application's keys (Ctrl+Q, Ctrl+W, Ctrl+,).
        app_.controls().mainMenu().install(window_->window());
    }
    return *window_;
}

void PhoneWiring::showPhone() {
    dialer_.engine().load();
    window().show();
}

void PhoneWiring::releaseWhenIdle(std::chrono::milliseconds grace) {
    QPointer<PhoneWiring> self(this);
    dialer_.engine().releaseWhenIdle([self] { return self && self->window_ && self->window_->window() && self->window_->window()->isVisible(); },
                                     grace);
}

void PhoneWiring::wire() {
    QPointer<PhoneWiring> self(this);
    PhoneController* dialer = &dialer_;
    // The page a workspace page warmed for its calls (PageCommands::workspaceReady) goes with the
    // workspace's pages, unless the phone is in use: it would keep the web engine for good. At
    // once: the workspace has waited its own grace.
    app_.workspaceWindow().onPagesReleased = [self] {
        if (self) self->releaseWhenIdle(std::chrono::milliseconds(0));
    };
    dialer_.showWindow = [self] {
        if (self) self->window().show();
    };
    AppRouting::Hooks& hooks = app_.routing().hooks;
    hooks.showPhone = [self] {
        if (self) self->showPhone();
    };
    hooks.dial = [dialer](const QString& number, const std::optional<QString>& name, const AppRouting::Context& context) {
        dialer->engine().dial(number, name, context);
    };
    hooks.openDialer = [self, dialer](const QString& number, const std::optional<QString>& name, const AppRouting::Context& context) {
        if (!self) return;
        if (normalizeDialString(number).isEmpty()) self->showPhone();
        else dialer->open(number, name, context);
    };
    hooks.callState = [dialer] { return dialer->engine().call().state; };
    app_.quitGate().hangUp = [dialer] { dialer->engine().send(QStringLiteral("hangup")); };
    app_.indicators().postToPhoneEngine = [dialer](const JSONValue& message) {
        dialer->engine().postActivity(message.anyValue().toVariant().toMap());
    };

    PhoneEngine& engine = dialer_.engine();
    AppState* app = &app_;
    engine.onMessage = [app](const WebBridgeMessage& message) { app->pageCommands().handlePhoneEngineMessage(message); };
    engine.onCallChanged = [app](const CallState& now, const CallState& before) {
        pemmoInfo(logApp) << "call state:" << Public(before.state) << "->" << Public(now.state);
        app->pageCommands().callChanged(before, now);
    };
    dialer_.onOpenRecord = [app](const QString& recordId) {
        app->pageCommands().openLinkedPage(QStringLiteral("/contacts"), QStringLiteral("id"), recordId);
    };
    engine.onDialAbandoned = [self] {
        if (self) self->app_.routing().setPhonePending(false);
    };
    connect(&dialer_, &PhoneController::changed, &app_.controls().mainMenu(), &MainMenu::refresh);
    connect(&app_.auth(), &AuthService::changed, this, &PhoneWiring::authChanged);
    authChanged();
}

void PhoneWiring::authChanged() {
    const auto& session = app_.auth().session();
    // The account is the user and the workspace: a workspace switch of the same user resets too.
    const std::optional<QString> user = session ? std::optional<QString>(session->user.userId) : std::nullopt;
    const std::optional<QString> workspace = session ? session->user.currentWorkspaceId : std::nullopt;
    if (user == signedInUser_ && workspace == signedInWorkspace_) return;
    const bool wasSignedIn = signedInUser_.has_value();
    signedInUser_ = user;
    signedInWorkspace_ = workspace;
    if (wasSignedIn) dialer_.reset();
    if (user) dialer_.refreshStatus();
}

} // namespace pemmo
