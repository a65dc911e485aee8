#include "assistant/OruReceipts.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <system_error>

#include "assistant/OruReceiptMeta.h"
#include "assistant/RecordLinks.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {

namespace {

const QString& receiptSeparator() {
    static const QString separator = QStringLiteral(" \u00B7 ");
    return separator;
}

// The member when it is a string, the empty string included.
std::optional<QString> receiptMember(const JSONValue& object, const char* key) { return object[key].stringValue(); }

std::optional<QString> receiptJoined(const std::vector<std::optional<QString>>& parts) {
    QStringList present;
    for (const std::optional<QString>& part : parts)
        if (part) present << *part;
    if (present.isEmpty()) return std::nullopt;
    return present.join(receiptSeparator());
}

QString receiptText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString receiptFormat(const char* key, const QString& argument) {
    return L10n::format(L10n::string(QString::fromUtf8(key)), {argument});
}

QString receiptCount(const char* key, qsizetype count) {
    return receiptFormat(key, QLocale(L10n::language()).toString(qint64(count)));
}

bool receiptReadsTrue(const JSONValue& value) { return value.boolValue().value_or(false); }

// "/calendar?event=<id>" when the receipt names its event, else "/calendar".
QString receiptEventPath(const JSONValue& object) {
    const std::optional<QString> id = receiptMember(object, "event_id");
    if (!id) return QStringLiteral("/calendar");
    return QStringLiteral("/calendar?event=") + alphanumericPercentEncoded(*id).value_or(QString());
}

// A whole-string decimal: "12.5" but not " 12.5", "12.5 " or "12,5". Infinities and NaN, which
// no alert value can be, give nothing.
std::optional<double> receiptDecimal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [stop, error] = std::from_chars(bytes.constData(), end, value);
    if (error != std::errc() || stop != end || bytes.isEmpty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// At most two fraction digits, trailing zeros dropped, in the system locale ("1,234.5", "12").
QString receiptDecimalText(double value) {
    const QLocale locale = QLocale::system();
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero)) text.chop(zero.size());
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

std::optional<QString> receiptAlertSummary(const JSONValue& object) {
    std::optional<QString> value = alertValueText(object["current_value"], receiptMember(object, "unit").value_or(QString()), object);
    std::optional<QString> breach;
    if (receiptReadsTrue(object["in_breach"])) breach = receiptText("already in breach");
    std::optional<QString> frequency;
    if (const std::optional<QString> f = receiptMember(object, "frequency")) {
        QString spaced = *f;
        frequency = receiptFormat("checks %@", spaced.replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    return receiptJoined({value ? std::optional(receiptFormat("Currently %@", *value)) : std::nullopt, breach, frequency});
}

std::optional<QString> receiptMeetSummary(const JSONValue& object) {
    std::optional<QString> code;
    if (const std::optional<QString> c = receiptMember(object, "code")) code = receiptFormat("Code %@", *c);
    std::optional<QString> sent, failed;
    if (const JSONValue::Array* a = object["sent"].asArray(); a && !a->empty())
        sent = receiptCount("%lld invitations sent", qsizetype(a->size()));
    if (const JSONValue::Array* a = object["failed"].asArray(); a && !a->empty())
        failed = receiptCount("%lld failed", qsizetype(a->size()));
    return receiptJoined({code, sent, failed});
}

QString receiptStrategyHeading(const std::optional<QString>& docType) {
    const QString t = docType.value_or(QString());
    if (t == u"positioning_brief") return receiptText("Positioning brief saved");
    if (t == u"gtm_plan") return receiptText("GTM plan saved");
    if (t == u"messaging_matrix") return receiptText("Messaging matrix saved");
    if (t == u"segment_map") return receiptText("Segment map saved");
    if (t == u"launch_plan") return receiptText("Launch plan saved");
    return receiptText("Strategy doc saved");
}

} // namespace

const QSet<QString>& oruReceiptTypes() {
    static const QSet<QString> types{
        QStringLiteral("task_created"),         QStringLiteral("task_updated"),
        QStringLiteral("contact_created"),      QStringLiteral("contact_updated"),
        QStringLiteral("account_created"),      QStringLiteral("account_updated"),
        QStringLiteral("opportunity_created"),  QStringLiteral("opportunity_updated"),
        QStringLiteral("note_added"),           QStringLiteral("cadence_enrolled"),
        QStringLiteral("event_created"),        QStringLiteral("event_updated"),
        QStringLiteral("event_deleted"),        QStringLiteral("meeting_prep_saved"),
        QStringLiteral("text_queued"),          QStringLiteral("meet_created"),
        QStringLiteral("report_created"),       QStringLiteral("strategy_doc_created"),
        QStringLiteral("alert_created"),        QStringLiteral("meeting_whiteboard_created"),
        QStringLiteral("whiteboard_drafted"),   QStringLiteral("practice_assigned"),
        QStringLiteral("meeting_project_created"),
    };
    return types;
}

std::optional<QString> firstNonEmptyString(const QStringList& keys, const JSONValue& object) {
    if (!object.isObject()) return std::nullopt;
    for (const QString& key : keys)
        if (const std::optional<QString> text = object[key].stringValue(); text && !text->isEmpty()) return text;
    return std::nullopt;
}

std::optional<QString> taskReceiptDetail(const JSONValue& object) {
    std::optional<QString> due, priority, status;
    if (const std::optional<QString> d = receiptMember(object, "due_date")) due = receiptFormat("Due %@", *d);
    if (const std::optional<QString> p = receiptMember(object, "priority")) priority = taskPriorityLabel(*p);
    if (const std::optional<QString> s = receiptMember(object, "task_status"))
        status = receiptFormat("Status: %@", taskStatusLabel(*s));
    return receiptJoined({due, priority, status});
}

std::optional<QString> eventTimeDetail(const JSONValue& object) {
    const std::optional<QDateTime> start = parseISODate(receiptMember(object, "start_time"));
    if (!start) return receiptMember(object, "detail");
    // The system's locale and zone, not the interface language: times read as the desktop shows them.
    const QLocale locale = QLocale::system();
    const QDateTime local = start->toLocalTime();
    QString text = formatShortWeekdayDate(*start, locale);
    text += receiptSeparator() + formatLocaleTime(locale, local.time());
    if (const std::optional<QDateTime> end = parseISODate(receiptMember(object, "end_time")))
        text += QStringLiteral(" \u2013 ") + formatLocaleTime(locale, end->toLocalTime().time());
    return text;
}

QString eventChangeDetail(const JSONValue& object) {
    std::optional<QString> scope;
    if (receiptReadsTrue(object["is_recurring"])) {
        const QString s = receiptMember(object, "scope").value_or(QString());
        if (s == u"instance") scope = receiptText("This occurrence");
        else if (s == u"this_and_future") scope = receiptText("This and future occurrences");
        else if (s == u"all") scope = receiptText("Entire series");
    }
    return receiptJoined({eventTimeDetail(object), scope}).value_or(QString());
}

std::optional<QString> alertValueText(const JSONValue& value, const QString& unit, const JSONValue& object) {
    std::optional<double> number = value.asNumber();
    if (const QString* text = value.asString()) number = receiptDecimal(*text);
    if (!number) return std::nullopt;
    if (unit == u"currency") return formatCurrency(*number, receiptMember(object, "currency"), false);
    QString text = receiptDecimalText(*number);
    if (unit == u"percent") text += QLatin1Char('%');
    return text;
}

std::optional<OruClientAction::Meta> OruClientAction::receiptMeta(const QString& type, const JSONValue& o,
                                                                  const QUrl& appBase) {
    const auto member = [&](const char* key) { return receiptMember(o, key); };
    const auto record = [&](const char* recordType, const char* idKey) {
        return recordWebPath(QString::fromUtf8(recordType), member(idKey));
    };
    const auto plain = [&](const char* heading, const char* titleKey, std::optional<QString> path) {
        return Meta{receiptText(heading), member(titleKey), member("detail"), std::move(path)};
    };
    const QStringList titleOrName{QStringLiteral("title"), QStringLiteral("name")};

    if (type == u"task_created" || type == u"task_updated")
        return Meta{receiptText(type == u"task_created" ? "Task created" : "Task updated"), member("title"),
                    taskReceiptDetail(o), record("task", "task_id")};
    if (type == u"contact_created")
        return Meta{receiptText("Contact added"), member("name"),
                    firstNonEmptyString({QStringLiteral("company"), QStringLiteral("detail")}, o),
                    record("contact", "contact_id")};
    if (type == u"contact_updated") return plain("Contact updated", "name", record("contact", "contact_id"));
    if (type == u"account_created") return plain("Account created", "name", record("account", "account_id"));
    if (type == u"account_updated") return plain("Account updated", "name", record("account", "account_id"));
    if (type == u"opportunity_created" || type == u"opportunity_updated")
        return Meta{receiptText(type == u"opportunity_created" ? "Deal created" : "Deal updated"),
                    firstNonEmptyString(titleOrName, o), member("detail"), record("opportunity", "opportunity_id")};
    if (type == u"note_added")
        return plain("Note logged", "name", recordWebPath(member("entity_type"), member("entity_id")));
    if (type == u"cadence_enrolled") return plain("Enrolled in cadence", "name", record("contact", "contact_id"));
    if (type == u"report_created") return plain("Report saved", "name", record("report", "report_id"));
    if (type == u"strategy_doc_created")
        return Meta{receiptStrategyHeading(member("doc_type")), member("name"), member("detail"), record("file", "file_id")};
    if (type == u"meeting_whiteboard_created")
        return plain("Next steps mapped on a board", "name", record("whiteboard", "whiteboard_id"));
    if (type == u"whiteboard_drafted")
        return plain(receiptReadsTrue(o["inserted"]) ? "Drafted onto your board" : "Whiteboard drafted", "name",
                     record("whiteboard", "whiteboard_id"));
    if (type == u"meeting_project_created")
        return plain("Project built from the meeting", "name", record("project", "project_id"));
    if (type == u"alert_created")
        return Meta{receiptText("Alert is live"), member("name"), receiptAlertSummary(o),
                    QStringLiteral("/workflows?tab=alerts")};
    if (type == u"meet_created") {
        // The link opens in the browser session of the web application: one pointing anywhere
        // else is not shown, so a receipt cannot send the user to another site.
        std::optional<QString> url = member("url");
        if (url) url = webApplicationLink(*url, appBase);
        return Meta{receiptText("Meet started"), member("title"), receiptMeetSummary(o), url};
    }
    if (type == u"text_queued")
        return Meta{receiptText("Text queued"), member("title"), receiptText("Queued for your verified mobile"),
                    QStringLiteral("/oru-text")};
    if (type == u"meeting_prep_saved")
        return Meta{receiptText("Meeting prep saved"), member("title"),
                    receiptText("Saved to the calendar event\u2019s AI Prep Brief"), receiptEventPath(o)};
    if (type == u"event_created")
        return Meta{receiptText(member("meeting_platform").value_or(QString()) == u"pemmo_meet" ? "Meet scheduled" : "Event scheduled"),
                    member("title"), eventTimeDetail(o), receiptEventPath(o)};
    if (type == u"event_updated")
        return Meta{receiptText("Meeting updated"), member("title"), eventChangeDetail(o), receiptEventPath(o)};
    if (type == u"event_deleted")
        return Meta{receiptText("Meeting deleted"), member("title"), eventChangeDetail(o), QStringLiteral("/calendar")};
    if (type == u"practice_assigned")
        return Meta{receiptText("Practice assigned"), firstNonEmptyString(titleOrName, o), member("detail"),
                    QStringLiteral("/roleplay")};
    return std::nullopt;
}

} // namespace pemmo
