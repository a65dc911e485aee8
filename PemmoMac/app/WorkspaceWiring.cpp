#include "app/WorkspaceWiring.h"

#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DockPolicy.h"
#include "app/MainMenu.h"
#include "app/PageCommands.h"
#include "app/StatusIndicators.h"
#include "commandbar/QuickCompanion.h"
#include "app/ShellControls.h"
#include "platform/Log.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridgeMessage.h"
#include "workspace/WorkspaceNavigation.h"

namespace pemmo {

WorkspaceWiring::WorkspaceWiring(AppState& app, CockpitWindowController& primary, QObject* parent)
    : QObject(parent), app_(app), primary_(primary) {}

void WorkspaceWiring::wire() {
    QPointer<WorkspaceWiring> self(this);
    QPointer<CockpitWindowController> primary(&primary_);
    primary_.onSettings = [self] {
        if (self) self->app_.routing().openSettings();
    };
    primary_.onCommand = [self] {
        if (self) self->showCommandBar();
    };
    primary_.onMessage = [self](const WebBridgeMessage& message) {
        if (self) self->handleWorkspaceMessage(message);
    };
    primary_.onReady = [self] {
        if (self) self->workspaceReady();
    };
    DockPolicy& dock = app_.controls().dockPolicy();
    QPointer<DockPolicy> weakDock(&dock);
    primary_.showDockIconForWindow = [weakDock] {
        if (weakDock) weakDock->showDockIconForWindow();
    };
    primary_.updateDockPolicy = [weakDock] {
        if (weakDock) weakDock->updateDockPolicy();
    };
    QPointer<MainMenu> menu(&app_.controls().mainMenu());
    primary_.installMenus = [menu](QWidget* window) {
        if (menu) menu->install(window);
    };

    AppRouting::Hooks& hooks = app_.routing().hooks;
    hooks.showWorkspace = [primary](const CockpitDestination& destination) {
        if (primary) primary->show(destination);
    };
    hooks.workspaceHealthy = [primary] {
        return primary && primary->window() && primary->pageReady() && !primary->showsLoadError();
    };
    hooks.presentWorkspace = [primary] {
        if (primary) primary->present();
    };
    hooks.restoredPath = [primary] {
        return primary ? primary->restoredPath() : std::optional<CockpitDestination>();
    };

    // Every workspace window hears the application: the primary first, then its secondaries in order.
    app_.indicators().postToWorkspaceWindows = [primary](const JSONValue& message) {
        if (!primary) return;
        const QVariantMap state = message.anyValue().toObject().toVariantMap();
        primary->post(state);
        for (CockpitWindowController* secondary : primary->secondaryWindows()) secondary->post(state);
    };
    app_.pageCommands().showMeetPage = [primary] { return primary && primary->showMeetWindow(); };

    // The Meet flag the sidebar's return-to-Meet control reads.
    connect(&app_.routing(), &AppRouting::changed, this, [self] {
        if (self) self->primary_.navigation().setInMeet(self->app_.routing().inMeet());
    });
    connect(&app_.binding(), &AccountBinding::changed, this, &WorkspaceWiring::followAccountDetails);
    followAccountDetails();
}

std::optional<QString> WorkspaceWiring::scopeFor(const std::optional<QString>& userId, const std::optional<QString>& workspaceId) {
    if (!userId) return std::nullopt;
    return *userId + u'.' + workspaceId.value_or(QStringLiteral("personal"));
}

void WorkspaceWiring::bindAccount(const std::optional<QString>& userId, const std::optional<QString>& workspaceId) {
    const std::optional<QString> scope = scopeFor(userId, workspaceId);
    if (scope == scope_) return;
    scope_ = scope;
    primary_.navigation().loadRecents(scope);
    followAccountDetails();
}

void WorkspaceWiring::followAccountDetails() {
    WorkspaceNavigation& navigation = primary_.navigation();
    const AccountBinding& binding = app_.binding();
    navigation.setAccountName(binding.accountName());
    navigation.setWorkspaceName(binding.workspaceName().value_or(QString()));
    navigation.setLeadsVisible(binding.leadsVisible());
    navigation.setStudent(binding.student());
}

void WorkspaceWiring::handleWorkspaceMessage(const WebBridgeMessage& message) {
    // The window hands over only what its own view posted on the web application's origin.
    app_.pageCommands().handleWorkspaceMessage(message, app_.environment().appBase);
}

void WorkspaceWiring::workspaceReady() {
    app_.pageCommands().workspaceReady();
}

void WorkspaceWiring::showCommandBar() {
    app_.quickCompanion().show(false, false);
}

} // namespace pemmo
