#pragma once
// The assistant's feed and work queue on the development service, per workspace (the
// "X-Pemmo-Workspace" header; none means "dev-workspace-1"). A workspace without data has an empty
// feed and an empty queue.
//
//   GET  "/oru-pulse" → the feed: {"enabled", "can_write", "stale", "topics", "agent": {"headline",
//        "last_refresh_at", "unavailable", "state"}}.
//   POST "/oru-pulse/refresh" → the feed, rebuilt: "last_refresh_at" stamped, "stale" cleared.
//   POST "/oru-pulse/topics/{id}" {"action", "version", "until"?, "reason"?} → {"topic"}: the
//        action applied and the version bumped; 404 for an unknown topic, 409 for another
//        "version", 422 for an unknown action.
//   GET  "/oru-pulse/work" → {"items", "can_write", "unavailable"}; "/oru-pulse/work/{id}" → the item.
//   POST "/oru-pulse/work/{id}/actions" {"action", "revision", "params", "instruction"} → {"result",
//        "item"}; "revise" → {"preview"} (nothing changes); "retry" → {"result", "next_work_id"}
//        (a new run); 404 unknown item, 409 another "revision", 422 an action the item does not list.
//   POST "/oru-pulse/work/bulk" {"action", "items": [{"work_id", "revision"}]} → {"results":
//        [{"work_id", "ok", "detail"?}], "completed"}.
//   POST "/oru-pulse/work/{id}/memory" {"title", "content"} → {"memory"}, kept in the item's "memories".
//   GET  "/oru-memory/commitments/{id}/followup" → the draft; POST ".../followup/draft" {"revision",
//        "task_revision"} → a new draft; 409 when "revision" is not the draft's current one.
//
// All want a bearer token the sign-in module honours. Seed: "pulse": {workspace: {"feed": {...},
// "work": {"items": [...], "can_write", "unavailable"}, "followups": {source_id: draft}}}; without
// one, "dev-workspace-1" gets a sample feed and queue.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pemmo::dev {

class DevService;
struct Reply;
struct Request;

class PulseModule : public QObject {
    Q_OBJECT

public:
    static inline const QString defaultWorkspace = QStringLiteral("dev-workspace-1");

    explicit PulseModule(DevService& service);
    static PulseModule* of(DevService& service);

    // The sample data of the development workspace, dated from `now`.
    static QJsonObject sampleWorkspace(const QDateTime& now);

    // A workspace's feed and queue, for tests to read and change.
    QJsonObject feed(const QString& workspace = defaultWorkspace) const;
    void setFeed(const QJsonObject& feed, const QString& workspace = defaultWorkspace);
    QJsonObject work(const QString& workspace = defaultWorkspace) const;
    void setWork(const QJsonObject& work, const QString& workspace = defaultWorkspace);

    // The follow-up draft of a work item's commitment, and a new one; the companion's promises
    // module hands on the commitments it does not hold.
    Reply followupReply(const Request& request);
    Reply followupDraftReply(const Request& request);

private:
    QStringList path(const QString& workspace, const QString& member) const;
    static QString workspaceOf(const Request& request);

    DevService& service_;
};

void registerPulse(DevService& service);

} // namespace pemmo::dev
