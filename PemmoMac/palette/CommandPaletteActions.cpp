// The palette's requests to the service: reset, channels, messages, companies, records, recent views.
#include <QUrl>

#include "palette/CommandPalette.h"
#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "foundation/Logging.h"
#include "foundation/PathSegment.h"
#include "tasks/model/TaskLabels.h"

namespace pemmo {

namespace {

QString actionText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

// "true", "1" or "yes" in any case, the boolean true, a number other than zero.
bool truthy(const JSONValue& value) {
    return value.boolValue().value_or(false);
}

// The name a company is imported under when enrichment gave none: the host's first label after
// a leading "www.", capitalised ("https://www.acme.io" → "Acme").
QString nameFromWebsite(const QString& website, const QString& query) {
    QString host = QUrl(website).host();
    if (host.isEmpty()) host = query;
    if (host.startsWith(u"www.", Qt::CaseInsensitive)) host = host.mid(4);
    for (const QString& label : host.split(u'.', Qt::SkipEmptyParts)) return capitalizedWords(label);
    return query;
}

} // namespace

void CommandPalette::publishNotice(const QString& text, bool failed) {
    notice_ = text;
    lastNotice_ = Notice{text, failed};
    Q_EMIT changed();
}

void CommandPalette::reset(bool student) {
    student_ = student;
    cancelSearch();
    ++generation_;
    recents_.clear();
    records_.clear();
    channels_.clear();
    rows_.clear();
    notice_.reset();
    command_.reset();
    lastNotice_.reset();
    searchError_.reset();
    recordTerm_.clear();
    searching_ = false;
    busy_ = false;
    picked_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> CommandPalette::loadChannels() {
    if (!channels_.isEmpty()) co_return;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/chat/channels"));
    APIClient::Reply reply;
    try {
        reply = co_await api_.send(std::move(request));
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "chat channels not loaded:" << failure.localizedDescription();
        co_return;
    }
    // A reply for the previous user or workspace must not name channels to post to.
    if (!guard || generation_ != generation) co_return;
    QList<CompanionRow> channels;
    if (const std::optional<JSONValue> json = parseJSON(reply.body)) {
        for (const JSONValue& element : (*json)["channels"].arrayValue()) {
            if (auto row = CompanionRow::fromJson(element)) channels.append(std::move(*row));
        }
    }
    channels_ = std::move(channels);
    Q_EMIT changed();
}

std::optional<CompanionRow> CommandPalette::findChannel(const QString& name) const {
    const QString wanted = name.toLower();
    for (const CompanionRow& channel : channels_) {
        if (channel.data["name"].stringValue().value_or(QString()).toLower() == wanted) return channel;
    }
    return std::nullopt;
}

QCoro::Task<bool> CommandPalette::postMessage(QString conversationID, QString text) {
    auto guard = guardOf(this);
    const QString path = QStringLiteral("/chat/conversations/") + pathSegment(conversationID) + QStringLiteral("/messages");
    JSONValue body = JSONValue::object({{QStringLiteral("message"), text}, {QStringLiteral("message_type"), "text"}});
    try {
        co_await api_.sendJSON(path, std::move(body), QStringLiteral("POST"));
    } catch (const Failure& failure) {
        if (guard) publishNotice(failure.localizedDescription(), true);
        co_return false;
    }
    co_return true;
}

std::optional<CompanionRow> CommandPalette::accountRow(const JSONValue& account, bool withTitle) const {
    JSONObject object = account.objectValue();
    object.insert(QStringLiteral("type"), JSONValue("account"));
    object.insert(QStringLiteral("id"), account["account_id"]);
    if (withTitle) object.insert(QStringLiteral("title"), account["name"]);
    return CompanionRow::fromJson(JSONValue(std::move(object)));
}

QCoro::Task<std::optional<CompanionRow>> CommandPalette::addCompany(QString query) {
    auto guard = guardOf(this);
    busy_ = true;
    Q_EMIT changed();
    const auto finish = [&](std::optional<CompanionRow> row) {
        if (guard) {
            busy_ = false;
            Q_EMIT changed();
        }
        return row;
    };

    const bool isWebsite = query.contains(u'.') && !query.contains(u' ');
    const QString website = query.startsWith(u"http") ? query : QStringLiteral("https://") + query;
    const QString key = isWebsite ? QStringLiteral("website") : QStringLiteral("name");
    const QString value = isWebsite ? website : query;

    APIClient::Request check(QStringLiteral("GET"), QStringLiteral("/extension/check-duplicate"), {{key, value}});
    APIClient::Reply checked;
    try {
        checked = co_await api_.send(std::move(check));
    } catch (const Failure& failure) {
        if (guard) publishNotice(failure.localizedDescription(), true);
        co_return finish(std::nullopt);
    }
    if (!guard) co_return std::nullopt;
    if (const std::optional<JSONValue> duplicate = parseJSON(checked.body)) {
        const JSONValue& account = (*duplicate)["account"];
        if (truthy((*duplicate)["exists"]) && account.isObject()) {
            const QString name = account["name"].stringValue().value_or(query);
            publishNotice(L10n::format(actionText("%@ is already in your CRM."), {name}), false);
            co_return finish(accountRow(account, false));
        }
    }

    std::optional<JSONValue> enrichment;
    try {
        JSONValue body = JSONValue::object({{QStringLiteral("source"), "mac"}, {key, value}});
        JSONValue enriched = co_await api_.sendJSON(QStringLiteral("/extension/enrich"), std::move(body), QStringLiteral("POST"));
        enrichment = std::move(enriched);
    } catch (const Failure& failure) {
        // The import goes on without the enrichment's data.
        pemmoInfo(logApp) << "company enrichment failed:" << failure.localizedDescription();
    }
    if (!guard) co_return std::nullopt;

    const JSONValue enrichmentData = enrichment ? (*enrichment)["enrichment_data"] : JSONValue();
    QString name;
    if (const std::optional<QString> enrichedName = enrichmentData["name"].stringValue()) name = *enrichedName;
    else if (isWebsite) name = nameFromWebsite(website, query);
    else name = query;
    JSONObject body;
    body.insert(QStringLiteral("source"), JSONValue("mac"));
    body.insert(QStringLiteral("name"), name);
    if (isWebsite) body.insert(QStringLiteral("website"), website);
    if (enrichmentData.isObject()) body.insert(QStringLiteral("enrichment_data"), enrichmentData);

    JSONValue imported;
    try {
        JSONValue payload(std::move(body));
        imported = co_await api_.sendJSON(QStringLiteral("/extension/import-account"), std::move(payload), QStringLiteral("POST"));
    } catch (const Failure& failure) {
        if (guard) publishNotice(failure.localizedDescription(), true);
        co_return finish(std::nullopt);
    }
    if (!guard) co_return std::nullopt;
    const JSONValue& account = imported["account"];
    if (!account.isObject()) {
        publishNotice(APIError::invalidResponse().localizedDescription(), true);
        co_return finish(std::nullopt);
    }
    const QString shown = account["name"].stringValue().value_or(query);
    const char* sentence = truthy(imported["created"]) ? "Added %@ to your CRM." : "%@ was already in your CRM.";
    publishNotice(L10n::format(actionText(sentence), {shown}), false);
    co_return finish(accountRow(account, true));
}

QCoro::Task<void> CommandPalette::searchRecords(QString term, CancellationToken token) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    busy_ = true;
    Q_EMIT changed();
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/search"),
                               {{QStringLiteral("q"), term},
                                {QStringLiteral("types"), QStringLiteral("accounts,contacts,deals,tasks,meetings")},
                                {QStringLiteral("limit"), QStringLiteral("8")}});
    std::optional<APIClient::Reply> reply;
    std::optional<QString> failed;
    try {
        APIClient::Reply answered = co_await api_.send(std::move(request), true, token);
        reply = std::move(answered);
    } catch (const Cancelled&) {
        co_return; // overtaken by a newer line: dropped, busy stays for the newer search
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "record search failed:" << failure.localizedDescription();
        failed = actionText("Couldn\u2019t search records. Try again.");
    }
    if (!guard || generation_ != generation || recordTerm_ != term || token.isCancelled()) co_return;

    busy_ = false;
    searching_ = false;
    records_.clear();
    if (failed) {
        searchError_ = failed;
    } else {
        searchError_.reset();
        if (const std::optional<JSONValue> json = parseJSON(reply->body)) {
            const JSONValue& results = (*json)["results"];
            for (const char* type : {"accounts", "contacts", "deals", "tasks", "meetings"}) {
                for (const JSONValue& element : results[type].arrayValue()) {
                    if (auto row = CompanionRow::fromJson(element)) records_.append(std::move(*row));
                }
            }
        }
    }
    rebuild(hasThread_);
}

QCoro::Task<void> CommandPalette::loadRecents() {
    if (!recents_.isEmpty()) co_return;
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/users/recent-views"));
    APIClient::Reply reply;
    try {
        reply = co_await api_.send(std::move(request));
    } catch (const Failure& failure) {
        pemmoInfo(logApp) << "recent views not loaded:" << failure.localizedDescription();
        co_return;
    }
    if (!guard || generation_ != generation) co_return;
    QList<CompanionRow> recents;
    if (const std::optional<JSONValue> json = parseJSON(reply.body)) {
        for (const JSONValue& item : (*json)["items"].arrayValue()) recents.append(recentViewRow(item));
    }
    recents_ = std::move(recents);
    Q_EMIT changed();
}

CompanionRow CommandPalette::recentViewRow(const JSONValue& item) {
    const QString composed = item["entity_type"].stringValue().value_or(QString()) + QStringLiteral(":") +
                             item["entity_id"].stringValue().value_or(QString());
    JSONObject object = item.objectValue();
    object.insert(QStringLiteral("id"), composed);
    return CompanionRow{composed, JSONValue(std::move(object))};
}

} // namespace pemmo
