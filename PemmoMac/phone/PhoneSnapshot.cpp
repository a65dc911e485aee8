#include "phone/PhoneSnapshot.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <cmath>
#include <initializer_list>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

// The first member among `keys` that is a string.
std::optional<QString> snapText(const JSONValue& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const QString* s = json[key].asString()) return *s;
    }
    return std::nullopt;
}

// A non-empty string member.
std::optional<QString> snapNonEmpty(const JSONValue& json, std::initializer_list<const char*> keys) {
    auto text = snapText(json, keys);
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

bool snapFlag(const JSONValue& json, std::initializer_list<const char*> keys, bool fallback = false) {
    for (const char* key : keys) {
        if (const auto b = json[key].boolValue()) return *b;
    }
    return fallback;
}

qint64 snapInt(const JSONValue& json, const char* key) {
    return json[key].intValue().value_or(0);
}

QList<PhoneSnapshot::AudioDevice> snapDevices(const JSONValue& json) {
    QList<PhoneSnapshot::AudioDevice> list;
    for (const JSONValue& item : json.arrayValue()) {
        const auto id = snapText(item, {"id", "deviceId"});
        if (!id) continue;
        list.append({*id, snapText(item, {"label", "name"}).value_or(*id)});
    }
    return list;
}

} // namespace

// ---- PhoneContact

std::optional<PhoneContact> PhoneContact::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    PhoneContact c;
    c.contactId = snapNonEmpty(json, {"contact_id", "contactId", "id"});
    c.name = snapText(json, {"name", "full_name"}).value_or(QString());
    c.title = snapNonEmpty(json, {"title", "job_title"});
    c.company = snapNonEmpty(json, {"company", "account_name", "accountName"});
    c.accountId = snapNonEmpty(json, {"account_id", "accountId"});
    c.email = snapNonEmpty(json, {"email"});
    c.phone = snapNonEmpty(json, {"phone", "phone_number", "phoneNumber"});
    c.timezone = snapNonEmpty(json, {"timezone", "time_zone", "timeZone"});
    c.doNotCall = snapFlag(json, {"do_not_call", "doNotCall"});
    return c;
}

QString PhoneContact::subtitle() const {
    QStringList parts;
    if (title && !title->isEmpty()) parts.append(*title);
    if (company && !company->isEmpty()) parts.append(*company);
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> PhoneContact::localTimeText(const QDateTime& now) const {
    if (!timezone) return std::nullopt;
    const QTimeZone zone(timezone->toUtf8());
    if (!zone.isValid()) return std::nullopt;
    return formatLocaleTime(QLocale(), now.toTimeZone(zone).time());
}

QVariantMap PhoneContact::dialContext(const std::optional<QString>& accountName) const {
    QVariantMap map;
    if (!name.isEmpty()) map.insert(QStringLiteral("name"), name);
    if (contactId) map.insert(QStringLiteral("contact_id"), *contactId);
    if (accountId) map.insert(QStringLiteral("account_id"), *accountId);
    if (accountName) map.insert(QStringLiteral("account_name"), *accountName);
    if (title) map.insert(QStringLiteral("title"), *title);
    if (email) map.insert(QStringLiteral("email"), *email);
    if (timezone) map.insert(QStringLiteral("timezone"), *timezone);
    return map;
}

// ---- PhoneCall

std::optional<PhoneCall> PhoneCall::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    PhoneCall c;
    c.callId = snapNonEmpty(json, {"callId", "call_id", "id"});
    c.to = snapText(json, {"to", "number"}).value_or(QString());
    c.toDisplay = snapNonEmpty(json, {"toDisplay", "to_display"});
    c.contact = PhoneContact::fromJson(json["contact"]);
    c.accountName = snapNonEmpty(json, {"accountName", "account_name"});
    c.fromNumber = snapNonEmpty(json, {"fromNumber", "from_number"});
    c.lineName = snapNonEmpty(json, {"lineName", "line_name"});
    // An empty announcement is still announced.
    c.consentAnnouncement = snapText(json, {"consentAnnouncement", "consent_announcement"});
    c.script = snapNonEmpty(json, {"script"});
    c.activeControl = json.contains(QStringLiteral("activeControl")) ? json["activeControl"] : json["active_control"];
    c.bridgeMode = snapText(json, {"bridgeMode", "bridge_mode"}).value_or(QString());
    c.endReason = snapNonEmpty(json, {"endReason", "end_reason"});
    c.statusHint = snapNonEmpty(json, {"statusHint", "status_hint"});
    c.startedAt = parseISODate(snapText(json, {"startedAt", "started_at"}));
    c.isTest = snapFlag(json, {"isTest", "is_test"});
    c.methodology = snapNonEmpty(json, {"methodology"});
    c.logged = snapFlag(json, {"logged"});
    c.enrollmentId = snapNonEmpty(json, {"enrollmentId", "enrollment_id"});
    c.sessionId = snapNonEmpty(json, {"sessionId", "session_id"});
    c.direction = snapNonEmpty(json, {"direction"});
    c.liveEventId = snapNonEmpty(json, {"liveEventId", "live_event_id"});
    return c;
}

QString PhoneCall::displayName(const PhoneRegion& region) const {
    if (contact && !contact->name.trimmed().isEmpty()) return contact->name;
    if (accountName && !accountName->trimmed().isEmpty())
        return L10n::format(L10n::string(QStringLiteral("%@ · main line")), {*accountName});
    const QString number = toDisplay.value_or(to);
    if (!normalizeDialString(number).isEmpty()) return formatPhoneNumber(number, region);
    return L10n::string(QStringLiteral("Unknown caller"));
}

std::optional<QString> PhoneCall::counterpartLabel(const PhoneRegion& region) const {
    if (contact && !contact->subtitle().isEmpty()) return contact->subtitle();
    const QString number = toDisplay.value_or(to);
    if (contact && !contact->name.trimmed().isEmpty() && !normalizeDialString(number).isEmpty())
        return formatPhoneNumber(number, region);
    return std::nullopt;
}

std::optional<QString> PhoneCall::endReasonLabel(qint64 elapsedSeconds) const {
    if (!endReason) return std::nullopt;
    const QString& r = *endReason;
    const QString duration = formatDuration(elapsedSeconds);
    if (r == QLatin1String("hangup_local") || r == QLatin1String("hangup_remote") || r == QLatin1String("completed"))
        return L10n::format(L10n::string(QStringLiteral("Call ended · %@")), {duration});
    if (r == QLatin1String("failed") && startedAt) return L10n::format(L10n::string(QStringLiteral("Call dropped · %@")), {duration});
    if (r == QLatin1String("canceled")) return L10n::string(QStringLiteral("Canceled before it connected"));
    if (r == QLatin1String("invalid_number")) return L10n::string(QStringLiteral("That number could not be dialed"));
    if (r == QLatin1String("mic_denied")) return L10n::string(QStringLiteral("Microphone access was blocked"));
    if (r == QLatin1String("busy")) return L10n::string(QStringLiteral("Busy"));
    if (r == QLatin1String("no_answer") || r == QLatin1String("rejected")) return L10n::string(QStringLiteral("No answer"));
    return L10n::string(QStringLiteral("The call could not be placed"));
}

std::optional<QString> PhoneCall::suggestedOutcome() const {
    if (statusHint == QLatin1String("voicemail")) return QStringLiteral("voicemail");
    if (!endReason) return std::nullopt;
    const QString& r = *endReason;
    if (r == QLatin1String("busy")) return QStringLiteral("busy");
    if (r == QLatin1String("no_answer") || r == QLatin1String("rejected") || r == QLatin1String("canceled"))
        return QStringLiteral("no_answer");
    if (r == QLatin1String("invalid_number")) return QStringLiteral("wrong_number");
    if (r == QLatin1String("failed") && !startedAt) return QStringLiteral("no_answer");
    return std::nullopt;
}

// ---- Scorecard

std::optional<ScorecardDimension> ScorecardDimension::fromJson(const JSONValue& json) {
    const auto key = snapNonEmpty(json, {"key", "id"});
    if (!key) return std::nullopt;
    ScorecardDimension d;
    d.key = *key;
    d.label = snapText(json, {"label", "name"}).value_or(*key);
    d.hint = snapNonEmpty(json, {"hint"});
    d.value = json["value"].asNumber().value_or(0);
    if (!std::isfinite(d.value)) d.value = 0;
    return d;
}

std::optional<QString> ScorecardDimension::stillToQualify(const QList<ScorecardDimension>& dims) {
    QStringList labels;
    for (const ScorecardDimension& d : dims) {
        if (d.value < 0.6) labels.append(d.label);
    }
    if (labels.isEmpty()) return std::nullopt;
    return L10n::format(L10n::string(QStringLiteral("Still to qualify: %@")), {labels.join(QStringLiteral(", "))});
}

std::optional<ScorecardDimension> ScorecardDimension::askNext(const QList<ScorecardDimension>& dims, qint64 elapsedSeconds) {
    if (elapsedSeconds <= 44) return std::nullopt;
    std::optional<ScorecardDimension> best;
    for (const ScorecardDimension& d : dims) {
        if (d.value >= 0.6) continue;
        if (!best || d.value < best->value) best = d;
    }
    return best;
}

ScorecardCoverage scorecardCoverage(const QList<ScorecardDimension>& dims) {
    ScorecardCoverage c;
    c.total = int(dims.size());
    if (dims.isEmpty()) return c;
    double sum = 0;
    for (const ScorecardDimension& d : dims) {
        if (d.value >= 0.6) ++c.covered;
        sum += d.value;
    }
    // std::round rounds halves away from zero.
    c.percent = int(std::round(sum / double(dims.size()) * 100.0));
    return c;
}

// ---- PhoneSnapshot

PhoneSnapshot PhoneSnapshot::fromFrame(const JSONValue& f) {
    PhoneSnapshot s;
    if (!f.isObject()) return s;
    if (const auto state = snapNonEmpty(f, {"state"})) s.state = *state;
    s.call = PhoneCall::fromJson(f["call"]);
    s.elapsed = snapInt(f, "elapsed");
    s.notes = snapText(f, {"notes"}).value_or(QString());
    s.errorMessage = snapNonEmpty(f, {"errorMessage"});
    s.statusLoaded = snapFlag(f, {"statusLoaded"});
    s.enabled = snapFlag(f, {"enabled"});
    s.canDial = snapFlag(f, {"canDial"});
    s.ringsForMe = snapFlag(f, {"ringsForMe"});
    s.registered = snapFlag(f, {"registered"});
    s.reason = snapNonEmpty(f, {"reason"});
    s.pendingWrapUp = f["pendingWrapUp"];
    s.pendingSave = snapFlag(f, {"pendingSave"});
    s.dispositions = f["dispositions"];
    for (const JSONValue& p : f["participants"].arrayValue()) {
        const auto id = snapNonEmpty(p, {"id", "callId", "call_id"});
        if (!id) continue;
        s.participants.append({*id, snapText(p, {"to", "number"}).value_or(QString()), snapText(p, {"status"}).value_or(QString())});
    }
    s.controlBusy = snapNonEmpty(f, {"controlBusy"});
    s.mics = snapDevices(f["mics"]);
    s.speakers = snapDevices(f["speakers"]);
    s.selectedMic = snapNonEmpty(f, {"selectedMic"});
    s.selectedSpeaker = snapNonEmpty(f, {"selectedSpeaker"});
    s.canPickSpeaker = snapFlag(f, {"canPickSpeaker"});
    s.transcriptEnabled = snapFlag(f, {"transcriptEnabled"});
    s.isAdmin = snapFlag(f, {"isAdmin"});
    s.scorecardMethodology = snapNonEmpty(f, {"scorecardMethodology"});
    for (const JSONValue& d : f["scorecard"].arrayValue()) {
        if (auto dim = ScorecardDimension::fromJson(d)) s.scorecard.append(*dim);
    }
    s.muted = snapFlag(f, {"muted"});
    s.onHold = snapFlag(f, {"onHold"});
    return s;
}

std::optional<QString> PhoneSnapshot::dialBlocker() const {
    if (canDial || state != QLatin1String("idle") || !reason || *reason == QLatin1String("loading")) return std::nullopt;
    const QString& r = *reason;
    const char* key = "Calling is not available right now.";
    if (r == QLatin1String("no_number")) key = "Add a phone line in Admin Settings before calling.";
    else if (r == QLatin1String("mic_denied"))
        key = "Microphone access is blocked. Allow it for Pemmo in your desktop's privacy settings.";
    else if (r == QLatin1String("offline")) key = "You are offline.";
    else if (r == QLatin1String("recording_active")) key = "Finish your recording before placing a call.";
    else if (r == QLatin1String("huddle_active")) key = "Leave your Meet before placing a call.";
    return L10n::string(QString::fromUtf8(key));
}

QString PhoneSnapshot::lineStatusText() const {
    const char* key = "Ready · calls ring here";
    if (!statusLoaded) key = "Checking your line…";
    else if (!enabled) key = "Calling is not available";
    else if (state == QLatin1String("incoming")) key = "Incoming call…";
    else if (state != QLatin1String("idle")) key = "On a call";
    else if (!ringsForMe) key = "Ready";
    else if (!registered) key = "Connecting to your line…";
    return L10n::string(QString::fromUtf8(key));
}

// ---- CallState

CallState CallState::fromSnapshot(const PhoneSnapshot& s) {
    CallState c;
    c.state = s.state;
    c.muted = s.muted;
    c.onHold = s.onHold;
    if (s.call) {
        c.direction = s.call->direction;
        c.callId = s.call->callId;
        c.number = s.call->to.isEmpty() ? s.call->toDisplay : std::optional<QString>(s.call->to);
        if (s.call->contact && !s.call->contact->name.isEmpty()) c.name = s.call->contact->name;
        c.startedAt = s.call->startedAt;
    }
    return c;
}

bool CallState::isActive() const {
    static const QStringList active{QStringLiteral("incoming"), QStringLiteral("preparing"), QStringLiteral("connecting"),
                                    QStringLiteral("ringing"), QStringLiteral("in_call")};
    return active.contains(state);
}

} // namespace pemmo
