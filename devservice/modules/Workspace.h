#pragma once
// The signed-in user's workspace on the development service.
//
//   GET "/workspaces/current" (bearer) → {"workspace_id", "name"} of the workspace the request
//       names in "X-Pemmo-Workspace", else of the user's current workspace; {"name": "Personal"}
//       without "workspace_id" for a user without one. Names come from the state's
//       "workspaces" → id → "name" ("Development Workspace" when not seeded).
//   GET "/leads-inbox/config" (bearer) → {"visible": …}: the state's "leads_inbox" → "visible",
//       true when not seeded.
//
// A test can make "/workspaces/current" answer another workspace id or a value that is not an
// object, and hold its answers until it releases them (a late answer).
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "devservice/HttpExchange.h"

namespace pemmo::dev {

class DevService;

class WorkspaceModule : public QObject {
    Q_OBJECT

public:
    explicit WorkspaceModule(DevService& service);
    static WorkspaceModule* of(DevService& service);

    // ---- Behaviour a test can change.
    // Answer this "workspace_id" whatever the request names.
    std::optional<QString> answerWorkspaceId;
    // Answer this JSON value (an array, a string…) instead of the workspace object.
    std::optional<QJsonValue> answerInstead;
    // Keep answers to "/workspaces/current" until releaseHeld().
    bool holdAnswers = false;

    int heldCount() const { return int(held_.size()); }
    // Sends every held answer as it would have been sent when it arrived.
    void releaseHeld();

private:
    Reply currentWorkspace(const Request& request) const;

    DevService& service_;
    QList<std::pair<Responder, Reply>> held_;
};

} // namespace pemmo::dev
