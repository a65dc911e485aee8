#pragma once
// The assistant's feed: one topic that needs the user, the reasons behind it, and the sections the
// feed groups open topics into. Topics are read loosely from the service's JSON and replaced whole
// when a newer copy arrives; nothing edits a topic in place.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/PulseState.h"

namespace pemmo {

class JSONValue;

struct PulseTopic {
    // One reason behind a topic, in the service's order.
    struct Evidence {
        QString label;                 // never empty
        std::optional<QString> detail; // absent rather than empty
        std::optional<QString> url;    // a link text, resolved by the view's host
        bool operator==(const Evidence&) const = default;
    };

    QString id;                         // never empty
    QString kind;                       // "topic" when the service gave none
    QString title;                      // never empty
    QString headline;                   // the title when the service gave none
    QString note;                       // empty when absent
    std::optional<QString> nudge;       // an example answer; absent rather than empty
    QString horizon;                    // "now", "today", "soon", "later" (or any other text)
    QString status;                     // "new" when absent
    qint64 version = 1;                 // sent back with every action on the topic
    std::optional<QDateTime> anchorAt;  // UTC
    QList<Evidence> evidence;
    std::optional<QString> openURL;     // the "open" action's link text
    std::optional<QString> askPrompt;   // the question put to the assistant
    std::optional<QString> entityLabel; // the record the topic is about

    bool operator==(const PulseTopic&) const = default;

    // Absent for anything that is not an object with a non-empty string "topic_id" and "title".
    static std::optional<PulseTopic> fromJson(const JSONValue& json);

    // Open while "new" or "seen"; every other status counts as handled.
    bool isOpen() const;
    // The symbol name and the localized label of the kind (exact match; anything else "Topic").
    QString kindSymbol() const;
    QString kindLabel() const;
};

struct PulseSection {
    QString horizon;
    QList<PulseTopic> topics; // never empty in a section that is shown

    bool operator==(const PulseSection&) const = default;
    // "Now", "Today", "Soon"; "Later" for every other horizon, localized.
    QString label() const { return label(horizon); }
    static QString label(const QString& horizon);
};

// The four horizons in section order.
const QStringList& pulseHorizons();

// The list rules of the feed; each keeps the order it is given.
QList<PulseTopic> pulseOpenTopics(const QList<PulseTopic>& topics);
QList<PulseTopic> pulseHandledTopics(const QList<PulseTopic>& topics);
QList<PulseTopic> pulseNowTopics(const QList<PulseTopic>& topics);
// One section per horizon that has open topics, in horizon order. An open topic whose horizon is
// none of the four goes to "later", whose label it already shares, so that every topic that
// counts for the state and the badge is also shown.
QList<PulseSection> pulseSections(const QList<PulseTopic>& topics);
// quiet without open topics; attention with an open "now" topic; news with an open "new" one;
// else calm.
PulseState derivedPulseState(const QList<PulseTopic>& topics);

} // namespace pemmo
