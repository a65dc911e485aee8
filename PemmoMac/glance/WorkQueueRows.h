#pragma once
// The rows of the glance's work queue: reply signals from "/replies/feed" and cadence steps from
// "/cadences/queue", each the service's object kept whole beside its identifier, with the
// accessors the rows show (kind, symbol, label, names, channel, web path).
#include <QList>
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct WorkSignal {
    QString id; // "id"
    JSONValue json;

    struct Feed {
        QList<WorkSignal> rows;
        int openCount = 0;
    };
    // "items" elements with a string "id", in reply order; the open count is
    // "counts"."open_total" when it reads as an integer, else the number of rows.
    static Feed readFeed(const JSONValue& reply);

    bool isReply() const;     // "kind" "reply" or "engagement"
    bool isVoicemail() const; // a call with "call_status" "voicemail"
    bool isHot() const;       // an account signal of "severity" "hot"
    QString symbol() const;
    QString label() const; // localised
    std::optional<QString> contactName() const;
    std::optional<QString> accountID() const;
    std::optional<QString> suggestedAction() const;
    // "contact · organisation", one of them, else the title, else the label.
    QString headline() const;
    // The web application's page of the item, identifiers percent-encoded.
    QString webPath() const;

    bool operator==(const WorkSignal&) const = default;
};

struct WorkStep {
    QString id; // "enrollment_id"
    JSONValue json;

    struct Queue {
        QList<WorkStep> rows;
        int dueCount = 0;
    };
    // Active steps the user sends themselves ("auto_send" not true), actionable ones first, each
    // group by due time. The due count is "summary"."due_now", else the actionable rows.
    static Queue readQueue(const JSONValue& reply);
    static bool sortsBefore(const WorkStep& a, const WorkStep& b);

    bool isDue() const;
    bool hasScheduledEmail() const;
    // Due and not already scheduled as an e-mail.
    bool isActionable() const { return isDue() && !hasScheduledEmail(); }
    QString contactName() const; // "contact"."name", else the localised "Contact"
    std::optional<QString> accountName() const;
    QString subject() const;
    std::optional<QString> phone() const;
    QString channelSymbol() const;
    QString channelLabel() const; // localised

    bool operator==(const WorkStep&) const = default;
};

// Every character that is not a letter, digit or mark (of any script) as %-escapes of its UTF-8
// bytes: "m 1/2" gives "m%201%2F2".
QString encodeWebQueryValue(const QString& text);

} // namespace pemmo
