#pragma once
// The user's day and glance on the development service, seeded for the development user:
//
//   GET "/dashboard/actions" ?timezone → {"actions": [...]}: every state and kind, without the
//       items snoozed until a later time.
//   PUT "/dashboard/actions/snooze" {"item_id", "until"} → {"ok": true}; the item is hidden until
//       "until" (422 without both, 404 for an unknown item).
//   GET "/cadences/queue/count" → {"due_count"}: the due steps without a scheduled e-mail.
//   GET "/dashboard/day-recap" ?timezone&availability_only → {"available", "date"}: the date of
//       today in the given zone (422 for a zone that does not exist).
//   GET "/quotas/attainment" ?period&assignee_id&assignee_type, "/forecasts/my" ?period.
//   GET "/opportunities" → {"items": [...]} (one of them "closed-won").
//   GET "/replies/feed" → {"items": [...], "counts": {"open_total"}}: reply, engagement, call,
//       voicemail and account signals.
//   GET "/cadences/queue" → {"items": [...], "summary": {"due_now"}}: every channel.
//   POST "/replies/messages/{id}/state" {"state": "done" | "snoozed", "until"?},
//   PATCH "/telephony/calls/{id}/voicemail" {"status": "done"},
//   POST "/account-signals/{id}/dismiss" {},
//   POST "/cadences/enrollments/{id}/complete" {"outcome", "log_activity", "expected_step_number",
//       "expected_task_id"?}: 409 when "expected_step_number" is not the step's; the row leaves.
// The workspace settings of the development workspace carry "default_currency" (Settings.cpp
// serves them). Every write's body is kept, in order, for tests; faults come from the service.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace pemmo::dev {

class DevService;

class DayGlanceModule : public QObject {
    Q_OBJECT

public:
    explicit DayGlanceModule(DevService& service);
    static DayGlanceModule* of(DevService& service);

    struct Write {
        QString method;
        QString path; // decoded
        QJsonObject body;
    };
    const QList<Write>& writes() const { return writes_; }

    // ---- The seeded data; tests may replace it.
    QJsonArray actions;
    QJsonArray feed;
    QJsonArray queue;
    QJsonArray opportunities;
    QJsonObject attainment;
    QJsonObject forecast;
    bool recapAvailable = true;

private:
    DevService& service_;
    QList<Write> writes_;
    // Item id → the end of its snooze (UTC).
    QMap<QString, QDateTime> snoozedUntil_;
};

} // namespace pemmo::dev
