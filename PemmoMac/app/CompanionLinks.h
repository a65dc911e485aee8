#pragma once
// Links of the application's own scheme ("pemmo://meeting?id=…", "pemmo://dialer?handoff=…")
// after the routing has received them with a session: each runs in a task of its own that first
// reloads the profile (so the current workspace is the service's latest), drops the link silently
// when another account signed in meanwhile, refuses a link made for another account or workspace
// with an alert, and then opens what the link names: the popover, a meeting, a task, an assistant
// conversation, the search, a capture, the workspace window, the dial pad or a Meet.
//
// Any page or program can open such a link, so the three that would start something on the user's
// behalf ask first: a listen link (a capture on this computer, or the notetaker sent into the
// meeting), a call hand-off with a number (a call placed at once) and a Meet link for a
// conversation whose invitation is ringing (joined at once). The question is an
// application-modal box naming the meeting's title or the number, with Cancel as the default
// button; Cancel starts nothing. A listen link while a recording runs only shows the meeting
// panel. After the question the session is read again, so a sign-out or an account switch while
// it was open drops the link.
//
// A call hand-off is redeemed with GET "/auth/native/call-handoffs/<id>" (the identifier spliced in
// as one path segment); the answer's "payload" is the call's context and its "to" the number. A
// refused or unreachable hand-off shows "Could not open this call".
//
// Main thread only. Boxes are opened (not run in a nested loop) and awaited; linkHandled() is
// emitted once per link when its dispatch has ended, however it ended.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

#include <QCoroTask>

#include "palette/CompanionLink.h"
#include "foundation/PemmoUser.h"

class QMessageBox;

namespace pemmo {

class AppState;

class CompanionLinks final : public QObject {
    Q_OBJECT

public:
    explicit CompanionLinks(AppState& app, QObject* parent = nullptr);
    ~CompanionLinks() override;

    // Opens the task with this identifier (the tasks' own route; set at wiring time).
    std::function<void(const QString& taskId)> openTasks;

    // A "pemmo:" link the routing hands over while a session exists: parsed and dispatched for
    // the user signed in now; a link that does not parse is dropped and logged.
    void openURL(const QUrl& url);
    // Checks `link` against the account and dispatches it (see above). `arrivalUser` is the
    // session's user when the link arrived.
    QCoro::Task<void> openLink(CompanionLink link, PemmoUser arrivalUser);

    // Whether `link` may open for `user`: no user, or the same user; no workspace, or the user's
    // current one.
    static bool belongsTo(const CompanionLink& link, const PemmoUser& user);

Q_SIGNALS:
    // A box was opened (tests answer it).
    void alertShown(QMessageBox* box);
    void linkHandled();

private:
    QCoro::Task<void> dispatch(CompanionLink link, PemmoUser arrivalUser);
    QCoro::Task<void> listen(CompanionLink link, QString userId);
    QCoro::Task<void> joinMeet(QString conversationId, QString userId);
    QCoro::Task<void> redeemHandoff(QString handoff, QString userId, std::optional<QString> workspaceId);
    // Opens an application-modal box and waits for its answer. With `goOn` empty the box has only
    // "OK"; otherwise Cancel (the default) and `goOn`, and the answer is whether `goOn` was chosen.
    QCoro::Task<bool> ask(QString message, QString informative, QString goOn);
    // The session still belongs to `userId`.
    bool sameUser(const QString& userId) const;

    AppState& app_;
    QList<QPointer<QMessageBox>> boxes_;
};

} // namespace pemmo
