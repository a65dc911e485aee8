#include "DayGlance.h"

#include <QDateTime>
#include <QTimeZone>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QString dayGlanceIso(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString dayGlanceDay(int daysFromToday) {
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

QJsonArray seededActions() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto item = [](const QString& id, const QString& kind, const QString& title, const QString& state) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind},
                           {QStringLiteral("title"), title}, {QStringLiteral("state"), state}};
    };
    QJsonObject reply = item(QStringLiteral("act-reply"), QStringLiteral("reply"), QStringLiteral("Answer Dana about the pilot scope"), QStringLiteral("review"));
    reply.insert(QStringLiteral("reason"), QStringLiteral("Dana asked two questions yesterday"));
    reply.insert(QStringLiteral("can_complete"), true);
    QJsonObject follow = item(QStringLiteral("act-follow"), QStringLiteral("follow_up"), QStringLiteral("Follow up with Northwind after the demo"), QStringLiteral("ready"));
    follow.insert(QStringLiteral("due_date"), dayGlanceIso(now.addSecs(2 * 3600)));
    follow.insert(QStringLiteral("context"), QStringLiteral("Demo went well; send the summary"));
    QJsonObject task = item(QStringLiteral("act-task"), QStringLiteral("task"), QStringLiteral("Update the Q3 forecast notes"), QStringLiteral("ready"));
    task.insert(QStringLiteral("due_date"), dayGlanceDay(1));
    task.insert(QStringLiteral("source_id"), QStringLiteral("task-17"));
    QJsonObject promise = item(QStringLiteral("act-promise"), QStringLiteral("promise"), QStringLiteral("Send the security questionnaire"), QStringLiteral("waiting"));
    QJsonObject proposal = item(QStringLiteral("act-proposal"), QStringLiteral("proposal"), QStringLiteral("Review the drafted proposal for Contoso"), QStringLiteral("review"));
    proposal.insert(QStringLiteral("url"), QStringLiteral("/proposals/p-4"));
    QJsonObject signal = item(QStringLiteral("act-signal"), QStringLiteral("signal"), QStringLiteral("Fabrikam raised a Series B"), QStringLiteral("ready"));
    QJsonObject lead = item(QStringLiteral("act-lead"), QStringLiteral("lead"), QStringLiteral("New inbound lead from Globex"), QStringLiteral("ready"));
    QJsonObject deal = item(QStringLiteral("act-deal"), QStringLiteral("deal"), QStringLiteral("Northwind deal has gone quiet"), QStringLiteral("snoozed"));
    QJsonObject call = item(QStringLiteral("act-call"), QStringLiteral("call"), QStringLiteral("Call back Priya"), QStringLiteral("ready"));
    call.insert(QStringLiteral("due_date"), dayGlanceIso(now.addSecs(-3600)));
    QJsonObject outreach = item(QStringLiteral("act-outreach"), QStringLiteral("outreach"), QStringLiteral("Three outreach steps are due"), QStringLiteral("ready"));
    QJsonObject done = item(QStringLiteral("act-done"), QStringLiteral("task"), QStringLiteral("Book the QBR room"), QStringLiteral("done"));
    return {reply, follow, task, promise, proposal, signal, lead, deal, call, outreach, done};
}

QJsonArray seededFeed() {
    auto contact = [](const QString& name, const QString& company, const QString& account) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("company"), company}, {QStringLiteral("account_id"), account}};
    };
    return {
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-reply")}, {QStringLiteral("kind"), QStringLiteral("reply")},
                    {QStringLiteral("message_id"), QStringLiteral("msg-1")}, {QStringLiteral("channel"), QStringLiteral("email")},
                    {QStringLiteral("contact"), contact(QStringLiteral("Dana Whitfield"), QStringLiteral("Northwind"), QStringLiteral("acc-1"))},
                    {QStringLiteral("intent"), QJsonObject{{QStringLiteral("suggested_action"), QStringLiteral("Send the pilot plan")}}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-sms")}, {QStringLiteral("kind"), QStringLiteral("reply")},
                    {QStringLiteral("message_id"), QStringLiteral("msg-2")}, {QStringLiteral("channel"), QStringLiteral("sms")},
                    {QStringLiteral("contact"), contact(QStringLiteral("Priya Raman"), QStringLiteral("Contoso"), QStringLiteral("acc-2"))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-open")}, {QStringLiteral("kind"), QStringLiteral("engagement")},
                    {QStringLiteral("message_id"), QStringLiteral("msg-3")},
                    {QStringLiteral("contact"), contact(QStringLiteral("Leo Park"), QStringLiteral("Globex"), QStringLiteral("acc-3"))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-missed")}, {QStringLiteral("kind"), QStringLiteral("call")},
                    {QStringLiteral("call_id"), QStringLiteral("call-1")}, {QStringLiteral("call_status"), QStringLiteral("missed")},
                    {QStringLiteral("contact"), contact(QStringLiteral("Sam Ortiz"), QStringLiteral("Initech"), QStringLiteral("acc-4"))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-voicemail")}, {QStringLiteral("kind"), QStringLiteral("call")},
                    {QStringLiteral("call_id"), QStringLiteral("call-2")}, {QStringLiteral("call_status"), QStringLiteral("voicemail")},
                    {QStringLiteral("contact"), contact(QStringLiteral("Mia Chen"), QStringLiteral("Umbrella"), QStringLiteral("acc-5"))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-funding")}, {QStringLiteral("kind"), QStringLiteral("signal")},
                    {QStringLiteral("signal_id"), QStringLiteral("as-1")}, {QStringLiteral("category"), QStringLiteral("funding")},
                    {QStringLiteral("severity"), QStringLiteral("hot")}, {QStringLiteral("title"), QStringLiteral("Fabrikam raised a $40M Series B")},
                    {QStringLiteral("account"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Fabrikam")}, {QStringLiteral("account_id"), QStringLiteral("acc-6")}}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("sig-exec")}, {QStringLiteral("kind"), QStringLiteral("signal")},
                    {QStringLiteral("signal_id"), QStringLiteral("as-2")}, {QStringLiteral("category"), QStringLiteral("exec_change")},
                    {QStringLiteral("title"), QStringLiteral("New VP of Sales at Globex")},
                    {QStringLiteral("account"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Globex")}, {QStringLiteral("account_id"), QStringLiteral("acc-3")}}}},
    };
}

QJsonArray seededQueue() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto step = [&](const QString& id, const QString& channel, const QString& name, const QString& subject, bool due, int hours, int number) {
        return QJsonObject{{QStringLiteral("enrollment_id"), id}, {QStringLiteral("status"), QStringLiteral("active")},
                           {QStringLiteral("channel"), channel}, {QStringLiteral("is_due"), due},
                           {QStringLiteral("due_at"), dayGlanceIso(now.addSecs(hours * 3600))},
                           {QStringLiteral("step_number"), number}, {QStringLiteral("task_id"), QString(QStringLiteral("task-") + id)},
                           {QStringLiteral("contact"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("company"), QStringLiteral("Northwind")},
                                                                   {QStringLiteral("phone"), QStringLiteral("+1 415 555 0134")}}},
                           {QStringLiteral("step"), QJsonObject{{QStringLiteral("subject"), subject}}}};
    };
    QJsonObject scheduled = step(QStringLiteral("enr-scheduled"), QStringLiteral("email"), QStringLiteral("Ana Lopez"), QStringLiteral("Checking in"), true, -1, 2);
    scheduled.insert(QStringLiteral("scheduled_email_id"), QStringLiteral("mail-9"));
    QJsonObject automatic = step(QStringLiteral("enr-auto"), QStringLiteral("email"), QStringLiteral("Tom Reed"), QStringLiteral("Intro"), true, -2, 1);
    automatic.insert(QStringLiteral("auto_send"), true);
    return {
        step(QStringLiteral("enr-email"), QStringLiteral("email"), QStringLiteral("Dana Whitfield"), QStringLiteral("Pilot plan for Northwind"), true, -3, 2),
        step(QStringLiteral("enr-call"), QStringLiteral("call"), QStringLiteral("Sam Ortiz"), QStringLiteral("Discovery call"), true, -1, 3),
        step(QStringLiteral("enr-sms"), QStringLiteral("sms"), QStringLiteral("Priya Raman"), QStringLiteral("Quick reminder"), true, 0, 1),
        step(QStringLiteral("enr-linkedin"), QStringLiteral("linkedin"), QStringLiteral("Leo Park"), QStringLiteral("Connect on LinkedIn"), false, 20, 1),
        step(QStringLiteral("enr-task"), QStringLiteral("task"), QStringLiteral("Mia Chen"), QStringLiteral("Research the account"), false, 30, 4),
        scheduled,
        automatic,
    };
}

QJsonArray seededOpportunities() {
    auto deal = [](const QString& id, const QString& title, const QString& company, double value, int closeIn, const QString& stage) {
        return QJsonObject{{QStringLiteral("opportunity_id"), id}, {QStringLiteral("title"), title},
                           {QStringLiteral("company_name"), company}, {QStringLiteral("value"), value},
                           {QStringLiteral("expected_close_date"), dayGlanceDay(closeIn)}, {QStringLiteral("stage"), stage}};
    };
    return {
        deal(QStringLiteral("opp-1"), QStringLiteral("Northwind platform rollout"), QStringLiteral("Northwind"), 84000, 12, QStringLiteral("negotiation_review")),
        deal(QStringLiteral("opp-2"), QStringLiteral("Contoso pilot"), QStringLiteral("Contoso"), 26000, -3, QStringLiteral("poc")),
        deal(QStringLiteral("opp-3"), QStringLiteral("Globex expansion"), QStringLiteral("Globex"), 140000, 34, QStringLiteral("discovery")),
        deal(QStringLiteral("opp-4"), QStringLiteral("Initech renewal"), QStringLiteral("Initech"), 52000, -20, QStringLiteral("closed-won")),
    };
}

int dueSteps(const QJsonArray& queue) {
    int due = 0;
    for (const QJsonValue& value : queue) {
        const QJsonObject step = value.toObject();
        if (step.value(QStringLiteral("status")).toString() != u"active" || step.value(QStringLiteral("auto_send")).toBool()) continue;
        if (step.value(QStringLiteral("is_due")).toBool() && step.value(QStringLiteral("scheduled_email_id")).toString().isEmpty()) ++due;
    }
    return due;
}

// Removes the element whose `key` is `id`; false when there is none.
bool dayGlanceRemove(QJsonArray& array, const QString& key, const QString& id) {
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(key).toString() == id) {
            array.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

DayGlanceModule::DayGlanceModule(DevService& service)
    : QObject(&service), actions(seededActions()), feed(seededFeed()), queue(seededQueue()),
      opportunities(seededOpportunities()), service_(service) {
    setObjectName(QStringLiteral("DayGlanceModule"));
    attainment = QJsonObject{{QStringLiteral("quota_amount"), 250000}, {QStringLiteral("closed_amount"), 162500},
                             {QStringLiteral("attainment_pct"), 65}, {QStringLiteral("gap_amount"), 87500},
                             {QStringLiteral("pacing_status"), QStringLiteral("on_track")}};
    forecast = QJsonObject{{QStringLiteral("forecast_id"), QStringLiteral("fc-1")}, {QStringLiteral("commit_amount"), 210000},
                           {QStringLiteral("best_case_amount"), 265000}, {QStringLiteral("system_weighted_amount"), 198000}};

    // The development workspace's currency, unless the seed names one.
    StateStore& state = service.state();
    const QStringList settings{QStringLiteral("workspaces"), QStringLiteral("dev-workspace-1"), QStringLiteral("settings")};
    QJsonObject workspace = state.object(settings);
    if (!workspace.contains(QStringLiteral("default_currency"))) {
        workspace.insert(QStringLiteral("default_currency"), QStringLiteral("usd"));
        state.setValue(settings, workspace);
    }

    auto authorized = [this](const Request& request) { return AuthModule::authorizes(service_, request); };
    auto refused = [] { return Reply::error(401, QStringLiteral("Not authenticated.")); };
    auto keep = [this](const Request& request) {
        writes_.append({request.method, request.path, request.jsonObject()});
    };

    service.route(QStringLiteral("GET"), QStringLiteral("/dashboard/actions"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray open;
        for (const QJsonValue& value : actions) {
            const auto until = snoozedUntil_.constFind(value.toObject().value(QStringLiteral("id")).toString());
            if (until != snoozedUntil_.constEnd() && *until > now) continue;
            open.append(value);
        }
        return Reply::json(QJsonObject{{QStringLiteral("actions"), open}});
    });
    service.route(QStringLiteral("PUT"), QStringLiteral("/dashboard/actions/snooze"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        keep(request);
        const QJsonObject body = request.jsonObject();
        const QString id = body.value(QStringLiteral("item_id")).toString();
        const QDateTime until = QDateTime::fromString(body.value(QStringLiteral("until")).toString(), Qt::ISODateWithMs);
        if (id.isEmpty() || !until.isValid()) return Reply::error(422, QStringLiteral("item_id and until are required."));
        const bool known = std::any_of(actions.begin(), actions.end(), [&id](const QJsonValue& v) {
            return v.toObject().value(QStringLiteral("id")).toString() == id;
        });
        if (!known) return Reply::error(404, QStringLiteral("No such item."));
        snoozedUntil_.insert(id, until.toUTC());
        return Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/cadences/queue/count"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        return Reply::json(QJsonObject{{QStringLiteral("due_count"), dueSteps(queue)}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/dashboard/day-recap"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        const QByteArray zoneId = request.queryItem(QStringLiteral("timezone")).toUtf8();
        const QTimeZone zone = zoneId.isEmpty() ? QTimeZone::utc() : QTimeZone(zoneId);
        if (!zone.isValid()) return Reply::error(422, QStringLiteral("Unknown time zone."));
        const QString date = QDateTime::currentDateTimeUtc().toTimeZone(zone).date().toString(Qt::ISODate);
        return Reply::json(QJsonObject{{QStringLiteral("available"), recapAvailable}, {QStringLiteral("date"), date}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/quotas/attainment"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        QJsonObject reply = attainment;
        reply.insert(QStringLiteral("period"), request.queryItem(QStringLiteral("period")));
        return Reply::json(reply);
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/forecasts/my"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        QJsonObject reply = forecast;
        reply.insert(QStringLiteral("period"), request.queryItem(QStringLiteral("period")));
        return Reply::json(reply);
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/opportunities"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        return Reply::json(QJsonObject{{QStringLiteral("items"), opportunities}, {QStringLiteral("total"), opportunities.size()}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/replies/feed"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        return Reply::json(QJsonObject{{QStringLiteral("items"), feed},
                                       {QStringLiteral("counts"), QJsonObject{{QStringLiteral("open_total"), feed.size()}}}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/cadences/queue"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        return Reply::json(QJsonObject{{QStringLiteral("items"), queue},
                                       {QStringLiteral("summary"), QJsonObject{{QStringLiteral("due_now"), dueSteps(queue)}}}});
    });

    // Marks every feed row whose `member` is `id` as handled.
    auto resolve = [this](const QString& member, const QString& id) {
        bool found = false;
        while (dayGlanceRemove(feed, member, id)) found = true;
        return found;
    };
    service.route(QStringLiteral("POST"), QStringLiteral("/replies/messages/{id}/state"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        keep(request);
        const QString state = request.jsonObject().value(QStringLiteral("state")).toString();
        if (state != u"done" && state != u"snoozed") return Reply::error(422, QStringLiteral("state must be done or snoozed."));
        if (!resolve(QStringLiteral("message_id"), request.param(QStringLiteral("id")))) return Reply::error(404, QStringLiteral("No such message."));
        return Reply::json(QJsonObject{{QStringLiteral("state"), state}});
    });
    service.route(QStringLiteral("PATCH"), QStringLiteral("/telephony/calls/{id}/voicemail"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        keep(request);
        if (!resolve(QStringLiteral("call_id"), request.param(QStringLiteral("id")))) return Reply::error(404, QStringLiteral("No such call."));
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/account-signals/{id}/dismiss"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        keep(request);
        if (!resolve(QStringLiteral("signal_id"), request.param(QStringLiteral("id")))) return Reply::error(404, QStringLiteral("No such signal."));
        return Reply::json(QJsonObject{{QStringLiteral("dismissed"), true}});
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/cadences/enrollments/{id}/complete"), [=, this](const Request& request) {
        if (!authorized(request)) return refused();
        keep(request);
        const QString id = request.param(QStringLiteral("id"));
        const QJsonObject body = request.jsonObject();
        for (qsizetype i = 0; i < queue.size(); ++i) {
            const QJsonObject step = queue.at(i).toObject();
            if (step.value(QStringLiteral("enrollment_id")).toString() != id) continue;
            const QJsonValue expected = body.value(QStringLiteral("expected_step_number"));
            // The row's own number may be written as text.
            if (!expected.isDouble() || expected.toInteger() != step.value(QStringLiteral("step_number")).toVariant().toLongLong())
                return Reply::error(409, QStringLiteral("This step has moved on. Refresh and try again."));
            queue.removeAt(i);
            return Reply::json(QJsonObject{{QStringLiteral("enrollment_id"), id}, {QStringLiteral("completed"), true}});
        }
        return Reply::error(404, QStringLiteral("No such enrollment."));
    });
}

DayGlanceModule* DayGlanceModule::of(DevService& service) {
    return service.findChild<DayGlanceModule*>(QStringLiteral("DayGlanceModule"), Qt::FindDirectChildrenOnly);
}

void registerDayGlance(DevService& service) {
    if (!DayGlanceModule::of(service)) new DayGlanceModule(service);
}

} // namespace pemmo::dev
