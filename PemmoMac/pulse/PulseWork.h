#pragma once
// One item of the assistant's agent work queue, kept exactly as the service sent it: a run of the
// agent ("agent"), a proposed next step ("proposal") or a promise to confirm ("promise"). The
// reader checks the few members every item must have; every other reading (allowed actions,
// bucket, staleness, order, texts) is taken from the whole object when asked.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

class PulseWork {
public:
    QString id;       // "work_id", never empty
    QString title;    // may be empty
    QString kind;     // "agent" when absent
    QString state;    // "needs_you", "working", "waiting", "handled"; "waiting" when absent
    QString status;   // "waiting" when absent
    QString revision; // sent back with every decision; never empty
    JSONValue data;   // the whole object, the members above included

    bool operator==(const PulseWork&) const = default;

    // Absent unless an object with non-empty string "work_id" and "revision" and a string "title".
    static std::optional<PulseWork> fromJson(const JSONValue& json);

    // The string elements of "actions", in order.
    QStringList actions() const;
    // The readable items of "proposals", in order.
    QList<PulseWork> proposals() const;
    // "entity_label", else "Meeting" for the entity type "meeting", else empty.
    QString entityLabel() const;
    // "Run again · N credits" / "Run again" for runs, "Retry failed step" for the rest.
    QString runAgainLabel() const;
    // "history", a bucket the service names, "health", "commitment", "decision", "working" or
    // "waiting" (the first rule that matches).
    QString attentionBucket() const;
    // The one-line reason to act, with the due day read in `zone` against the day of `now`.
    QString recommendation(const QDateTime& now = QDateTime::currentDateTimeUtc(),
                           const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // A pending proposal or promise the service marks stale, or whose last change is more than
    // 14 days before `now` (exactly 14 days is not stale).
    bool isStale(const QDateTime& now) const;

    // Whether `a` goes before `b` in the work list. A strict weak order over one key: stale items
    // last; ranked before unranked, smaller rank first; due before undue, earlier due first;
    // waiting for an answer first; later start first (no start last); then the identifier.
    static bool queueOrder(const PulseWork& a, const PulseWork& b, const QDateTime& now,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

    // "Needs you", "Working", "Handled", else "Waiting".
    static QString bucketLabel(const QString& state);
    // The text of a status value; an unknown one reworded ("needs_attention" → "Needs attention").
    static QString statusText(const QString& status);
};

} // namespace pemmo
