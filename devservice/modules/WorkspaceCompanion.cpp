#include "devservice/modules/WorkspaceCompanion.h"

#include <QDateTime>
#include <QSet>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/CommandBar.h"
#include "devservice/modules/Pulse.h"

namespace pemmo::dev {

namespace {

Reply companionDataUnauthorized() {
    return Reply::error(401, QStringLiteral("Not authenticated."));
}

QJsonObject companionDataPromise(const QString& id, const QString& status, const QString& title, const QString& revision) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("revision"), revision},
                       {QStringLiteral("due_date"), QJsonValue()}};
}

QJsonObject companionDataNotification(int n) {
    const QString id = QStringLiteral("notif-%1").arg(n, 2, 10, QLatin1Char('0'));
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("type"), QStringLiteral("mention")},
                    {QStringLiteral("title"), QStringLiteral("Update %1").arg(n)},
                    {QStringLiteral("read"), true},
                    {QStringLiteral("created_at"), QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addSecs(-600 * n).toString(Qt::ISODate)}};
    if (n == 1) {
        row.insert(QStringLiteral("type"), QStringLiteral("chat_message"));
        row.insert(QStringLiteral("title"), QStringLiteral("Ada replied in #deals"));
        row.insert(QStringLiteral("action_url"), QStringLiteral("/chat?c=conv-1&m=msg-1"));
    } else if (n == 2) {
        row.insert(QStringLiteral("type"), QStringLiteral("call_feedback_request"));
        row.insert(QStringLiteral("actor_name"), QStringLiteral("Grace"));
        row.insert(QStringLiteral("description"), QStringLiteral("Discovery call: “pricing objection”"));
        row.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("request_id"), QStringLiteral("req-1")},
                                                          {QStringLiteral("status"), QStringLiteral("pending")}});
    }
    return row;
}

// A quick-search hit as the service sends it: the row shows its "title".
QJsonObject companionDataHit(const QString& id, const QString& title, const QString& type = QString()) {
    QJsonObject hit{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
    if (!type.isEmpty()) hit.insert(QStringLiteral("type"), type);
    return hit;
}

QJsonObject companionDataRecord(const QString& id, const QString& name, bool account) {
    QJsonObject record{{QStringLiteral("record"), QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}},
                       {QStringLiteral("timeline"), QJsonObject{{QStringLiteral("items"), QJsonArray()}}},
                       {QStringLiteral("relationship"), QJsonObject{{QStringLiteral("strength"), QStringLiteral("warm")}}},
                       {QStringLiteral("meetings"), QJsonObject{{QStringLiteral("meetings"), QJsonArray()}}}};
    if (account) record.insert(QStringLiteral("opportunities"), QJsonObject{{QStringLiteral("opportunities"), QJsonArray()}});
    return record;
}

// The number after the last "-" of a revision, plus one ("r1" → "r2").
QString companionDataNextRevision(const QString& revision) {
    QString digits;
    for (qsizetype i = revision.size(); i-- > 0 && revision[i].isDigit();) digits.prepend(revision[i]);
    const QString stem = revision.left(revision.size() - digits.size());
    return stem + QString::number(digits.toLongLong() + 1);
}

qsizetype companionDataIndexOf(const QJsonArray& rows, const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].toObject().value(QStringLiteral("id")).toString() == id) return i;
    return -1;
}

} // namespace

WorkspaceCompanionModule::WorkspaceCompanionModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("WorkspaceCompanionModule"));
    seed();
}

WorkspaceCompanionModule* WorkspaceCompanionModule::of(DevService& service) {
    return service.findChild<WorkspaceCompanionModule*>(QStringLiteral("WorkspaceCompanionModule"), Qt::FindDirectChildrenOnly);
}

void WorkspaceCompanionModule::keepPushed(const QJsonObject& frame) {
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("notification_new")) {
        QJsonObject row = frame.value(QStringLiteral("notification")).toObject();
        QString id = row.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) id = row.value(QStringLiteral("notification_id")).toString();
        if (id.isEmpty()) return;
        row.insert(QStringLiteral("id"), id);
        if (!row.contains(QStringLiteral("read"))) row.insert(QStringLiteral("read"), false);
        if (!row.contains(QStringLiteral("created_at")))
            row.insert(QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        const qsizetype listed = companionDataIndexOf(notifications, id);
        if (listed >= 0) notifications.removeAt(listed);
        notifications.prepend(row);
    } else if (type == QLatin1String("notification_removed")) {
        QStringList ids;
        for (const QJsonValue& id : frame.value(QStringLiteral("notification_ids")).toArray()) ids.append(id.toString());
        if (const QString one = frame.value(QStringLiteral("notification_id")).toString(); !one.isEmpty()) ids.append(one);
        for (const QString& id : ids)
            if (const qsizetype listed = companionDataIndexOf(notifications, id); listed >= 0) notifications.removeAt(listed);
    }
}

void WorkspaceCompanionModule::seed() {
    promises = QJsonArray{
        companionDataPromise(QStringLiteral("promise-1"), QStringLiteral("review"), QStringLiteral("Send the pricing sheet to Northwind"), QStringLiteral("r1")),
        companionDataPromise(QStringLiteral("promise-2"), QStringLiteral("open"), QStringLiteral("Share the security review"), QStringLiteral("r1")),
        companionDataPromise(QStringLiteral("promise-3"), QStringLiteral("open"), QStringLiteral("Book the onsite workshop"), QStringLiteral("r1")),
        companionDataPromise(QStringLiteral("promise-4"), QStringLiteral("done"), QStringLiteral("Intro to the partner team"), QStringLiteral("r3")),
    };
    followups = QJsonObject{
        {QStringLiteral("promise-2"), QJsonObject{{QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), QStringLiteral("d1")},
                                                                                       {QStringLiteral("subject"), QStringLiteral("Security review")},
                                                                                       {QStringLiteral("body"), QStringLiteral("Hi Sam, here is the review we promised.")},
                                                                                       {QStringLiteral("stale"), false}}}}},
        {QStringLiteral("promise-3"), QJsonObject{}},
    };
    // All read: a person trying the application starts from an inbox with nothing unread, so that
    // a pushed notification shows as the one unread on the status item.
    notifications = QJsonArray();
    for (int n = 1; n <= 35; ++n) notifications.append(companionDataNotification(n));
    threads = QJsonObject{
        {QStringLiteral("conv-1/msg-1"),
         QJsonObject{{QStringLiteral("root"), QJsonObject{{QStringLiteral("id"), QStringLiteral("msg-1")},
                                                          {QStringLiteral("sender"), QStringLiteral("Ada")},
                                                          {QStringLiteral("content"), QStringLiteral("Can you take the Northwind call?")}}},
                     {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("msg-2")},
                                                                         {QStringLiteral("sender"), QStringLiteral("Grace")},
                                                                         {QStringLiteral("content"), QStringLiteral("I can join too.")}}}}}},
    };
    posted = QJsonArray();
    collaboration = QJsonArray{QJsonObject{{QStringLiteral("reason"), QStringLiteral("feedback_request")},
                                           {QStringLiteral("request_id"), QStringLiteral("req-1")},
                                           {QStringLiteral("request_status"), QStringLiteral("pending")}}};
    searchHits = QJsonObject{
        {QStringLiteral("accounts"), QJsonArray{companionDataHit(QStringLiteral("acct-1"), QStringLiteral("Northwind Traders"), QStringLiteral("account"))}},
        {QStringLiteral("contacts"), QJsonArray{companionDataHit(QStringLiteral("contact-1"), QStringLiteral("Sam Northwind"), QStringLiteral("contact"))}},
        {QStringLiteral("deals"), QJsonArray{companionDataHit(QStringLiteral("deal-1"), QStringLiteral("Northwind renewal"))}},
        {QStringLiteral("tasks"), QJsonArray{companionDataHit(QStringLiteral("task-1"), QStringLiteral("Send Northwind the pricing sheet"))}},
        {QStringLiteral("meetings"), QJsonArray{companionDataHit(QStringLiteral("meeting-1"), QStringLiteral("Northwind discovery"))}},
    };
    workspaceReply = QJsonObject{
        {QStringLiteral("answer"), QStringLiteral("Northwind asked for the pricing sheet in the discovery call.")},
        {QStringLiteral("claims"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Pricing sheet requested")},
                                                          {QStringLiteral("reference"), QJsonObject{{QStringLiteral("source"), QStringLiteral("meetings")},
                                                                                                   {QStringLiteral("id"), QStringLiteral("meeting-1")},
                                                                                                   {QStringLiteral("offset"), 42}}}}}},
        {QStringLiteral("passages"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("…send over the pricing sheet…")},
                                                            {QStringLiteral("reference"), QJsonObject{{QStringLiteral("source"), QStringLiteral("files")},
                                                                                                     {QStringLiteral("id"), QStringLiteral("file-1")}}}}}},
    };
    accounts = QJsonObject{{QStringLiteral("acct-1"), companionDataRecord(QStringLiteral("acct-1"), QStringLiteral("Northwind Traders"), true)}};
    contacts = QJsonObject{{QStringLiteral("contact-1"), companionDataRecord(QStringLiteral("contact-1"), QStringLiteral("Sam Northwind"), false)}};
}

QJsonObject WorkspaceCompanionModule::customerRecord(bool account, const QString& id) const {
    const QJsonObject& records = account ? accounts : contacts;
    if (const QJsonObject record = records.value(id).toObject(); !record.isEmpty()) return record;
    // Every account and contact the search finds opens, whichever module seeded it.
    if (CommandBarModule* bar = CommandBarModule::of(service_))
        for (const QJsonValue& hit : bar->records.value(account ? QStringLiteral("accounts") : QStringLiteral("contacts")).toArray())
            if (hit[QStringLiteral("id")].toString() == id) return companionDataRecord(id, hit[QStringLiteral("title")].toString(), account);
    return {};
}

void registerWorkspaceCompanion(DevService& service) {
    if (!WorkspaceCompanionModule::of(service)) new WorkspaceCompanionModule(service);
    auto route = [&service](const char* method, const char* pattern, std::function<Reply(WorkspaceCompanionModule&, const Request&)> handler) {
        service.route(QString::fromLatin1(method), QString::fromLatin1(pattern), [&service, handler](const Request& request) {
            if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
            return handler(*WorkspaceCompanionModule::of(service), request);
        });
    };

    // ---- Promises.
    route("GET", "/oru-memory/commitments", [](WorkspaceCompanionModule& m, const Request& request) {
        const qsizetype from = request.queryItem(QStringLiteral("cursor")).toLongLong();
        QJsonArray items;
        for (qsizetype i = from; i < std::min<qsizetype>(from + WorkspaceCompanionModule::kPromisePageSize, m.promises.size()); ++i)
            items.append(m.promises[i]);
        QJsonObject page{{QStringLiteral("items"), items}};
        if (from + WorkspaceCompanionModule::kPromisePageSize < m.promises.size())
            page.insert(QStringLiteral("next_cursor"), QString::number(from + WorkspaceCompanionModule::kPromisePageSize));
        return Reply::json(page);
    });
    route("PATCH", "/oru-memory/commitments/{id}", [](WorkspaceCompanionModule& m, const Request& request) {
        const qsizetype i = companionDataIndexOf(m.promises, request.param(QStringLiteral("id")));
        if (i < 0) return Reply::error(404, QStringLiteral("No such commitment."));
        QJsonObject promise = m.promises[i].toObject();
        const QJsonObject body = request.jsonObject();
        if (body.value(QStringLiteral("revision")).toString() != promise.value(QStringLiteral("revision")).toString())
            return Reply::error(409, QStringLiteral("The promise changed since you saw it."));
        const QString action = body.value(QStringLiteral("action")).toString();
        if (action == u"approve") {
            promise.insert(QStringLiteral("status"), QStringLiteral("open"));
            promise.insert(QStringLiteral("due_date"), body.value(QStringLiteral("due_date")));
            promise.insert(QStringLiteral("party"), body.value(QStringLiteral("party")));
        } else if (action == u"complete") {
            promise.insert(QStringLiteral("status"), QStringLiteral("done"));
        } else if (action == u"reschedule") {
            promise.insert(QStringLiteral("due_date"), body.value(QStringLiteral("due_date")));
        } else {
            return Reply::error(422, QStringLiteral("Unknown action."));
        }
        promise.insert(QStringLiteral("revision"), companionDataNextRevision(promise.value(QStringLiteral("revision")).toString()));
        m.promises[i] = promise;
        return Reply::json(promise);
    });
    // Registered after the work queue's: the commitments held here answer in the companion's shape.
    service.route(QStringLiteral("GET"), QStringLiteral("/oru-memory/commitments/{id}/followup"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
        WorkspaceCompanionModule& m = *WorkspaceCompanionModule::of(service);
        const QString id = request.param(QStringLiteral("id"));
        const qsizetype i = companionDataIndexOf(m.promises, id);
        if (i < 0 || !m.followups.contains(id)) {
            if (PulseModule* pulse = PulseModule::of(service)) return pulse->followupReply(request);
            return Reply::error(404, QStringLiteral("No such commitment."));
        }
        QJsonObject record = m.followups.value(id).toObject();
        record.insert(QStringLiteral("promise"), m.promises[i]);
        return Reply::json(record);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/oru-memory/commitments/{id}/followup/draft"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
        WorkspaceCompanionModule& m = *WorkspaceCompanionModule::of(service);
        const QString id = request.param(QStringLiteral("id"));
        if (companionDataIndexOf(m.promises, id) < 0 || !m.followups.contains(id)) {
            if (PulseModule* pulse = PulseModule::of(service)) return pulse->followupDraftReply(request);
            return Reply::error(404, QStringLiteral("No such commitment."));
        }
        QJsonObject record = m.followups.value(id).toObject();
        const QJsonObject current = record.value(QStringLiteral("draft")).toObject();
        const QJsonValue seen = request.jsonObject().value(QStringLiteral("revision"));
        if (seen != current.value(QStringLiteral("revision")) && !(seen.isNull() && current.isEmpty()))
            return Reply::error(409, QStringLiteral("The draft changed since you saw it."));
        QJsonObject draft{{QStringLiteral("revision"), companionDataNextRevision(current.value(QStringLiteral("revision")).toString(QStringLiteral("d0")))},
                          {QStringLiteral("subject"), current.value(QStringLiteral("subject")).toString(QStringLiteral("Following up"))},
                          {QStringLiteral("body"), QStringLiteral("Hi, following up on what we agreed.")},
                          {QStringLiteral("stale"), false}};
        record.insert(QStringLiteral("draft"), draft);
        m.followups.insert(id, record);
        return Reply::json(draft);
    });

    // ---- Notifications.
    route("GET", "/notifications", [](WorkspaceCompanionModule& m, const Request& request) {
        const qsizetype from = std::max<qsizetype>(0, request.queryItem(QStringLiteral("cursor")).toLongLong());
        qsizetype limit = request.queryItem(QStringLiteral("limit")).toLongLong();
        if (limit <= 0) limit = 30;
        QJsonArray page;
        for (qsizetype i = from; i < std::min<qsizetype>(from + limit, m.notifications.size()); ++i) page.append(m.notifications[i]);
        int unread = 0;
        for (const QJsonValue& row : m.notifications)
            if (!row.toObject().value(QStringLiteral("read")).toBool()) ++unread;
        QJsonObject reply{{QStringLiteral("notifications"), page}, {QStringLiteral("unread_count"), unread}};
        if (from + limit < m.notifications.size()) reply.insert(QStringLiteral("next_cursor"), QString::number(from + limit));
        return Reply::json(reply);
    });
    auto markRead = [&service](WorkspaceCompanionModule& m, const QStringList& ids) {
        const QSet<QString> wanted(ids.begin(), ids.end());
        for (qsizetype i = 0; i < m.notifications.size(); ++i) {
            QJsonObject row = m.notifications[i].toObject();
            if (!wanted.contains(row.value(QStringLiteral("id")).toString())) continue;
            row.insert(QStringLiteral("read"), true);
            m.notifications[i] = row;
        }
        for (const QString& id : ids) service.state().append({QStringLiteral("notifications_read")}, id);
    };
    route("PATCH", "/notifications/{id}/read", [markRead](WorkspaceCompanionModule& m, const Request& request) {
        const QString id = request.param(QStringLiteral("id"));
        markRead(m, {id});
        return Reply::json(QJsonObject{{QStringLiteral("notification_id"), id}, {QStringLiteral("read"), true}});
    });
    route("POST", "/notifications/bulk-read", [markRead](WorkspaceCompanionModule& m, const Request& request) {
        QStringList ids;
        for (const QJsonValue& id : request.jsonObject().value(QStringLiteral("notification_ids")).toArray()) ids.append(id.toString());
        markRead(m, ids);
        return Reply::json(QJsonObject{{QStringLiteral("updated"), ids.size()}});
    });

    // ---- Chat threads and the collaboration inbox.
    route("GET", "/chat/conversations/{c}/messages/{m}/thread", [](WorkspaceCompanionModule& m, const Request& request) {
        const QString key = request.param(QStringLiteral("c")) + u'/' + request.param(QStringLiteral("m"));
        if (!m.threads.contains(key)) return Reply::error(404, QStringLiteral("No such message."));
        return Reply::json(m.threads.value(key));
    });
    // One route for every chat post: the command bar's channels, else a conversation this module
    // holds a thread of, else no such conversation.
    route("POST", "/chat/conversations/{id}/messages", [&service](WorkspaceCompanionModule& m, const Request& request) {
        const QString id = request.param(QStringLiteral("id"));
        if (CommandBarModule* bar = CommandBarModule::of(service); bar && bar->hasChannel(id)) return bar->postToChannel(id, request.jsonObject());
        bool known = false;
        for (auto it = m.threads.constBegin(); !known && it != m.threads.constEnd(); ++it) known = it.key().startsWith(id + u'/');
        if (!known) return Reply::error(404, QStringLiteral("Conversation not found."));
        QJsonObject message = request.jsonObject();
        if (!message.value(QStringLiteral("message")).isString()) return Reply::error(422, QStringLiteral("A message is required."));
        message.insert(QStringLiteral("conversation_id"), id);
        message.insert(QStringLiteral("id"), QStringLiteral("msg-posted-%1").arg(m.posted.size() + 1));
        m.posted.append(message);
        return Reply::json(message, 201);
    });
    route("GET", "/calendar/collaboration/inbox", [](WorkspaceCompanionModule& m, const Request&) {
        return Reply::json(QJsonObject{{QStringLiteral("items"), m.collaboration}});
    });

    // ---- Search.
    // One record search for the whole service: the companion's hits and the command bar's records
    // (both by "title"), at most "limit" of each type.
    route("GET", "/search", [&service](WorkspaceCompanionModule& m, const Request& request) {
        const QString q = request.queryItem(QStringLiteral("q")).trimmed();
        QStringList types = request.queryItem(QStringLiteral("types")).split(u',', Qt::SkipEmptyParts);
        CommandBarModule* bar = CommandBarModule::of(service);
        if (types.isEmpty()) {
            types = m.searchHits.keys();
            if (bar)
                for (const QString& type : bar->records.keys())
                    if (!types.contains(type)) types.append(type);
        }
        bool limitOk = false;
        const int limit = request.queryItem(QStringLiteral("limit")).toInt(&limitOk);
        QJsonObject results;
        for (const QString& type : std::as_const(types)) {
            QJsonArray hits;
            for (const QJsonValue& hit : m.searchHits.value(type).toArray())
                if (hit.toObject().value(QStringLiteral("title")).toString().contains(q, Qt::CaseInsensitive)) hits.append(hit);
            if (bar)
                for (const QJsonValue& record : bar->searchRecords(type, q)) hits.append(record);
            while (limitOk && limit > 0 && hits.size() > limit) hits.removeLast();
            if (!hits.isEmpty() || m.searchHits.contains(type) || (bar && bar->records.contains(type))) results.insert(type, hits);
        }
        return Reply::json(QJsonObject{{QStringLiteral("results"), results}});
    });
    route("POST", "/search/workspace", [](WorkspaceCompanionModule& m, const Request& request) {
        QJsonObject reply = m.workspaceReply;
        if (!request.jsonObject().value(QStringLiteral("answer")).toBool()) reply.remove(QStringLiteral("answer"));
        return Reply::json(reply);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/search/workspace/evidence"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
        const QJsonObject reference = request.jsonObject();
        const QString source = reference.value(QStringLiteral("source")).toString();
        const QString id = reference.value(QStringLiteral("id")).toString();
        if (source.isEmpty() || id.isEmpty()) return Reply::error(422, QStringLiteral("No such source."));
        QUrl url = service.webUrl(QStringLiteral("/") + source + u'/' + id);
        return Reply::json(QJsonObject{{QStringLiteral("url"), url.toString()}});
    });

    // ---- Customer records.
    for (const char* kind : {"accounts", "crm-contacts"}) {
        const bool account = QByteArrayView(kind) == "accounts";
        const QString base = QStringLiteral("/") + QString::fromLatin1(kind) + QStringLiteral("/{id}");
        auto part = [&service, account](const QString& member) {
            return [&service, account, member](const Request& request) {
                if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
                WorkspaceCompanionModule& m = *WorkspaceCompanionModule::of(service);
                const QJsonObject record = m.customerRecord(account, request.param(QStringLiteral("id")));
                if (record.isEmpty() || !record.contains(member)) return Reply::error(404, QStringLiteral("Not found."));
                return Reply::json(record.value(member));
            };
        };
        service.route(QStringLiteral("GET"), base, part(QStringLiteral("record")));
        for (const char* member : {"timeline", "relationship", "opportunities", "meetings"})
            service.route(QStringLiteral("GET"), base + u'/' + QString::fromLatin1(member), part(QString::fromLatin1(member)));
        service.route(QStringLiteral("POST"), base + QStringLiteral("/activities"), [&service, account](const Request& request) {
            if (!AuthModule::authorizes(service, request)) return companionDataUnauthorized();
            WorkspaceCompanionModule& m = *WorkspaceCompanionModule::of(service);
            QJsonObject& records = account ? m.accounts : m.contacts;
            const QString id = request.param(QStringLiteral("id"));
            QJsonObject record = m.customerRecord(account, id);
            if (record.isEmpty()) return Reply::error(404, QStringLiteral("Not found."));
            QJsonObject activity = request.jsonObject();
            activity.insert(QStringLiteral("id"), service.state().nextId(QStringLiteral("activity")));
            QJsonObject timeline = record.value(QStringLiteral("timeline")).toObject();
            QJsonArray items = timeline.value(QStringLiteral("items")).toArray();
            items.prepend(activity);
            timeline.insert(QStringLiteral("items"), items);
            record.insert(QStringLiteral("timeline"), timeline);
            records.insert(id, record);
            return Reply::json(activity, 201);
        });
    }
}

} // namespace pemmo::dev
