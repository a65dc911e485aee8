#pragma once
// What the companion pane's search tab and its customer record decide, as plain functions of the
// companion's published state. Loose server objects are read key by key: a key that is missing
// or of another JSON kind counts as absent, a missing array as empty.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "foundation/JSONValue.h"

namespace pemmo {

struct CompanionRow;

namespace PaneRules {

// Searching is offered from 3 typed characters (blanks count) while no search runs.
bool searchAllowed(const QString& query, const QSet<QString>& busy);
// "Search Pemmo", "Inbox" or "Promises", localized.
QString title(const std::optional<QString>& pane);
bool showsHeader(bool showsBack, const std::optional<QString>& pane, bool promiseSelected);
bool showsSkeleton(const QSet<QString>& busy, bool hasResults);
// A search has returned (sources not null), found no passages and no records.
bool showsEmptyState(const JSONValue& sources, bool hasResults);

// ---- The customer record.
bool isAccount(const CompanionRow& row);
// Job title, company, industry, "Owner: %@": the first two present, joined by " · ".
QString detailLine(const JSONValue& record);
// The first of "phone", "mobile", "phone_number" that is a string (an empty "phone" wins).
QString phone(const JSONValue& record);
bool showsEmail(const JSONValue& record, bool account);
// The avatar picture: the record's "avatar_url", "profile_image", "logo_url", else the row's
// "metadata"."avatar_url".
std::optional<QString> avatarURL(const JSONValue& record, const CompanionRow& row);
// "accountId" for an account; "contact_id" and "accountId" for a contact.
QVariantMap callContext(const CompanionRow& row, const JSONValue& record, bool account);

struct Deal {
    QString name;
    QString stage;           // humanized
    std::optional<double> amount;
    std::optional<QString> currency;
    QString id;
};
bool isOpenDeal(const JSONValue& opportunity);
// "value", else "amount": a number or a text that reads as one.
std::optional<double> dealAmount(const JSONValue& opportunity);
// The first three open opportunities in the server's order.
std::vector<Deal> openDeals(const JSONValue& customer);

struct NextStep {
    QString id;
    QString title;
    std::optional<QDateTime> due;
};
// The first task with an id and a title, not deleted, not archived or done, not a commitment
// review or suppression.
std::optional<NextStep> nextStep(const JSONValue& customer);

} // namespace PaneRules

} // namespace pemmo
