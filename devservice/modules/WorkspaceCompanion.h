#pragma once
// What the workspace companion reads and writes between meetings, for the development user:
//
//   GET   "/oru-memory/commitments" ("cursor") → {"items", "next_cursor"?}, two per page.
//   PATCH "/oru-memory/commitments/{id}" {"revision", "action", "due_date"?, "party"?} → the
//         promise; 409 for another "revision", 422 for an unknown action. "approve" opens it with
//         its due date and party, "complete" makes it "done", "reschedule" moves its due date.
//   GET   ".../{id}/followup" → {"promise", "draft"?}; POST ".../{id}/followup/draft" {"revision",
//         "task_revision"} → a new draft with a new revision (409 for another draft "revision").
//         Ids it does not hold go on to the work queue's follow-ups.
//   GET   "/notifications" ("limit", "cursor") → {"notifications", "next_cursor"?, "unread_count"};
//         PATCH "/notifications/{id}/read" {}; POST "/notifications/bulk-read" {"notification_ids"}.
//   GET   "/chat/conversations/{c}/messages/{m}/thread" → {"root", "messages"};
//         POST  "/chat/conversations/{c}/messages" {"message", "message_type", "thread_root_id"}.
//   GET   "/calendar/collaboration/inbox" → {"items"} (feedback requests received).
//   GET   "/search" ("q", "types", "limit") → {"results": {kind: [hits]}}, hits whose name holds q;
//         POST "/search/workspace" → {"claims", "passages"} with "reference"s;
//         POST "/search/workspace/evidence" (a reference) → {"url"} on the web application.
//   GET   "/accounts/{id}", "/crm-contacts/{id}" and their "/timeline", "/relationship",
//         "/opportunities" (accounts), "/meetings"; POST ".../activities" logs a timeline entry.
//
// All want a bearer token the sign-in module honours. Tests change the members below; every
// request stays in the service's log.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace pemmo::dev {

class DevService;

class WorkspaceCompanionModule : public QObject {
    Q_OBJECT

public:
    explicit WorkspaceCompanionModule(DevService& service);
    static WorkspaceCompanionModule* of(DevService& service);

    static constexpr int kPromisePageSize = 2;

    // Promises, in list order; their follow-ups by promise id ({"promise" is filled in on read).
    QJsonArray promises;
    QJsonObject followups;
    // Notifications, newest first.
    QJsonArray notifications;
    // Threads by "<conversation>/<message>"; posted replies in order.
    QJsonObject threads;
    QJsonArray posted;
    // The collaboration inbox's items.
    QJsonArray collaboration;
    // Search hits by kind; the workspace-search reply.
    QJsonObject searchHits;
    QJsonObject workspaceReply;
    // Accounts and contacts by id ({"record", "timeline", "relationship", "opportunities", "meetings"}).
    QJsonObject accounts;
    QJsonObject contacts;
    // The record of an account or contact: those seeded here, else one the command bar's search
    // returns (so every hit opens); empty when none has the id.
    QJsonObject customerRecord(bool account, const QString& id) const;

    // The seeded data of the development user.
    void seed();
    // Keeps what a pushed user-chat frame says of the inbox, as the hosted service keeps what it
    // pushes: a "notification_new" joins the notifications on top (replacing one with the same id;
    // unread and made now unless it says otherwise), a "notification_removed" takes its ids out.
    // Other frames change nothing.
    void keepPushed(const QJsonObject& frame);

private:
    DevService& service_;
};

} // namespace pemmo::dev
