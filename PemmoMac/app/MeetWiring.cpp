#include "app/MeetWiring.h"

#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/DockPolicy.h"
#include "app/PageCommands.h"
#include "app/RealtimeChannels.h"
#include "app/MainMenu.h"
#include "app/ShellControls.h"
#include "foundation/AuthService.h"
#include "meet/MeetController.h"
#include "meet/views/MeetRingPanel.h"
#include "meet/views/MeetWindowController.h"
#include "meetings/CalendarService.h"
#include "notify/AlertPrefs.h"
#include "notify/UserChatClient.h"
#include "platform/Log.h"

namespace pemmo {

MeetWiring::MeetWiring(AppState& app, MeetController& meet, QObject* parent) : QObject(parent), app_(app), meet_(meet) {}

MeetWiring::~MeetWiring() = default;

void MeetWiring::wire() {
    AppState* app = &app_;
    MeetController* meet = &meet_;
    meet_.calendar = &app_.calendar();
    meet_.onOpenChat = [app](const QString& conversationId) {
        app->pageCommands().openLinkedPage(QStringLiteral("/chat"), QStringLiteral("c"), conversationId);
    };
    meet_.onActiveChanged = [app](bool active) { app->pageCommands().meetActiveChanged(active); };
    meet_.makeWindow = [app](MeetController& controller) -> std::unique_ptr<MeetWindowHandle> {
        auto window = std::make_unique<MeetWindowController>(controller, app->languages(), app->theme(), app->defaults());
        DockPolicy* dock = &app->controls().dockPolicy();
        window->showDockIcon = [dock] { dock->showDockIconForWindow(); };
        window->updateDockPolicy = [dock] { dock->updateDockPolicy(); };
        // An ordinary window: its menus answer the application's keys (Ctrl+Q, Ctrl+W, Ctrl+,).
        app->controls().mainMenu().install(window->window());
        return window;
    };
    meet_.makeRingPanel = [app](MeetController& controller) -> std::unique_ptr<MeetRingHandle> {
        auto panel = std::make_unique<MeetRingPanel>(controller, app->languages(), app->theme(), app->clock());
        AlertPrefs* prefs = &app->realtime().alertPrefs();
        panel->ringEnabled = [prefs] { return prefs->ringForMeets(); };
        return panel;
    };

    AppRouting::Hooks& hooks = app_.routing().hooks;
    hooks.showMeet = [meet] { meet->showStage(); };
    hooks.joinHuddle = [meet](const QString& conversationId, bool invited) {
        if (invited) {
            for (const HuddleInvite& invite : meet->chat().invites()) {
                if (invite.conversationId != conversationId) continue;
                meet->joinInvite(invite);
                return;
            }
        }
        meet->openRoom(conversationId, std::nullopt);
    };
    hooks.dismissMeetRing = [meet] {
        if (meet->ringPanel()) meet->ringPanel()->dismiss();
        meet->setRing(std::nullopt);
    };
    connect(&app_.auth(), &AuthService::changed, this, &MeetWiring::authChanged);
    authChanged();
}

void MeetWiring::authChanged() {
    const auto& session = app_.auth().session();
    // The account is the user and the workspace: a workspace switch of the same user resets too.
    const std::optional<QString> user = session ? std::optional<QString>(session->user.userId) : std::nullopt;
    const std::optional<QString> workspace = session ? session->user.currentWorkspaceId : std::nullopt;
    if (user == signedInUser_ && workspace == signedInWorkspace_) return;
    const bool wasSignedIn = signedInUser_.has_value();
    signedInUser_ = user;
    signedInWorkspace_ = workspace;
    if (wasSignedIn) meet_.reset();
}

} // namespace pemmo
