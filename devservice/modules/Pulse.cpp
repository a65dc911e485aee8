// The assistant's feed and work queue on the development service (routes described in Pulse.h).
#include "devservice/modules/Pulse.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"

namespace pemmo::dev {

namespace {

QString pulseDevStamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject pulseDevTopic(const QString& id, const QString& kind, const QString& horizon, const QString& status,
                          const QString& title, const QString& headline) {
    return {{QStringLiteral("topic_id"), id},     {QStringLiteral("kind"), kind},
            {QStringLiteral("horizon"), horizon}, {QStringLiteral("status"), status},
            {QStringLiteral("title"), title},     {QStringLiteral("headline"), headline},
            {QStringLiteral("version"), 1}};
}

QJsonObject pulseDevItem(const QString& id, const QString& kind, const QString& state, const QString& status,
                         const QString& title, const QStringList& actions) {
    return {{QStringLiteral("work_id"), id},   {QStringLiteral("kind"), kind},
            {QStringLiteral("state"), state},  {QStringLiteral("status"), status},
            {QStringLiteral("title"), title},  {QStringLiteral("revision"), QStringLiteral("1")},
            {QStringLiteral("actions"), QJsonArray::fromStringList(actions)}};
}

// "1" → "2"; any other text gains "-2".
QString pulseDevNextRevision(const QString& revision) {
    bool ok = false;
    const qint64 n = revision.toLongLong(&ok);
    return ok ? QString::number(n + 1) : revision + QStringLiteral("-2");
}

Reply pulseDevUnauthorized() {
    return Reply::error(401, QStringLiteral("Not authenticated."));
}

} // namespace

QJsonObject PulseModule::sampleWorkspace(const QDateTime& now) {
    QJsonArray topics;
    QJsonObject prep = pulseDevTopic(QStringLiteral("topic-prep"), QStringLiteral("meeting_prep"), QStringLiteral("now"),
                                     QStringLiteral("seen"), QStringLiteral("Acme renewal call"),
                                     QStringLiteral("Your Acme renewal call starts in 20 minutes"));
    prep.insert(QStringLiteral("anchor_at"), pulseDevStamp(now.addSecs(20 * 60)));
    prep.insert(QStringLiteral("note"), QStringLiteral("Procurement asked about the multi-year discount last week."));
    prep.insert(QStringLiteral("evidence"), QJsonArray{
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Calendar")}, {QStringLiteral("detail"), QStringLiteral("Renewal review, 30 min")}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Email from Dana Ortiz")}, {QStringLiteral("url"), QStringLiteral("/inbox/thread-1")}}});
    prep.insert(QStringLiteral("actions"), QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("open")}, {QStringLiteral("url"), QStringLiteral("/calendar?event=dev-event-zoom")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("ask")}, {QStringLiteral("prompt"), QStringLiteral("Prepare me for the Acme renewal call")}}});
    prep.insert(QStringLiteral("entity"), QJsonObject{{QStringLiteral("label"), QStringLiteral("Acme Corp")}, {QStringLiteral("type"), QStringLiteral("company")}});
    topics.append(prep);

    QJsonObject waiting = pulseDevTopic(QStringLiteral("topic-waiting"), QStringLiteral("customers_waiting"),
                                        QStringLiteral("today"), QStringLiteral("new"), QStringLiteral("Two customers waiting"),
                                        QStringLiteral("Globex and Initech have waited over a day for a reply"));
    waiting.insert(QStringLiteral("nudge"), QStringLiteral("Draft replies to both"));
    waiting.insert(QStringLiteral("evidence"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Globex: pricing question")}},
                                                         QJsonObject{{QStringLiteral("label"), QStringLiteral("Initech: contract redlines")}}});
    waiting.insert(QStringLiteral("ask_prompt"), QStringLiteral("Who is waiting on me?"));
    topics.append(waiting);

    QJsonObject promises = pulseDevTopic(QStringLiteral("topic-promises"), QStringLiteral("promises"), QStringLiteral("soon"),
                                         QStringLiteral("seen"), QStringLiteral("Promises due this week"),
                                         QStringLiteral("You promised Umbrella a security questionnaire by Friday"));
    promises.insert(QStringLiteral("entity"), QJsonObject{{QStringLiteral("label"), QStringLiteral("Umbrella")}});
    topics.append(promises);

    QJsonObject quiet = pulseDevTopic(QStringLiteral("topic-quiet"), QStringLiteral("quiet_deals"), QStringLiteral("later"),
                                      QStringLiteral("seen"), QStringLiteral("Gone quiet"),
                                      QStringLiteral("Hooli has not answered in three weeks"));
    quiet.insert(QStringLiteral("actions"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("open")}, {QStringLiteral("url"), QStringLiteral("/deals/dev-deal-1")}}});
    topics.append(quiet);

    topics.append(pulseDevTopic(QStringLiteral("topic-done"), QStringLiteral("overdue"), QStringLiteral("today"),
                                QStringLiteral("done"), QStringLiteral("Slipped follow-up"),
                                QStringLiteral("The Soylent follow-up went out yesterday")));

    const QJsonObject feed{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("can_write"), true},
        {QStringLiteral("stale"), false},
        {QStringLiteral("topics"), topics},
        {QStringLiteral("agent"), QJsonObject{{QStringLiteral("headline"), QStringLiteral("One call ahead and two customers waiting")},
                                              {QStringLiteral("last_refresh_at"), pulseDevStamp(now.addSecs(-15 * 60))},
                                              {QStringLiteral("unavailable"), QJsonArray()},
                                              {QStringLiteral("state"), QStringLiteral("news")}}},
    };

    QJsonArray items;
    QJsonObject email = pulseDevItem(QStringLiteral("work-email"), QStringLiteral("proposal"), QStringLiteral("needs_you"),
                                     QStringLiteral("pending"), QStringLiteral("Send the Acme pricing follow-up"),
                                     {QStringLiteral("approve"), QStringLiteral("reject"), QStringLiteral("revise"), QStringLiteral("dismiss")});
    email.insert(QStringLiteral("action_type"), QStringLiteral("send_email"));
    email.insert(QStringLiteral("entity_label"), QStringLiteral("Acme Corp"));
    email.insert(QStringLiteral("priority_rank"), 1);
    email.insert(QStringLiteral("recommendation_reason"), QStringLiteral("Dana asked for pricing yesterday"));
    email.insert(QStringLiteral("preview"), QJsonObject{{QStringLiteral("to"), QStringLiteral("dana@acme.example")},
                                                       {QStringLiteral("subject"), QStringLiteral("Pricing for the renewal")},
                                                       {QStringLiteral("body"), QStringLiteral("Hi Dana, as promised, here is the pricing for the multi-year option.")}});
    // The proposed step as the review card reads it: its action type, parameters and reasoning.
    email.insert(QStringLiteral("proposal"),
                 QJsonObject{{QStringLiteral("action_type"), QStringLiteral("send_rep_email")},
                             {QStringLiteral("reasoning"), QStringLiteral("Dana asked for the multi-year pricing on yesterday's call.")},
                             {QStringLiteral("params"), QJsonObject{{QStringLiteral("to"), QStringLiteral("dana@acme.example")},
                                                                    {QStringLiteral("to_name"), QStringLiteral("Dana Ortiz")},
                                                                    {QStringLiteral("subject"), QStringLiteral("Pricing for the renewal")},
                                                                    {QStringLiteral("body"), QStringLiteral("Hi Dana, as promised, here is the pricing for the multi-year option.")}}}});
    email.insert(QStringLiteral("started_at"), pulseDevStamp(now.addSecs(-3600)));
    email.insert(QStringLiteral("updated_at"), pulseDevStamp(now.addSecs(-1800)));
    items.append(email);

    QJsonObject promise = pulseDevItem(QStringLiteral("work-promise"), QStringLiteral("promise"), QStringLiteral("needs_you"),
                                       QStringLiteral("review"), QStringLiteral("Security questionnaire for Umbrella"),
                                       {QStringLiteral("approve"), QStringLiteral("reject"), QStringLiteral("reschedule"), QStringLiteral("complete")});
    promise.insert(QStringLiteral("source_id"), QStringLiteral("commitment-1"));
    promise.insert(QStringLiteral("due_at"), now.date().addDays(2).toString(Qt::ISODate));
    promise.insert(QStringLiteral("entity_label"), QStringLiteral("Umbrella"));
    promise.insert(QStringLiteral("updated_at"), pulseDevStamp(now.addDays(-1)));
    items.append(promise);

    QJsonObject failed = pulseDevItem(QStringLiteral("work-failed"), QStringLiteral("agent"), QStringLiteral("needs_you"),
                                      QStringLiteral("failed"), QStringLiteral("Enrich the Globex account"),
                                      {QStringLiteral("retry"), QStringLiteral("dismiss")});
    failed.insert(QStringLiteral("error"), QStringLiteral("The CRM refused the update: missing field \"industry\"."));
    failed.insert(QStringLiteral("retry_credits"), 2);
    failed.insert(QStringLiteral("started_at"), pulseDevStamp(now.addSecs(-2 * 3600)));
    items.append(failed);

    QJsonObject running = pulseDevItem(QStringLiteral("work-running"), QStringLiteral("agent"), QStringLiteral("working"),
                                       QStringLiteral("running"), QStringLiteral("Research Initech's buying committee"),
                                       {QStringLiteral("pause"), QStringLiteral("cancel"), QStringLiteral("guide")});
    running.insert(QStringLiteral("started_at"), pulseDevStamp(now.addSecs(-10 * 60)));
    running.insert(QStringLiteral("timeline"), QJsonArray{
        QJsonObject{{QStringLiteral("at"), pulseDevStamp(now.addSecs(-10 * 60))}, {QStringLiteral("text"), QStringLiteral("Started from the Initech deal")},
                    {QStringLiteral("label"), QStringLiteral("Started")}, {QStringLiteral("detail"), QStringLiteral("From the Initech deal")}},
        QJsonObject{{QStringLiteral("at"), pulseDevStamp(now.addSecs(-6 * 60))}, {QStringLiteral("text"), QStringLiteral("Found four contacts in the CRM")},
                    {QStringLiteral("label"), QStringLiteral("Looked up contacts")}, {QStringLiteral("detail"), QStringLiteral("Found four contacts in the CRM")}}});
    running.insert(QStringLiteral("guidance"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Focus on the finance team")},
                                                                      {QStringLiteral("at"), pulseDevStamp(now.addSecs(-5 * 60))}}});
    running.insert(QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("queued")}, {QStringLiteral("at"), pulseDevStamp(now.addSecs(-11 * 60))}},
                                                         QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("at"), pulseDevStamp(now.addSecs(-10 * 60))}}});
    running.insert(QStringLiteral("memories"), QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Initech buys in Q4")},
                                                                      {QStringLiteral("content"), QStringLiteral("Budget is approved every October.")}}});
    items.append(running);

    QJsonObject stale = pulseDevItem(QStringLiteral("work-stale"), QStringLiteral("proposal"), QStringLiteral("needs_you"),
                                     QStringLiteral("pending"), QStringLiteral("Invite Hooli to the webinar"),
                                     {QStringLiteral("approve"), QStringLiteral("reject"), QStringLiteral("dismiss")});
    stale.insert(QStringLiteral("stale_suggestion"), true);
    stale.insert(QStringLiteral("updated_at"), pulseDevStamp(now.addDays(-20)));
    items.append(stale);

    QJsonObject handled = pulseDevItem(QStringLiteral("work-handled"), QStringLiteral("proposal"), QStringLiteral("handled"),
                                       QStringLiteral("executed"), QStringLiteral("Logged the Soylent call notes"), {});
    handled.insert(QStringLiteral("updated_at"), pulseDevStamp(now.addDays(-1)));
    items.append(handled);

    const QJsonObject work{{QStringLiteral("items"), items},
                           {QStringLiteral("can_write"), true},
                           {QStringLiteral("unavailable"), QJsonArray()}};
    const QJsonObject followups{{QStringLiteral("commitment-1"),
                                 QJsonObject{{QStringLiteral("revision"), QStringLiteral("1")},
                                             {QStringLiteral("status"), QStringLiteral("ready")},
                                             {QStringLiteral("subject"), QStringLiteral("Your security questionnaire")},
                                             {QStringLiteral("body"), QStringLiteral("Hi team, attached is the completed questionnaire.")}}}};
    return {{QStringLiteral("feed"), feed}, {QStringLiteral("work"), work}, {QStringLiteral("followups"), followups}};
}

QStringList PulseModule::path(const QString& workspace, const QString& member) const {
    return {QStringLiteral("pulse"), workspace, member};
}

QString PulseModule::workspaceOf(const Request& request) {
    const QByteArray header = request.header("X-Pemmo-Workspace");
    return header.isEmpty() ? defaultWorkspace : QString::fromUtf8(header);
}

QJsonObject PulseModule::feed(const QString& workspace) const {
    QJsonObject feed = service_.state().object(path(workspace, QStringLiteral("feed")));
    if (feed.isEmpty()) {
        feed = {{QStringLiteral("enabled"), true}, {QStringLiteral("can_write"), true}, {QStringLiteral("topics"), QJsonArray()},
                {QStringLiteral("agent"), QJsonObject{{QStringLiteral("state"), QStringLiteral("quiet")}}}};
    }
    return feed;
}

void PulseModule::setFeed(const QJsonObject& feed, const QString& workspace) {
    service_.state().setValue(path(workspace, QStringLiteral("feed")), feed);
}

QJsonObject PulseModule::work(const QString& workspace) const {
    QJsonObject work = service_.state().object(path(workspace, QStringLiteral("work")));
    if (work.isEmpty()) work = {{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("can_write"), true}};
    return work;
}

void PulseModule::setWork(const QJsonObject& work, const QString& workspace) {
    service_.state().setValue(path(workspace, QStringLiteral("work")), work);
}

PulseModule::PulseModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("PulseModule"));
    if (!service.state().root().contains(QStringLiteral("pulse")))
        service.state().setValue({QStringLiteral("pulse"), defaultWorkspace}, sampleWorkspace(QDateTime::currentDateTimeUtc()));

    service.route(QStringLiteral("GET"), QStringLiteral("/oru-pulse"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        return Reply::json(feed(workspaceOf(request)));
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/oru-pulse/refresh"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QString workspace = workspaceOf(request);
        QJsonObject rebuilt = feed(workspace);
        QJsonObject agent = rebuilt.value(QStringLiteral("agent")).toObject();
        agent.insert(QStringLiteral("last_refresh_at"), pulseDevStamp(QDateTime::currentDateTimeUtc()));
        rebuilt.insert(QStringLiteral("agent"), agent);
        rebuilt.insert(QStringLiteral("stale"), false);
        setFeed(rebuilt, workspace);
        return Reply::json(rebuilt);
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/oru-pulse/topics/{id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QString workspace = workspaceOf(request);
        const QJsonObject body = request.jsonObject();
        const QString id = request.param(QStringLiteral("id"));
        QJsonObject current = feed(workspace);
        QJsonArray topics = current.value(QStringLiteral("topics")).toArray();
        for (qsizetype i = 0; i < topics.size(); ++i) {
            QJsonObject topic = topics[i].toObject();
            if (topic.value(QStringLiteral("topic_id")).toString() != id) continue;
            if (body.value(QStringLiteral("version")).toInteger(-1) != topic.value(QStringLiteral("version")).toInteger(1))
                return Reply::error(409, QStringLiteral("This topic changed since you saw it."));
            static const QHash<QString, QString> statuses{
                {QStringLiteral("done"), QStringLiteral("done")},       {QStringLiteral("dismiss"), QStringLiteral("dismissed")},
                {QStringLiteral("snooze"), QStringLiteral("snoozed")},  {QStringLiteral("undo"), QStringLiteral("seen")},
                {QStringLiteral("seen"), QStringLiteral("seen")}};
            const QString action = body.value(QStringLiteral("action")).toString();
            if (!statuses.contains(action)) return Reply::error(422, QStringLiteral("Unknown action."));
            topic.insert(QStringLiteral("status"), statuses.value(action));
            if (action == u"snooze") topic.insert(QStringLiteral("snoozed_until"), body.value(QStringLiteral("until")));
            if (action == u"dismiss") topic.insert(QStringLiteral("dismiss_reason"), body.value(QStringLiteral("reason")));
            topic.insert(QStringLiteral("version"), topic.value(QStringLiteral("version")).toInteger(1) + 1);
            topics[i] = topic;
            current.insert(QStringLiteral("topics"), topics);
            setFeed(current, workspace);
            return Reply::json(QJsonObject{{QStringLiteral("topic"), topic}});
        }
        return Reply::error(404, QStringLiteral("No such topic."));
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/oru-pulse/work"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        return Reply::json(work(workspaceOf(request)));
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/oru-pulse/work/{id}"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QString id = request.param(QStringLiteral("id"));
        for (const QJsonValue& item : work(workspaceOf(request)).value(QStringLiteral("items")).toArray())
            if (item.toObject().value(QStringLiteral("work_id")).toString() == id) return Reply::json(item);
        return Reply::error(404, QStringLiteral("No such work item."));
    });

    // One decision on one item: the reply and the changed queue, or an error reply.
    auto decide = [this](const QString& workspace, const QString& id, const QString& revision, const QString& action,
                         const QJsonObject& params, const QString& instruction) -> Reply {
        QJsonObject queue = work(workspace);
        QJsonArray items = queue.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items[i].toObject();
            if (item.value(QStringLiteral("work_id")).toString() != id) continue;
            if (item.value(QStringLiteral("revision")).toString() != revision)
                return Reply::error(409, QStringLiteral("This item changed since you saw it."));
            if (!item.value(QStringLiteral("actions")).toArray().contains(action))
                return Reply::error(422, QStringLiteral("That action is not available for this item."));
            if (action == u"revise") {
                QJsonObject preview = item.value(QStringLiteral("preview")).toObject();
                preview.insert(QStringLiteral("instruction"), instruction);
                const QString revised = preview.value(QStringLiteral("body")).toString() + QStringLiteral("\n\n(Revised: ") +
                                        instruction + u')';
                preview.insert(QStringLiteral("body"), revised);
                return Reply::json(QJsonObject{{QStringLiteral("preview"), preview}});
            }
            QJsonObject reply{{QStringLiteral("result"), QStringLiteral("ok")}};
            auto settle = [&item](const QString& status) {
                item.insert(QStringLiteral("state"), QStringLiteral("handled"));
                item.insert(QStringLiteral("status"), status);
                item.insert(QStringLiteral("actions"), QJsonArray());
            };
            if (action == u"approve") settle(item.value(QStringLiteral("kind")).toString() == u"promise" ? QStringLiteral("done") : QStringLiteral("executed"));
            else if (action == u"reject") settle(QStringLiteral("rejected"));
            else if (action == u"dismiss") settle(QStringLiteral("dismissed"));
            else if (action == u"cancel") settle(QStringLiteral("cancelled"));
            else if (action == u"complete") settle(QStringLiteral("completed"));
            else if (action == u"pause") {
                item.insert(QStringLiteral("state"), QStringLiteral("waiting"));
                item.insert(QStringLiteral("status"), QStringLiteral("paused"));
                item.insert(QStringLiteral("actions"), QJsonArray{QStringLiteral("resume"), QStringLiteral("cancel")});
            } else if (action == u"resume") {
                item.insert(QStringLiteral("state"), QStringLiteral("working"));
                item.insert(QStringLiteral("status"), QStringLiteral("running"));
                item.insert(QStringLiteral("actions"), QJsonArray{QStringLiteral("pause"), QStringLiteral("cancel"), QStringLiteral("guide")});
            } else if (action == u"guide") {
                QJsonArray guidance = item.value(QStringLiteral("guidance")).toArray();
                guidance.append(QJsonObject{{QStringLiteral("text"), instruction},
                                            {QStringLiteral("at"), pulseDevStamp(QDateTime::currentDateTimeUtc())}});
                item.insert(QStringLiteral("guidance"), guidance);
            } else if (action == u"reschedule") {
                item.insert(QStringLiteral("due_at"), params.value(QStringLiteral("due_at")));
            } else if (action == u"retry") {
                settle(QStringLiteral("archived"));
                const QString next = service_.state().nextId(QStringLiteral("work-run"));
                QJsonObject run = pulseDevItem(next, item.value(QStringLiteral("kind")).toString(), QStringLiteral("working"),
                                               QStringLiteral("running"), item.value(QStringLiteral("title")).toString(),
                                               {QStringLiteral("pause"), QStringLiteral("cancel"), QStringLiteral("guide")});
                run.insert(QStringLiteral("started_at"), pulseDevStamp(QDateTime::currentDateTimeUtc()));
                items.append(run);
                reply.insert(QStringLiteral("next_work_id"), next);
            }
            item.insert(QStringLiteral("revision"), pulseDevNextRevision(revision));
            item.insert(QStringLiteral("updated_at"), pulseDevStamp(QDateTime::currentDateTimeUtc()));
            items[i] = item;
            queue.insert(QStringLiteral("items"), items);
            setWork(queue, workspace);
            reply.insert(QStringLiteral("item"), item);
            return Reply::json(reply);
        }
        return Reply::error(404, QStringLiteral("No such work item."));
    };

    service.route(QStringLiteral("POST"), QStringLiteral("/oru-pulse/work/{id}/actions"), [this, decide](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QJsonObject body = request.jsonObject();
        return decide(workspaceOf(request), request.param(QStringLiteral("id")), body.value(QStringLiteral("revision")).toString(),
                      body.value(QStringLiteral("action")).toString(), body.value(QStringLiteral("params")).toObject(),
                      body.value(QStringLiteral("instruction")).toString());
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/oru-pulse/work/bulk"), [this, decide](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QJsonObject body = request.jsonObject();
        const QString action = body.value(QStringLiteral("action")).toString();
        QJsonArray results;
        int completed = 0;
        for (const QJsonValue& entry : body.value(QStringLiteral("items")).toArray()) {
            const QString id = entry.toObject().value(QStringLiteral("work_id")).toString();
            const Reply outcome = decide(workspaceOf(request), id, entry.toObject().value(QStringLiteral("revision")).toString(),
                                         action, {}, QString());
            QJsonObject result{{QStringLiteral("work_id"), id}, {QStringLiteral("ok"), outcome.status == 200}};
            if (outcome.status != 200)
                result.insert(QStringLiteral("detail"), QJsonDocument::fromJson(outcome.body).object().value(QStringLiteral("detail")));
            else ++completed;
            results.append(result);
        }
        return Reply::json(QJsonObject{{QStringLiteral("results"), results}, {QStringLiteral("completed"), completed}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/oru-pulse/work/{id}/memory"), [this](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
        const QString workspace = workspaceOf(request);
        const QJsonObject body = request.jsonObject();
        const QString title = body.value(QStringLiteral("title")).toString();
        if (title.trimmed().isEmpty()) return Reply::error(422, QStringLiteral("A memory needs a title."));
        QJsonObject queue = work(workspace);
        QJsonArray items = queue.value(QStringLiteral("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items[i].toObject();
            if (item.value(QStringLiteral("work_id")).toString() != request.param(QStringLiteral("id"))) continue;
            const QJsonObject memory{{QStringLiteral("memory_id"), service_.state().nextId(QStringLiteral("memory"))},
                                     {QStringLiteral("title"), title},
                                     {QStringLiteral("content"), body.value(QStringLiteral("content")).toString()}};
            QJsonArray memories = item.value(QStringLiteral("memories")).toArray();
            memories.append(memory);
            item.insert(QStringLiteral("memories"), memories);
            items[i] = item;
            queue.insert(QStringLiteral("items"), items);
            setWork(queue, workspace);
            return Reply::json(QJsonObject{{QStringLiteral("memory"), memory}});
        }
        return Reply::error(404, QStringLiteral("No such work item."));
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/oru-memory/commitments/{id}/followup"),
                  [this](const Request& request) { return followupReply(request); });
    service.route(QStringLiteral("POST"), QStringLiteral("/oru-memory/commitments/{id}/followup/draft"),
                  [this](const Request& request) { return followupDraftReply(request); });
}

Reply PulseModule::followupReply(const Request& request) {
    if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
    const QJsonValue draft = service_.state().value({QStringLiteral("pulse"), workspaceOf(request), QStringLiteral("followups"),
                                                     request.param(QStringLiteral("id"))});
    if (!draft.isObject()) return Reply::error(404, QStringLiteral("No such commitment."));
    // The state names the draft and the promise it follows up with their revisions (the draft's own
    // members stay at the top as well).
    QJsonObject state = draft.toObject();
    state.insert(QStringLiteral("draft"), draft);
    for (const QJsonValue& entry : work(workspaceOf(request)).value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = entry.toObject();
        if (item.value(QStringLiteral("source_id")).toString() == request.param(QStringLiteral("id")))
            state.insert(QStringLiteral("promise"), QJsonObject{{QStringLiteral("revision"), item.value(QStringLiteral("revision"))}});
    }
    return Reply::json(state);
}

Reply PulseModule::followupDraftReply(const Request& request) {
    if (!AuthModule::authorizes(service_, request)) return pulseDevUnauthorized();
    const QStringList at{QStringLiteral("pulse"), workspaceOf(request), QStringLiteral("followups"), request.param(QStringLiteral("id"))};
    QJsonObject draft = service_.state().object(at);
    const QString seen = request.jsonObject().value(QStringLiteral("revision")).toString();
    const QString current = draft.value(QStringLiteral("revision")).toString(QStringLiteral("0"));
    if (seen != current) return Reply::error(409, QStringLiteral("The draft changed since you saw it."));
    draft.insert(QStringLiteral("revision"), pulseDevNextRevision(current));
    draft.insert(QStringLiteral("status"), QStringLiteral("ready"));
    if (!draft.contains(QStringLiteral("body")))
        draft.insert(QStringLiteral("body"), QStringLiteral("Hi, following up on what we agreed."));
    service_.state().setValue(at, draft);
    return Reply::json(draft);
}

PulseModule* PulseModule::of(DevService& service) {
    return service.findChild<PulseModule*>(QStringLiteral("PulseModule"), Qt::FindDirectChildrenOnly);
}

void registerPulse(DevService& service) {
    if (!PulseModule::of(service)) new PulseModule(service);
}

} // namespace pemmo::dev
