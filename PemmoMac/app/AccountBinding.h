#pragma once
// Keeps the application bound to one account key: the signed-in user's id and current workspace.
// Every published sign-in state comes through applyAuthState(). Signed in, it resets what belonged
// to another account, binds the services to this one, loads the workspace's name and set-up and
// connects the realtime channels; otherwise it unbinds everything and disconnects them. Start-up
// fetches re-check the account key when they return and drop an answer meant for another one.
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include <QCoroTask>

#include "foundation/PemmoUser.h"
#include "platform/Async.h"

namespace pemmo {

class AppState;
class AuthState;
class UserDefaults;

class AccountBinding final : public QObject {
    Q_OBJECT

public:
    explicit AccountBinding(AppState& app, QObject* parent = nullptr);
    ~AccountBinding() override;

    // ---- The bound account.
    const std::optional<QString>& currentUserId() const { return currentUserId_; }
    const std::optional<QString>& currentWorkspaceId() const { return currentWorkspaceId_; }
    bool awaitingSignIn() const { return awaitingSignIn_; }
    // The first success of the bound account ("meeting_saved", "task_created"); absent before.
    const std::optional<QString>& firstSuccess() const { return firstSuccess_; }
    // What the workspace window shows of the account: the workspace's name (absent until it
    // loads), the signed-in e-mail, and whether the leads inbox is offered.
    const std::optional<QString>& workspaceName() const { return workspaceName_; }
    const QString& accountName() const { return accountName_; }
    bool leadsVisible() const { return leadsVisible_; }
    // Whether the bound workspace is a student one, as the companion's set-up says.
    bool student() const { return student_; }

    // A link that arrived while signed out; opened after the next sign-in.
    const std::optional<QUrl>& pendingLink() const { return pendingLink_; }
    void setPendingLink(std::optional<QUrl> link) { pendingLink_ = std::move(link); }

    // "pemmo.firstSuccess." + user + "." + workspace (the key ends with the dot without one).
    static QString firstSuccessKey(const QString& userId, const std::optional<QString>& workspaceId);

    // Every sign-in state the sign-in service publishes.
    void applyAuthState(const AuthState& state);
    // Records the first success of the bound account (the first kind only).
    void recordFirstSuccess(const QString& kind);

    void revealAfterSignIn();
    QCoro::Task<void> loadCurrentWorkspace(PemmoUser user);
    QCoro::Task<void> loadWorkspaceSetup();
    QCoro::Task<void> loadLeadsInbox();
    void connectRealtime();
    void disconnectRealtime();

Q_SIGNALS:
    void changed();

private:
    void followStudent();
    void applySignedOut(const AuthState& state);
    void applySignedIn(const AuthState& state);
    QCoro::Task<void> revealLater();
    bool stillBoundTo(const PemmoUser& user) const;
    // Binds the Pulse service; a binding that changed loads its feed and queue once.
    void bindPulse(const std::optional<QString>& userId, const std::optional<QString>& workspaceId);

    AppState& app_;
    std::optional<QString> currentUserId_;
    std::optional<QString> currentWorkspaceId_;
    bool awaitingSignIn_ = false;
    std::optional<QUrl> pendingLink_;
    std::optional<QString> firstSuccess_;
    std::optional<QString> workspaceName_;
    QString accountName_;
    bool leadsVisible_ = false;
    bool student_ = false;
    bool followingStudent_ = false;
    bool leadsAfterSetup_ = false; // the leads inbox waits for the companion's set-up
    bool webSessionSettled_ = false; // the first sign-in state has been seen
    // Cancelled when the binding goes, so a pending reveal ends with it instead of outliving it.
    CancellationToken lifetime_;
};

} // namespace pemmo
