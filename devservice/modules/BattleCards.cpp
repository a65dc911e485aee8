#include "BattleCards.h"

#include <QJsonObject>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QJsonObject battleCardsDefaultCard(const QString& id, const QString& name, const QString& type,
                                   const QJsonArray& keywords, const QJsonArray& positioning) {
    return QJsonObject{{QStringLiteral("battle_card_id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("card_type"), type},
                       {QStringLiteral("keywords"), keywords},
                       {QStringLiteral("positioning"), positioning},
                       {QStringLiteral("objection_responses"), QJsonArray()},
                       {QStringLiteral("landmines"), QJsonArray()},
                       {QStringLiteral("enabled"), true}};
}

} // namespace

QJsonArray defaultBattleCards() {
    return QJsonArray{
        battleCardsDefaultCard(QStringLiteral("card-acme"), QStringLiteral("Acme"), QStringLiteral("competitor"),
                               {QStringLiteral("Acme"), QStringLiteral("Acme Corp")},
                               {QStringLiteral("We ship in days, not quarters.")}),
        battleCardsDefaultCard(QStringLiteral("card-price"), QStringLiteral("Pricing objection"),
                               QStringLiteral("objection"),
                               {QStringLiteral("too expensive"), QStringLiteral("budget")},
                               {QStringLiteral("Start with the return on a single team.")}),
    };
}

void registerBattleCards(DevService& service) {
    const QString cockpitPath = QStringLiteral("/calendar/events/{id}/cockpit-settings");
    service.route(QStringLiteral("GET"), QStringLiteral("/battle-cards"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonValue cards = service.state().value({QStringLiteral("battle_cards")});
        if (cards.isUndefined()) return Reply::json(QJsonObject{{QStringLiteral("battle_cards"), defaultBattleCards()}});
        return Reply::json(cards);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/battle-cards/{id}/used"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        return Reply::json(QJsonObject());
    });
    service.route(QStringLiteral("GET"), cockpitPath, [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonValue settings = service.state().value({QStringLiteral("cockpit_settings"), request.param(QStringLiteral("id"))});
        if (settings.isUndefined()) return Reply::error(404, QStringLiteral("No settings for this meeting."));
        return Reply::json(QJsonObject{{QStringLiteral("settings"), settings}});
    });
    service.route(QStringLiteral("PUT"), cockpitPath, [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonObject body = request.jsonObject();
        if (!request.json() || !request.json()->isObject())
            return Reply::error(422, QStringLiteral("The settings must be a JSON object."));
        service.state().setValue({QStringLiteral("cockpit_settings"), request.param(QStringLiteral("id"))}, body);
        return Reply::json(QJsonObject{{QStringLiteral("settings"), body}});
    });
}

} // namespace pemmo::dev
