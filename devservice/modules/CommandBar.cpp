#include "CommandBar.h"

#include <QUrl>

#include "Auth.h"
#include "devservice/DevService.h"
#include "devservice/HttpExchange.h"

namespace pemmo::dev {

namespace {

QJsonObject channel(const char* id, const char* name) {
    return {{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("name"), QString::fromLatin1(name)}};
}

QJsonObject record(const char* id, const char* type, const char* title, const char* subtitle) {
    return {{QStringLiteral("id"), QString::fromUtf8(id)},
            {QStringLiteral("type"), QString::fromUtf8(type)},
            {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("subtitle"), QString::fromUtf8(subtitle)}};
}

QJsonObject recent(const char* type, const char* id, const char* title, const char* subtitle) {
    return {{QStringLiteral("entity_type"), QString::fromLatin1(type)},
            {QStringLiteral("entity_id"), QString::fromLatin1(id)},
            {QStringLiteral("title"), QString::fromLatin1(title)},
            {QStringLiteral("subtitle"), QString::fromLatin1(subtitle)}};
}

// The host of a website written with or without its scheme, without a leading "www.".
QString hostOf(const QString& website) {
    QString host = QUrl(website.contains(u"://") ? website : QStringLiteral("https://") + website).host().toLower();
    if (host.startsWith(u"www.")) host = host.mid(4);
    return host;
}

} // namespace

CommandBarModule::CommandBarModule(DevService& service) : QObject(&service), service_(service) {
    setObjectName(QStringLiteral("CommandBarModule"));
    channels = {channel("conv-general", "general"), channel("conv-sales", "sales"), channel("conv-design", "design")};
    accounts = {
        {{QStringLiteral("account_id"), QStringLiteral("acct-acme")}, {QStringLiteral("name"), QStringLiteral("Acme")},
         {QStringLiteral("domain"), QStringLiteral("acme.com")}},
        {{QStringLiteral("account_id"), QStringLiteral("acct-globex")}, {QStringLiteral("name"), QStringLiteral("Globex")},
         {QStringLiteral("domain"), QStringLiteral("globex.io")}},
    };
    records = {
        {QStringLiteral("accounts"), QJsonArray{record("acct-acme", "account", "Acme", "Manufacturing · 240 people"),
                                                record("acct-globex", "account", "Globex", "Energy")}},
        {QStringLiteral("contacts"), QJsonArray{record("ct-1", "contact", "Ada Acme-Lovelace", "CTO at Acme"),
                                                record("ct-2", "contact", "Hank Scorpio", "CEO at Globex")}},
        {QStringLiteral("deals"), QJsonArray{record("deal-1", "deal", "Acme renewal", "Negotiation · $48,000"),
                                             record("deal-2", "deal", "Globex pilot", "Discovery")}},
        {QStringLiteral("tasks"), QJsonArray{record("task-1", "task", "Send Acme pricing", "Due tomorrow")}},
        {QStringLiteral("meetings"), QJsonArray{record("mtg-1", "meeting", "Acme pricing review", "Thursday 10:00")}},
    };
    recentViews = {
        recent("account", "acct-acme", "Acme", "Account"),
        recent("deal", "deal-1", "Acme renewal", "Negotiation"),
        recent("contact", "ct-2", "Hank Scorpio", "CEO at Globex"),
        recent("meeting", "mtg-1", "Acme pricing review", "Thursday 10:00"),
        recent("task", "task-1", "Send Acme pricing", "Due tomorrow"),
    };

    const auto unauthorized = [] { return Reply::error(401, QStringLiteral("Not authenticated.")); };

    service.route(QStringLiteral("GET"), QStringLiteral("/chat/channels"), [this, unauthorized](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return unauthorized();
        return Reply::json(QJsonObject{{QStringLiteral("channels"), channels}});
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/extension/check-duplicate"), [this, unauthorized](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return unauthorized();
        const QString website = request.queryItem(QStringLiteral("website"));
        const QString name = request.queryItem(QStringLiteral("name"));
        for (const QJsonObject& account : std::as_const(accounts)) {
            const bool byName = !name.isEmpty() && account.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0;
            const bool bySite = !website.isEmpty() && account.value(QStringLiteral("domain")).toString() == hostOf(website);
            if (byName || bySite) return Reply::json(QJsonObject{{QStringLiteral("exists"), true}, {QStringLiteral("account"), account}});
        }
        return Reply::json(QJsonObject{{QStringLiteral("exists"), false}, {QStringLiteral("account"), QJsonValue()}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/extension/enrich"), [this, unauthorized](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return unauthorized();
        const QJsonObject body = request.jsonObject();
        const QString website = body.value(QStringLiteral("website")).toString();
        QString name = body.value(QStringLiteral("name")).toString();
        QString domain;
        if (!website.isEmpty()) {
            domain = hostOf(website);
            const QString label = domain.section(u'.', 0, 0);
            name = label.isEmpty() ? website : label.left(1).toUpper() + label.mid(1) + QStringLiteral(" Inc.");
        } else {
            domain = name.toLower().remove(u' ') + QStringLiteral(".com");
        }
        return Reply::json(QJsonObject{{QStringLiteral("enrichment_data"),
                                        QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("domain"), domain}}}});
    });

    service.route(QStringLiteral("POST"), QStringLiteral("/extension/import-account"), [this, unauthorized](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return unauthorized();
        const QJsonObject body = request.jsonObject();
        imports_.append(body);
        const QString name = body.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) return Reply::error(422, QStringLiteral("A company needs a name."));
        for (const QJsonObject& account : std::as_const(accounts)) {
            if (account.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0) {
                return Reply::json(QJsonObject{{QStringLiteral("created"), false}, {QStringLiteral("account"), account}});
            }
        }
        QString domain = hostOf(body.value(QStringLiteral("website")).toString());
        if (domain.isEmpty()) domain = body.value(QStringLiteral("enrichment_data"))[QStringLiteral("domain")].toString();
        const QJsonObject account{{QStringLiteral("account_id"), QStringLiteral("acct-%1").arg(nextID_++)},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("domain"), domain}};
        accounts.append(account);
        return Reply::json(QJsonObject{{QStringLiteral("created"), true}, {QStringLiteral("account"), account}});
    });

    service.route(QStringLiteral("GET"), QStringLiteral("/users/recent-views"), [this, unauthorized](const Request& request) {
        if (!AuthModule::authorizes(service_, request)) return unauthorized();
        return Reply::json(QJsonObject{{QStringLiteral("items"), recentViews}});
    });
}

bool CommandBarModule::hasChannel(const QString& id) const {
    for (const QJsonValue& c : channels)
        if (c[QStringLiteral("id")].toString() == id) return true;
    return false;
}

Reply CommandBarModule::postToChannel(const QString& id, const QJsonObject& body) {
    if (body.value(QStringLiteral("message")).toString().isEmpty()) return Reply::error(422, QStringLiteral("A message needs text."));
    posted_.append({id, body});
    return Reply::json(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("msg-%1").arg(nextID_++)}}, 201);
}

QJsonArray CommandBarModule::searchRecords(const QString& type, const QString& q) const {
    QJsonArray found;
    for (const QJsonValue& r : records.value(type).toArray())
        if (r[QStringLiteral("title")].toString().contains(q, Qt::CaseInsensitive)) found.append(r);
    return found;
}

CommandBarModule* CommandBarModule::of(DevService& service) {
    return service.findChild<CommandBarModule*>(QStringLiteral("CommandBarModule"), Qt::FindDirectChildrenOnly);
}

void registerCommandBar(DevService& service) {
    if (!CommandBarModule::of(service)) new CommandBarModule(service);
}

} // namespace pemmo::dev
