#pragma once
// The phone's smaller records: the wrap-up's outcome choices, recent calls, outgoing lines,
// transfer targets, voicemail-drop recordings and the live call-notes draft. Values, any thread.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"
#include "phone/PhoneNumbers.h"

namespace pemmo {

struct CallOutcome {
    QString value; // sent as "outcome"
    QString label;
    std::optional<QString> hint;
    bool destructive = false;
    bool custom = false;
    bool requiresFollowUp = false;

    bool operator==(const CallOutcome&) const = default;
};

struct CallOutcomes {
    QList<CallOutcome> attempt;
    QList<CallOutcome> followOn;
    bool operator==(const CallOutcomes&) const = default;
};

// The wrap-up's choices from the workspace's outcome settings ({"builtin": [...], "custom":
// [...]}); the defaults without them.
CallOutcomes callOutcomes(const JSONValue& dispositions);

struct RecentCall {
    QString id;
    QString direction;
    QString number;
    std::optional<QString> name;
    std::optional<QString> accountName;
    std::optional<QString> contactId;
    std::optional<QString> accountId;
    QString status;
    std::optional<QDateTime> createdAt;
    qint64 durationSeconds = 0;

    enum class Kind { outbound, inbound, missed, voicemail };

    bool operator==(const RecentCall&) const = default;
    static std::optional<RecentCall> fromJson(const JSONValue& json);
    QString displayName(const PhoneRegion& region = currentPhoneRegion()) const;
    Kind kind() const;
};

struct CallerIdLine {
    QString id;
    QString number;
    std::optional<QString> friendlyName;
    QString kind;
    std::optional<QString> territoryName;
    std::optional<QString> territoryColor;
    std::optional<QString> locality;
    std::optional<QString> region;

    bool operator==(const CallerIdLine&) const = default;
    static std::optional<CallerIdLine> fromJson(const JSONValue& json);
    // "Personal line", or "<territory> line" for a territory's line.
    QString kindLabel() const;
    static std::optional<QString> reasonLabel(const std::optional<QString>& reason);
    static std::optional<QString> reasonDetail(const std::optional<QString>& reason);
};

struct Teammate {
    QString id; // sent as "user_id"
    QString name;
    bool operator==(const Teammate&) const = default;
};

struct VoicemailTemplate {
    QString id; // sent as "template_id"
    QString name;
    bool operator==(const VoicemailTemplate&) const = default;
};

// The live call's notes as the user types them, kept in step with the engine.
struct PhoneNotesDraft {
    std::optional<QString> callID;
    QString text;
    bool dirty = false;
    bool active = false;
    bool operator==(const PhoneNotesDraft&) const = default;
};

} // namespace pemmo
