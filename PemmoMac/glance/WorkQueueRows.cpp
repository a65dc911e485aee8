#include "glance/WorkQueueRows.h"

#include <QDateTime>
#include <algorithm>
#include <climits>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "glance/GlanceJSON.h"

namespace pemmo {

namespace {

bool rowsTextIs(const JSONValue& value, QStringView text) {
    const QString* s = value.asString();
    return s && *s == text;
}

std::optional<QString> rowsNonEmpty(const JSONValue& value) {
    const QString* s = value.asString();
    if (!s || s->isEmpty()) return std::nullopt;
    return *s;
}

// The first member that is a text decides; an empty one gives none.
std::optional<QString> rowsFirstText(const JSONValue& first, const JSONValue& second) {
    const QString* s = first.asString();
    if (!s) s = second.asString();
    if (!s || s->isEmpty()) return std::nullopt;
    return *s;
}

struct SignalLook {
    const char16_t* symbol;
    const char* label;
};

SignalLook signalLook(const JSONValue& json) {
    const JSONValue& kind = json["kind"];
    if (rowsTextIs(kind, u"reply"))
        return {rowsTextIs(json["channel"], u"sms") ? u"message" : u"arrowshape.turn.up.left", "Reply"};
    if (rowsTextIs(kind, u"engagement")) return {u"eye", "Opened"};
    if (rowsTextIs(kind, u"call")) {
        if (rowsTextIs(json["call_status"], u"voicemail")) return {u"recordingtape", "Voicemail"};
        return {u"phone.arrow.down.left", "Missed call"};
    }
    static const std::tuple<const char16_t*, const char16_t*, const char*> categories[] = {
        {u"job_change", u"briefcase", "Job change"},   {u"conversation", u"quote.bubble", "Said on a call"},
        {u"funding", u"banknote", "Funding"},          {u"news", u"newspaper", "News"},
        {u"filing", u"doc.text", "Filing"},            {u"exec_change", u"person.badge.plus", "New executive"},
        {u"hiring", u"person.3", "Hiring"},
    };
    for (const auto& [category, symbol, label] : categories) {
        if (rowsTextIs(json["category"], category)) return {symbol, label};
    }
    return {u"bolt", "Signal"};
}

} // namespace

QString encodeWebQueryValue(const QString& text) {
    QString out;
    for (const uint point : text.toUcs4()) {
        if (QChar::isLetterOrNumber(point) || QChar::isMark(point)) {
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1));
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1).toUtf8();
        for (const char byte : bytes) {
            out.append(u'%');
            out.append(QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0'));
        }
    }
    return out;
}

// ---- WorkSignal

WorkSignal::Feed WorkSignal::readFeed(const JSONValue& reply) {
    Feed feed;
    for (const JSONValue& item : reply["items"].arrayValue()) {
        if (!item.isObject()) continue;
        if (const QString* id = item["id"].asString()) feed.rows.append(WorkSignal{*id, item});
    }
    const std::optional<qint64> open = reply["counts"]["open_total"].intValue();
    feed.openCount = open ? int(std::clamp<qint64>(*open, 0, INT_MAX)) : int(feed.rows.size());
    return feed;
}

bool WorkSignal::isReply() const {
    return rowsTextIs(json["kind"], u"reply") || rowsTextIs(json["kind"], u"engagement");
}

bool WorkSignal::isVoicemail() const {
    return rowsTextIs(json["kind"], u"call") && rowsTextIs(json["call_status"], u"voicemail");
}

bool WorkSignal::isHot() const {
    return rowsTextIs(json["kind"], u"signal") && rowsTextIs(json["severity"], u"hot");
}

QString WorkSignal::symbol() const {
    return QString::fromUtf16(signalLook(json).symbol);
}

QString WorkSignal::label() const {
    return L10n::string(QString::fromUtf8(signalLook(json).label));
}

std::optional<QString> WorkSignal::contactName() const {
    return rowsNonEmpty(json["contact"]["name"]);
}

std::optional<QString> WorkSignal::accountID() const {
    if (const QString* id = json["account"]["account_id"].asString()) return *id;
    if (const QString* id = json["contact"]["account_id"].asString()) return *id;
    return std::nullopt;
}

std::optional<QString> WorkSignal::suggestedAction() const {
    return rowsNonEmpty(json["intent"]["suggested_action"]);
}

QString WorkSignal::headline() const {
    const std::optional<QString> contact = contactName();
    const std::optional<QString> organisation = rowsFirstText(json["account"]["name"], json["contact"]["company"]);
    if (contact && organisation) return *contact + QStringLiteral(" \u00B7 ") + *organisation;
    if (contact) return *contact;
    if (organisation) return *organisation;
    if (auto title = rowsNonEmpty(json["title"])) return *title;
    return label();
}

QString WorkSignal::webPath() const {
    if (isReply()) {
        if (auto message = rowsNonEmpty(json["message_id"]))
            return QStringLiteral("/replies?message=") + encodeWebQueryValue(*message);
        return QStringLiteral("/replies");
    }
    if (rowsTextIs(json["kind"], u"call")) {
        if (auto call = rowsNonEmpty(json["call_id"])) return QStringLiteral("/calls?call_id=") + encodeWebQueryValue(*call);
        return QStringLiteral("/calls");
    }
    const std::optional<QString> account = accountID();
    if (account && !account->isEmpty()) return QStringLiteral("/accounts?id=") + encodeWebQueryValue(*account);
    return QStringLiteral("/replies");
}

// ---- WorkStep

WorkStep::Queue WorkStep::readQueue(const JSONValue& reply) {
    Queue queue;
    for (const JSONValue& item : reply["items"].arrayValue()) {
        if (!item.isObject()) continue;
        const QString* id = item["enrollment_id"].asString();
        if (!id) continue;
        if (!rowsTextIs(item["status"], u"active") || jsonTruth(item["auto_send"])) continue;
        queue.rows.append(WorkStep{*id, item});
    }
    std::stable_sort(queue.rows.begin(), queue.rows.end(), &WorkStep::sortsBefore);
    if (const std::optional<qint64> due = reply["summary"]["due_now"].intValue())
        queue.dueCount = int(std::clamp<qint64>(*due, 0, INT_MAX));
    else
        queue.dueCount = int(std::count_if(queue.rows.begin(), queue.rows.end(), [](const WorkStep& s) { return s.isActionable(); }));
    return queue;
}

bool WorkStep::sortsBefore(const WorkStep& a, const WorkStep& b) {
    if (a.isActionable() != b.isActionable()) return a.isActionable();
    const std::optional<QDateTime> da = parseISODate(a.json["due_at"].stringValue());
    const std::optional<QDateTime> db = parseISODate(b.json["due_at"].stringValue());
    if (!da) return false;
    if (!db) return true;
    return *da < *db;
}

bool WorkStep::isDue() const {
    return jsonTruth(json["is_due"]);
}

bool WorkStep::hasScheduledEmail() const {
    return rowsNonEmpty(json["scheduled_email_id"]).has_value();
}

QString WorkStep::contactName() const {
    if (const QString* name = json["contact"]["name"].asString()) return *name;
    return L10n::string(QStringLiteral("Contact"));
}

std::optional<QString> WorkStep::accountName() const {
    return rowsFirstText(json["contact"]["account_name"], json["contact"]["company"]);
}

QString WorkStep::subject() const {
    return json["step"]["subject"].stringValue().value_or(QString());
}

std::optional<QString> WorkStep::phone() const {
    return rowsFirstText(json["contact"]["phone"], json["contact"]["mobile"]);
}

QString WorkStep::channelSymbol() const {
    const JSONValue& channel = json["channel"];
    if (rowsTextIs(channel, u"email")) return QStringLiteral("envelope");
    if (rowsTextIs(channel, u"call")) return QStringLiteral("phone");
    if (rowsTextIs(channel, u"sms")) return QStringLiteral("message");
    if (rowsTextIs(channel, u"linkedin")) return QStringLiteral("person.crop.square");
    return QStringLiteral("checkmark.circle");
}

QString WorkStep::channelLabel() const {
    const JSONValue& channel = json["channel"];
    if (rowsTextIs(channel, u"email")) return L10n::string(QStringLiteral("Email"));
    if (rowsTextIs(channel, u"call")) return L10n::string(QStringLiteral("Call"));
    if (rowsTextIs(channel, u"sms")) return L10n::string(QStringLiteral("Text"));
    if (rowsTextIs(channel, u"linkedin")) return L10n::string(QStringLiteral("LinkedIn"));
    return L10n::string(QStringLiteral("Task"));
}

} // namespace pemmo
