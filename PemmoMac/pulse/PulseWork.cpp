#include "pulse/PulseWork.h"

#include <QLocale>
#include <tuple>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "tasks/model/DayDate.h"

namespace pemmo {

namespace {

constexpr qint64 kStaleAfterSeconds = 14 * 24 * 3600;

std::optional<QString> workNonEmpty(const JSONValue& object, const char* key) {
    auto text = object[key].stringValue();
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

std::optional<QDateTime> workDueDate(const PulseWork& item, const QTimeZone& zone) {
    return parseDayDate(item.data["due_at"].stringValue(), zone);
}

// The one sort key of the work list; smaller goes first.
auto workOrderKey(const PulseWork& item, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<qint64> rank = item.data["priority_rank"].intValue();
    const std::optional<QDateTime> due = workDueDate(item, zone);
    const std::optional<QDateTime> start = parseISODate(item.data["started_at"].stringValue());
    return std::make_tuple(item.isStale(now),
                           !rank.has_value(), rank.value_or(0),
                           !due.has_value(), due ? due->toMSecsSinceEpoch() : 0,
                           item.status != u"waiting_input",
                           !start.has_value(), start ? -start->toMSecsSinceEpoch() : 0);
}

} // namespace

std::optional<PulseWork> PulseWork::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto id = workNonEmpty(json, "work_id");
    auto revision = workNonEmpty(json, "revision");
    auto title = json["title"].stringValue();
    if (!id || !revision || !title) return std::nullopt;
    PulseWork item;
    item.id = *id;
    item.title = *title;
    item.kind = json["kind"].stringValue().value_or(QStringLiteral("agent"));
    item.state = json["state"].stringValue().value_or(QStringLiteral("waiting"));
    item.status = json["status"].stringValue().value_or(QStringLiteral("waiting"));
    item.revision = *revision;
    item.data = json;
    return item;
}

QStringList PulseWork::actions() const {
    QStringList names;
    for (const JSONValue& action : data["actions"].arrayValue())
        if (const QString* name = action.asString()) names.append(*name);
    return names;
}

QList<PulseWork> PulseWork::proposals() const {
    QList<PulseWork> items;
    for (const JSONValue& element : data["proposals"].arrayValue())
        if (auto item = fromJson(element)) items.append(std::move(*item));
    return items;
}

QString PulseWork::entityLabel() const {
    if (auto label = workNonEmpty(data, "entity_label")) return *label;
    if (data["entity_type"].stringValue() == QStringLiteral("meeting")) return L10n::string(QStringLiteral("Meeting"));
    return QString();
}

QString PulseWork::runAgainLabel() const {
    if (kind != u"agent") return L10n::string(QStringLiteral("Retry failed step"));
    const std::optional<qint64> credits = data["retry_credits"].intValue();
    if (!credits) return L10n::string(QStringLiteral("Run again"));
    return L10n::format(L10n::string(QStringLiteral("Run again · %lld credits")),
                        {QLocale(L10n::language()).toString(*credits)});
}

QString PulseWork::attentionBucket() const {
    if (state == u"handled") return QStringLiteral("history");
    if (const QString* bucket = data["attention_bucket"].asString()) return *bucket;
    if (status == u"failed" || status == u"completed_with_errors") return QStringLiteral("health");
    if (state == u"needs_you")
        return kind == u"promise" && status != u"review" ? QStringLiteral("commitment") : QStringLiteral("decision");
    if (state == u"working") return QStringLiteral("working");
    return QStringLiteral("waiting");
}

QString PulseWork::recommendation(const QDateTime& now, const QTimeZone& zone) const {
    if (auto reason = workNonEmpty(data, "recommendation_reason")) return L10n::string(*reason);
    if (status == u"waiting_input") return L10n::string(QStringLiteral("Oru needs your answer to continue"));
    if (const auto due = workDueDate(*this, zone)) {
        const QDate today = now.toTimeZone(zone).date();
        const QDateTime startOfToday = today.startOfDay(zone);
        const QDateTime startOfTomorrow = today.addDays(1).startOfDay(zone);
        if (*due < startOfToday) return L10n::string(QStringLiteral("Overdue commitment"));
        if (*due < startOfTomorrow) return L10n::string(QStringLiteral("Due today"));
    }
    if (kind == u"promise") return L10n::string(QStringLiteral("Confirm the owner and date"));
    return L10n::string(QStringLiteral("Review the proposed next step"));
}

bool PulseWork::isStale(const QDateTime& now) const {
    if (state == u"handled") return false;
    if (status != u"pending" && status != u"review" && status != u"waiting_approval") return false;
    if (kind != u"promise" && kind != u"proposal") return false;
    const JSONValue& marked = data["stale_suggestion"];
    if (marked.isString() || marked.isNumber() || marked.isBool()) return marked.boolValue().value_or(false);
    std::optional<QDateTime> reference = parseISODate(data["updated_at"].stringValue());
    if (!reference) reference = parseISODate(data["started_at"].stringValue());
    if (!reference) return false;
    return reference->secsTo(now) > kStaleAfterSeconds;
}

bool PulseWork::queueOrder(const PulseWork& a, const PulseWork& b, const QDateTime& now, const QTimeZone& zone) {
    const auto keyA = workOrderKey(a, now, zone);
    const auto keyB = workOrderKey(b, now, zone);
    if (keyA != keyB) return keyA < keyB;
    return a.id < b.id;
}

QString PulseWork::bucketLabel(const QString& state) {
    if (state == u"needs_you") return L10n::string(QStringLiteral("Needs you"));
    if (state == u"working") return L10n::string(QStringLiteral("Working"));
    if (state == u"handled") return L10n::string(QStringLiteral("Handled"));
    return L10n::string(QStringLiteral("Waiting"));
}

QString PulseWork::statusText(const QString& status) {
    static const QList<std::pair<QStringList, const char*>> texts{
        {{QStringLiteral("running")}, "Running"},
        {{QStringLiteral("queued")}, "Queued"},
        {{QStringLiteral("waiting")}, "Waiting"},
        {{QStringLiteral("paused")}, "Paused"},
        {{QStringLiteral("pending"), QStringLiteral("waiting_approval")}, "Waiting for your approval"},
        {{QStringLiteral("review")}, "Waiting for your review"},
        {{QStringLiteral("waiting_input")}, "Waiting for your answer"},
        {{QStringLiteral("failed")}, "Failed"},
        {{QStringLiteral("completed_with_errors")}, "Finished with errors"},
        {{QStringLiteral("completed"), QStringLiteral("executed"), QStringLiteral("auto_executed"), QStringLiteral("done")}, "Done"},
        {{QStringLiteral("rejected")}, "Rejected"},
        {{QStringLiteral("cancelled"), QStringLiteral("canceled")}, "Stopped"},
        {{QStringLiteral("skipped")}, "Skipped"},
        {{QStringLiteral("dismissed")}, "Dismissed"},
        {{QStringLiteral("archived")}, "Archived"},
        {{QStringLiteral("todo")}, "To do"},
        {{QStringLiteral("in_progress"), QStringLiteral("in-progress")}, "In progress"},
    };
    for (const auto& [values, text] : texts)
        if (values.contains(status)) return L10n::string(QString::fromUtf8(text));
    // Shown as the service wrote it, only reworded: not a key of the tables.
    QString reworded = status;
    reworded.replace(u'_', u' ').replace(u'-', u' ');
    if (!reworded.isEmpty()) reworded[0] = reworded[0].toUpper();
    return reworded;
}

} // namespace pemmo
