#pragma once
// Ties the primary workspace window to the application: the routing's workspace hooks (show a
// destination, whether the window is healthy, bring it forward, the restored last page), the
// settings, the taskbar presence and the menus of its windows, the menus' window commands, and
// the account: the window's navigation follows the signed-in user's scope, names and flags, and
// the window is torn down (with the web session) when the account goes or changes.
//
// The page's messages, its "ready" and its command-bar request reach the three seams below (the
// page commands and the command bar); they run on the main thread, inside the page's call. What
// the application tells the pages goes to every workspace window, the primary first.
#include <QObject>
#include <optional>

namespace pemmo {

class AppState;
class CockpitWindowController;
struct WebBridgeMessage;

class WorkspaceWiring final : public QObject {
    Q_OBJECT

public:
    WorkspaceWiring(AppState& app, CockpitWindowController& primary, QObject* parent = nullptr);

    // Installs everything; once, after the routing, the controls and the binding exist.
    void wire();

    // The primary's navigation takes the account: `scope` is "<user>.<workspace>" (or
    // "<user>.personal"); absent when signed out. A changed scope first tears the window down.
    void bindAccount(const std::optional<QString>& userId, const std::optional<QString>& workspaceId);
    static std::optional<QString> scopeFor(const std::optional<QString>& userId, const std::optional<QString>& workspaceId);

    // The seams: a page message, the page's "ready", the toolbar's "Ask Oru".
    void handleWorkspaceMessage(const WebBridgeMessage& message);
    void workspaceReady();
    void showCommandBar();

private:
    void followAccountDetails();

    AppState& app_;
    CockpitWindowController& primary_;
    std::optional<QString> scope_;
};

} // namespace pemmo
