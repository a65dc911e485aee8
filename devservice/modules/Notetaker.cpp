#include "Notetaker.h"

#include <QDateTime>
#include <QSet>

#include "Auth.h"
#include "Calendar.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

const QString kNotetakerBotId = QStringLiteral("recall_bot_id");
const QString kNotetakerStatus = QStringLiteral("status");

// The statuses of a notetaker still on its way or in the call.
const QSet<QString>& notetakerActiveStatuses() {
    static const QSet<QString> statuses{
        QStringLiteral("created"), QStringLiteral("ready"), QStringLiteral("joining_call"),
        QStringLiteral("in_waiting_room"), QStringLiteral("in_call_not_recording"),
        QStringLiteral("in_call_recording"), QStringLiteral("recording_permission_allowed"),
        QStringLiteral("recording_permission_denied"), QStringLiteral("leaving_call"),
    };
    return statuses;
}

QString notetakerNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The caller's user identifier; empty when the sign-in module is absent. Absent when the request
// is not authorised.
std::optional<QString> notetakerCaller(DevService& service, const Request& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ") || header.size() <= 7) return std::nullopt;
    const AuthModule* auth = AuthModule::of(service);
    if (!auth) return QString();
    const std::optional<QJsonObject> user = auth->userForToken(QString::fromUtf8(header));
    if (!user) return std::nullopt;
    return user->value(QStringLiteral("user_id")).toString(user->value(QStringLiteral("id")).toString());
}

bool notetakerVisibleTo(const QJsonObject& bot, const QString& caller) {
    const QString owner = bot.value(QStringLiteral("user_id")).toString();
    return caller.isEmpty() || owner.isEmpty() || owner == caller || bot.value(QStringLiteral("shared")).toBool();
}

void notetakerMerge(QJsonObject& bot, const QJsonObject& step) {
    for (auto it = step.begin(); it != step.end(); ++it) bot.insert(it.key(), it.value());
}

QString notetakerEventLink(const QJsonObject& event) {
    for (const char* key : {"meeting_url", "location", "description"}) {
        const QString text = event.value(QString::fromLatin1(key)).toString();
        const qsizetype at = text.indexOf(QStringLiteral("https://"));
        if (at < 0) continue;
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'>' && text.at(end) != u'"') ++end;
        QString link = text.mid(at, end - at);
        while (link.endsWith(u'.') || link.endsWith(u',')) link.chop(1);
        return link;
    }
    return {};
}

} // namespace

QStringList NotetakerModule::defaultJourney() {
    return {QStringLiteral("created"),           QStringLiteral("joining_call"), QStringLiteral("in_waiting_room"),
            QStringLiteral("in_call_recording"), QStringLiteral("call_ended"),   QStringLiteral("done")};
}

QStringList NotetakerModule::fatalJourney() {
    return {QStringLiteral("created"), QStringLiteral("joining_call"), QStringLiteral("in_waiting_room"),
            QStringLiteral("fatal")};
}

QJsonArray NotetakerModule::sampleCaptions() {
    const auto line = [](int ts, const char* speaker, const char* text) {
        return QJsonObject{{QStringLiteral("ts"), ts},
                           {QStringLiteral("speaker"), QString::fromUtf8(speaker)},
                           {QStringLiteral("text"), QString::fromUtf8(text)}};
    };
    return QJsonArray{
        line(1000, "Dev User", "Thanks for making the time today."),
        line(4200, "Hank Buyer", "Happy to. We want to see the rollout plan."),
        line(9100, "Dev User", "Let's start with the pilot team."),
        line(15000, "Hank Buyer", "Pricing for fifty seats would help too."),
    };
}

NotetakerModule::NotetakerModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("NotetakerModule"));
    const QJsonObject seed = service.state().object({QStringLiteral("notetaker")});
    available = seed.value(QStringLiteral("available")).toBool(true);
    if (seed.value(QStringLiteral("journey")).isArray()) {
        journey.clear();
        for (const QJsonValue& status : seed.value(QStringLiteral("journey")).toArray()) journey.append(status.toString());
    }
    for (const QJsonValue& step : seed.value(QStringLiteral("script")).toArray())
        sendScript.append(step.isObject() ? step.toObject() : QJsonObject{{kNotetakerStatus, step.toString()}});
    for (const QJsonValue& bot : seed.value(QStringLiteral("bots")).toArray()) addBot(bot.toObject());

    service.route(QStringLiteral("POST"), QStringLiteral("/recall/bot/event/{event_id}"), [this](const Request& request) {
        const auto caller = notetakerCaller(service_, request);
        if (!caller) return Reply::error(401, QStringLiteral("Not authenticated."));
        if (!available) return Reply::error(503, QStringLiteral("Notetaker is not configured for this workspace."));
        const QString eventId = request.param(QStringLiteral("event_id"));
        for (const Entry& entry : std::as_const(entries_)) {
            if (entry.bot.value(QStringLiteral("event_id")).toString() == eventId
                && notetakerActiveStatuses().contains(entry.bot.value(kNotetakerStatus).toString())
                && notetakerVisibleTo(entry.bot, *caller)) {
                const QJsonObject detail{{QStringLiteral("code"), QStringLiteral("bot_already_active")},
                                         {QStringLiteral("message"), QStringLiteral("A notetaker is already in this meeting.")}};
                return Reply::json(QJsonObject{{QStringLiteral("detail"), detail}}, 409);
            }
        }
        const QJsonObject body = request.jsonObject();
        std::optional<QJsonObject> event;
        if (CalendarModule* calendar = CalendarModule::of(service_)) event = calendar->event(eventId);
        QString link = body.value(QStringLiteral("meeting_url")).toString();
        if (link.isEmpty() && event) link = notetakerEventLink(*event);
        if (link.isEmpty()) return Reply::error(400, QStringLiteral("This event has no meeting link."));

        QJsonObject bot{{QStringLiteral("event_id"), eventId},
                        {QStringLiteral("meeting_url"), link},
                        {QStringLiteral("bot_name"), QStringLiteral("Pemmo Notetaker")},
                        {kNotetakerStatus, journey.value(0, QStringLiteral("created"))},
                        {QStringLiteral("paused"), false},
                        {QStringLiteral("created_at"), notetakerNow()},
                        {QStringLiteral("user_id"), *caller},
                        {QStringLiteral("dispatched_by"), *caller},
                        {QStringLiteral("shared"), false},
                        {QStringLiteral("participants"), QJsonArray()}};
        if (body.contains(QStringLiteral("screen_context"))) bot.insert(QStringLiteral("screen_context"), body.value(QStringLiteral("screen_context")));
        if (event) {
            bot.insert(QStringLiteral("event_title"), event->value(QStringLiteral("title")));
            bot.insert(QStringLiteral("event_start_time"), event->value(QStringLiteral("start_time")));
            bot.insert(QStringLiteral("event_end_time"), event->value(QStringLiteral("end_time")));
        }
        const QString id = addBot(bot);
        if (!sendScript.isEmpty()) setScript(id, sendScript);
        return Reply::json(*this->bot(id), 201);
    });

    const auto listOf = [this](const QString& caller, const std::function<bool(const QJsonObject&)>& keep, int limit) {
        QJsonArray list;
        for (auto it = entries_.crbegin(); it != entries_.crend() && (limit <= 0 || list.size() < limit); ++it)
            if (notetakerVisibleTo(it->bot, caller) && keep(it->bot)) list.append(it->bot);
        return Reply::json(QJsonObject{{QStringLiteral("bots"), list}});
    };

    service.route(QStringLiteral("GET"), QStringLiteral("/recall/bots"), [this, listOf](const Request& request) {
        const auto caller = notetakerCaller(service_, request);
        if (!caller) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString eventId = request.queryItem(QStringLiteral("event_id"));
        const int limit = request.queryItem(QStringLiteral("limit")).toInt();
        return listOf(*caller, [&](const QJsonObject& bot) {
            return eventId.isEmpty() || bot.value(QStringLiteral("event_id")).toString() == eventId;
        }, limit);
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/recall/bots/active"), [this, listOf](const Request& request) {
        const auto caller = notetakerCaller(service_, request);
        if (!caller) return Reply::error(401, QStringLiteral("Not authenticated."));
        return listOf(*caller, [](const QJsonObject& bot) {
            return notetakerActiveStatuses().contains(bot.value(kNotetakerStatus).toString());
        }, 0);
    });

    // The routes of one notetaker: the caller must be allowed to see it.
    const auto withBot = [this](const Request& request, const std::function<Reply(Entry&)>& act) {
        const auto caller = notetakerCaller(service_, request);
        if (!caller) return Reply::error(401, QStringLiteral("Not authenticated."));
        Entry* entry = find(request.param(QStringLiteral("id")));
        if (!entry || !notetakerVisibleTo(entry->bot, *caller)) return Reply::error(404, QStringLiteral("Bot not found."));
        return act(*entry);
    };

    service.route(QStringLiteral("GET"), QStringLiteral("/recall/bot/{id}"), [this, withBot](const Request& request) {
        return withBot(request, [&](Entry& entry) {
            if (request.queryItem(QStringLiteral("refresh")) == u"true") step(entry);
            return Reply::json(entry.bot);
        });
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/recall/bot/{id}/captions"), [withBot](const Request& request) {
        return withBot(request, [&](Entry& entry) {
            const QString status = entry.bot.value(kNotetakerStatus).toString();
            const QJsonArray sample = sampleCaptions();
            const bool heard = status == u"in_call_recording" || status == u"leaving_call" || status == u"call_ended"
                               || status == u"done" || entry.captionsShown > 0;
            if (heard && entry.captionsShown < sample.size()) ++entry.captionsShown;
            QJsonArray lines;
            for (int i = 0; i < entry.captionsShown; ++i) lines.append(sample.at(i));
            return Reply::json(QJsonObject{{QStringLiteral("captions"), lines}});
        });
    });

    for (const QString& action : {QStringLiteral("pause"), QStringLiteral("resume")}) {
        service.route(QStringLiteral("POST"), QStringLiteral("/recall/bot/{id}/") + action, [this, withBot, action](const Request& request) {
            return withBot(request, [&](Entry& entry) {
                if (refusePauseChanges) return Reply::error(409, QStringLiteral("The notetaker cannot do that now."));
                entry.bot.insert(QStringLiteral("paused"), action == u"pause");
                return Reply::json(QJsonObject{{QStringLiteral("paused"), action == u"pause"}});
            });
        });
    }

    service.route(QStringLiteral("DELETE"), QStringLiteral("/recall/bot/{id}"), [this, withBot](const Request& request) {
        return withBot(request, [&](Entry& entry) {
            if (failingCancels != 0) {
                if (failingCancels > 0) --failingCancels;
                return Reply::error(502, QStringLiteral("The meeting service did not answer."));
            }
            entry.bot.insert(kNotetakerStatus, QStringLiteral("cancel_requested"));
            return Reply::json(QJsonObject{{kNotetakerStatus, QStringLiteral("cancel_requested")}});
        });
    });
}

NotetakerModule* NotetakerModule::of(DevService& service) {
    return service.findChild<NotetakerModule*>(QStringLiteral("NotetakerModule"), Qt::FindDirectChildrenOnly);
}

QList<QJsonObject> NotetakerModule::bots() const {
    QList<QJsonObject> list;
    for (const Entry& entry : entries_) list.append(entry.bot);
    return list;
}

std::optional<QJsonObject> NotetakerModule::bot(const QString& botId) const {
    for (const Entry& entry : entries_)
        if (entry.bot.value(kNotetakerBotId).toString() == botId) return entry.bot;
    return std::nullopt;
}

NotetakerModule::Entry* NotetakerModule::find(const QString& botId) {
    for (Entry& entry : entries_)
        if (entry.bot.value(kNotetakerBotId).toString() == botId) return &entry;
    return nullptr;
}

QString NotetakerModule::addBot(QJsonObject bot) {
    QString id = bot.value(kNotetakerBotId).toString();
    if (id.isEmpty()) {
        id = service_.state().nextId(QStringLiteral("bot"));
        bot.insert(kNotetakerBotId, id);
    }
    Entry entry;
    entry.bot = bot;
    entry.step = int(std::max<qsizetype>(0, journey.indexOf(bot.value(kNotetakerStatus).toString())));
    entries_.append(entry);
    return id;
}

bool NotetakerModule::setStatus(const QString& botId, const QString& status) {
    Entry* entry = find(botId);
    if (!entry) return false;
    entry->bot.insert(kNotetakerStatus, status);
    if (const qsizetype at = journey.indexOf(status); at >= 0) entry->step = int(at);
    return true;
}

QList<QJsonObject> NotetakerModule::statusScript(const QStringList& statuses) {
    QList<QJsonObject> steps;
    for (const QString& status : statuses) steps.append(QJsonObject{{kNotetakerStatus, status}});
    return steps;
}

bool NotetakerModule::setScript(const QString& botId, const QList<QJsonObject>& steps) {
    Entry* entry = find(botId);
    if (!entry) return false;
    entry->script = steps;
    entry->step = 0;
    if (!steps.isEmpty()) notetakerMerge(entry->bot, steps.first());
    completeStep(*entry);
    return true;
}

void NotetakerModule::step(Entry& entry) {
    // A recalled or finished notetaker goes nowhere.
    const QString status = entry.bot.value(kNotetakerStatus).toString();
    if (status == u"cancel_requested") return;
    if (!entry.script.isEmpty()) {
        if (entry.step + 1 >= entry.script.size()) return;
        entry.step += 1;
        notetakerMerge(entry.bot, entry.script.at(entry.step));
    } else {
        if (journey.isEmpty() || entry.step + 1 >= journey.size()) return;
        entry.step += 1;
        entry.bot.insert(kNotetakerStatus, journey.at(entry.step));
    }
    completeStep(entry);
}

void NotetakerModule::completeStep(Entry& entry) {
    const QString next = entry.bot.value(kNotetakerStatus).toString();
    if (next == u"in_call_recording" && !entry.bot.contains(QStringLiteral("recording_started_at")))
        entry.bot.insert(QStringLiteral("recording_started_at"), notetakerNow());
    // A script says who is there itself.
    if (next == u"in_call_recording" && entry.script.isEmpty()
        && entry.bot.value(QStringLiteral("participants")).toArray().isEmpty()) {
        entry.bot.insert(QStringLiteral("participants"),
                         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Dev User")},
                                                {QStringLiteral("email"), QStringLiteral("dev@pemmo.test")}},
                                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Hank Buyer")}}});
    }
}

void registerNotetaker(DevService& service) {
    if (!NotetakerModule::of(service)) new NotetakerModule(service);
}

} // namespace pemmo::dev
