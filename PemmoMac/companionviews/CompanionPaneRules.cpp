#include "companionviews/CompanionPaneRules.h"

#include <QLocale>

#include "companion/CompanionRow.h"
#include "foundation/L10n.h"
#include "glance/LabelHumanizer.h"
#include "tasks/model/DayDate.h"

namespace pemmo::PaneRules {

namespace {

std::optional<QString> text(const JSONValue& value, const char* key) {
    return value[key].stringValue();
}

QString textOrEmpty(const JSONValue& value, const char* key) {
    return text(value, key).value_or(QString());
}

std::optional<double> numberOrNumericText(const JSONValue& value) {
    if (const std::optional<double> number = value.asNumber()) return number;
    if (const QString* string = value.asString()) {
        bool ok = false;
        const double parsed = string->trimmed().toDouble(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

} // namespace

bool searchAllowed(const QString& query, const QSet<QString>& busy) {
    return query.size() >= 3 && !busy.contains(QStringLiteral("search"));
}

QString title(const std::optional<QString>& pane) {
    if (pane == QStringLiteral("search")) return L10n::string(QStringLiteral("Search Pemmo"));
    if (pane == QStringLiteral("inbox")) return L10n::string(QStringLiteral("Inbox"));
    return L10n::string(QStringLiteral("Promises"));
}

bool showsHeader(bool showsBack, const std::optional<QString>& pane, bool promiseSelected) {
    return showsBack || (pane == QStringLiteral("promises") && promiseSelected);
}

bool showsSkeleton(const QSet<QString>& busy, bool hasResults) {
    return busy.contains(QStringLiteral("search")) && !hasResults;
}

bool showsEmptyState(const JSONValue& sources, bool hasResults) {
    return !sources.isNull() && sources["passages"].arrayValue().empty() && !hasResults;
}

bool isAccount(const CompanionRow& row) {
    return row.data["type"].stringValue() == QStringLiteral("account");
}

QString detailLine(const JSONValue& record) {
    QStringList parts;
    for (const char* key : {"job_title", "company", "industry"})
        if (const std::optional<QString> part = text(record, key); part && !part->isEmpty()) parts.append(*part);
    if (const std::optional<QString> owner = text(record, "account_owner_name")) {
        const QString line = L10n::format(L10n::string(QStringLiteral("Owner: %@")), {*owner});
        if (!owner->isEmpty()) parts.append(line);
    }
    return parts.mid(0, 2).join(QStringLiteral(" · "));
}

QString phone(const JSONValue& record) {
    for (const char* key : {"phone", "mobile", "phone_number"})
        if (const std::optional<QString> value = text(record, key)) return *value;
    return {};
}

bool showsEmail(const JSONValue& record, bool account) {
    return record.isObject() && !account && !textOrEmpty(record, "email").isEmpty();
}

std::optional<QString> avatarURL(const JSONValue& record, const CompanionRow& row) {
    for (const char* key : {"avatar_url", "profile_image", "logo_url"})
        if (const std::optional<QString> value = text(record, key)) return value;
    return row.data["metadata"]["avatar_url"].stringValue();
}

QVariantMap callContext(const CompanionRow& row, const JSONValue& record, bool account) {
    if (account) return {{QStringLiteral("accountId"), row.id}};
    return {{QStringLiteral("contact_id"), row.id}, {QStringLiteral("accountId"), textOrEmpty(record, "account_id")}};
}

bool isOpenDeal(const JSONValue& opportunity) {
    const QString status = text(opportunity, "status").value_or(textOrEmpty(opportunity, "stage")).toLower();
    static const QSet<QString> closed{QStringLiteral("closed_won"), QStringLiteral("closed_lost"),
                                      QStringLiteral("closed-won"), QStringLiteral("closed-lost"),
                                      QStringLiteral("lost"),       QStringLiteral("won")};
    return !closed.contains(status);
}

std::optional<double> dealAmount(const JSONValue& opportunity) {
    if (const std::optional<double> value = numberOrNumericText(opportunity["value"])) return value;
    return numberOrNumericText(opportunity["amount"]);
}

std::vector<Deal> openDeals(const JSONValue& customer) {
    std::vector<Deal> deals;
    for (const JSONValue& opportunity : customer["opportunities"].arrayValue()) {
        if (!isOpenDeal(opportunity)) continue;
        Deal deal;
        deal.name = text(opportunity, "title").value_or(textOrEmpty(opportunity, "name"));
        deal.stage = humanizeLabel(text(opportunity, "stage"));
        deal.amount = dealAmount(opportunity);
        deal.currency = text(opportunity, "currency");
        deal.id = text(opportunity, "opportunity_id").value_or(textOrEmpty(opportunity, "id"));
        deals.push_back(std::move(deal));
        if (deals.size() == 3) break;
    }
    return deals;
}

std::optional<NextStep> nextStep(const JSONValue& customer) {
    for (const JSONValue& task : customer["tasks"].arrayValue()) {
        const QString id = textOrEmpty(task, "task_id");
        const std::optional<QString> title = text(task, "title");
        if (id.isEmpty() || !title) continue;
        if (!textOrEmpty(task, "deleted_at").isEmpty()) continue;
        const QString status = text(task, "status").value_or(QStringLiteral("todo"));
        if (status == QLatin1String("archived") || status == QLatin1String("done")) continue;
        const QString type = textOrEmpty(task, "type");
        if (type == QLatin1String("commitment_review") || type == QLatin1String("commitment_suppressed")) continue;
        return NextStep{id, *title, parseDayDate(text(task, "due_date"))};
    }
    return std::nullopt;
}

} // namespace pemmo::PaneRules
