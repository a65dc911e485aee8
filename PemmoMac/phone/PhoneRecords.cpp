#include "phone/PhoneRecords.h"

#include <array>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

std::optional<QString> recordText(const JSONValue& json, const char* key) {
    const QString* s = json[key].asString();
    if (!s || s->isEmpty()) return std::nullopt;
    return *s;
}

struct DefaultOutcome {
    const char* value;
    const char* label;
    const char* hint;
    bool destructive;
    bool requiresFollowUp;
    bool followOn;
};

constexpr std::array<DefaultOutcome, 9> kDefaultOutcomes{{
    {"connected", "Connected", nullptr, false, false, false},
    {"voicemail", "Left voicemail", nullptr, false, false, false},
    {"no_answer", "No answer", nullptr, false, false, false},
    {"busy", "Busy", nullptr, false, false, false},
    {"wrong_number", "Wrong number", nullptr, false, false, false},
    {"meeting_booked", "Meeting booked", "Pauses the cadence for this contact", false, false, true},
    {"callback", "Callback requested", "Schedules a callback and keeps this cadence step", false, true, true},
    {"do_not_call", "Do not call", "Suppress this number and stop this cadence", true, false, true},
    {"not_interested", "Not interested", "Removes them from the cadence", true, false, true},
}};

const DefaultOutcome* defaultOutcome(const QString& value) {
    for (const DefaultOutcome& d : kDefaultOutcomes) {
        if (value == QLatin1String(d.value)) return &d;
    }
    return nullptr;
}

CallOutcome outcomeOf(const DefaultOutcome& d) {
    CallOutcome o;
    o.value = QString::fromUtf8(d.value);
    o.label = L10n::string(QString::fromUtf8(d.label));
    if (d.hint) o.hint = L10n::string(QString::fromUtf8(d.hint));
    o.destructive = d.destructive;
    o.requiresFollowUp = d.requiresFollowUp;
    return o;
}

} // namespace

CallOutcomes callOutcomes(const JSONValue& dispositions) {
    CallOutcomes out;
    if (!dispositions.isObject()) {
        for (const DefaultOutcome& d : kDefaultOutcomes) (d.followOn ? out.followOn : out.attempt).append(outcomeOf(d));
        return out;
    }
    for (const JSONValue& entry : dispositions["builtin"].arrayValue()) {
        const auto id = recordText(entry, "id");
        if (!id || entry["hidden"].boolValue().value_or(false)) continue;
        const DefaultOutcome* d = defaultOutcome(*id);
        CallOutcome o = d ? outcomeOf(*d) : CallOutcome{*id, *id, std::nullopt, false, false, false};
        if (const auto label = recordText(entry, "label")) o.label = *label;
        const auto group = recordText(entry, "group");
        const bool followOn = group ? *group == QLatin1String("follow_on") : (d && d->followOn);
        (followOn ? out.followOn : out.attempt).append(o);
    }
    for (const JSONValue& entry : dispositions["custom"].arrayValue()) {
        const auto id = recordText(entry, "id");
        if (!id || entry["archived"].boolValue().value_or(false)) continue;
        CallOutcome o;
        o.value = *id;
        o.label = recordText(entry, "label").value_or(*id);
        o.custom = true;
        o.requiresFollowUp = entry["requires_follow_up"].boolValue().value_or(false);
        const QString cadence = recordText(entry, "cadence_action").value_or(QString());
        const char* hint = "Completes the step and keeps the cadence going";
        if (cadence == QLatin1String("exit")) hint = "Removes them from the cadence";
        else if (cadence == QLatin1String("pause")) hint = "Pauses the cadence for this contact";
        o.hint = L10n::string(QString::fromUtf8(hint));
        out.followOn.append(o);
    }
    return out;
}

// ---- RecentCall

std::optional<RecentCall> RecentCall::fromJson(const JSONValue& json) {
    const auto id = recordText(json, "id") ? recordText(json, "id") : recordText(json, "call_id");
    if (!id) return std::nullopt;
    RecentCall c;
    c.id = *id;
    c.direction = recordText(json, "direction").value_or(QStringLiteral("outbound"));
    c.number = recordText(json, "number").value_or(recordText(json, "to").value_or(QString()));
    c.name = recordText(json, "name") ? recordText(json, "name") : recordText(json, "contact_name");
    c.accountName = recordText(json, "account_name");
    c.contactId = recordText(json, "contact_id");
    c.accountId = recordText(json, "account_id");
    c.status = recordText(json, "status").value_or(QString());
    c.createdAt = parseISODate(recordText(json, "created_at"));
    c.durationSeconds = json["duration_seconds"].intValue().value_or(0);
    return c;
}

QString RecentCall::displayName(const PhoneRegion& region) const {
    if (name) return *name;
    if (accountName) return *accountName;
    return formatPhoneNumber(number, region);
}

RecentCall::Kind RecentCall::kind() const {
    if (status == QLatin1String("voicemail")) return Kind::voicemail;
    if (status == QLatin1String("missed")) return Kind::missed;
    if (direction == QLatin1String("inbound")) return Kind::inbound;
    return Kind::outbound;
}

// ---- CallerIdLine

std::optional<CallerIdLine> CallerIdLine::fromJson(const JSONValue& json) {
    const auto id = recordText(json, "id");
    const auto number = recordText(json, "number") ? recordText(json, "number") : recordText(json, "phone_number");
    if (!id || !number) return std::nullopt;
    CallerIdLine l;
    l.id = *id;
    l.number = *number;
    l.friendlyName = recordText(json, "friendly_name");
    l.kind = recordText(json, "kind").value_or(QStringLiteral("personal"));
    l.territoryName = recordText(json, "territory_name");
    l.territoryColor = recordText(json, "territory_color");
    l.locality = recordText(json, "locality");
    l.region = recordText(json, "region");
    return l;
}

QString CallerIdLine::kindLabel() const {
    if (kind == QLatin1String("territory") && territoryName)
        return L10n::format(L10n::string(QStringLiteral("%@ line")), {*territoryName});
    return L10n::string(QStringLiteral("Personal line"));
}

std::optional<QString> CallerIdLine::reasonLabel(const std::optional<QString>& reason) {
    if (!reason) return std::nullopt;
    const QString& r = *reason;
    const char* key = nullptr;
    if (r == QLatin1String("requested")) key = "Your pick";
    else if (r == QLatin1String("rotated")) key = "Rotated line";
    else if (r == QLatin1String("local_presence")) key = "Local number";
    else if (r == QLatin1String("preference")) key = "Your default";
    else if (r == QLatin1String("default")) key = "Workspace default";
    else if (r == QLatin1String("only")) key = "Only line";
    if (!key) return std::nullopt;
    return L10n::string(QString::fromUtf8(key));
}

std::optional<QString> CallerIdLine::reasonDetail(const std::optional<QString>& reason) {
    if (!reason) return std::nullopt;
    const QString& r = *reason;
    const char* key = nullptr;
    if (r == QLatin1String("requested")) key = "You chose this line for this call.";
    else if (r == QLatin1String("default")) key = "The workspace's default line.";
    else if (r == QLatin1String("only")) key = "The only line you can call from.";
    if (!key) return std::nullopt;
    return L10n::string(QString::fromUtf8(key));
}

} // namespace pemmo
