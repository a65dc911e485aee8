// Call hand-offs: a call prepared somewhere else (its number and context) that the desktop
// application redeems to place it from this computer.
//
//   POST "/dev/call-handoffs" (body: the payload object) → {"id": <uuid>}; kept under
//        "call_handoffs" in the state.
//   GET "/auth/native/call-handoffs/{id}" (bearer) → {"payload": {...}}; an unknown id → 404, no
//        valid bearer → 401.
#include <QJsonObject>
#include <QUuid>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"

namespace pemmo::dev {

void registerCallHandoffs(DevService& service) {
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/call-handoffs"), [&service](const Request& request) {
        const QJsonObject payload = request.jsonObject();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        service.state().setValue({QStringLiteral("call_handoffs"), id}, payload);
        return Reply::json(QJsonObject{{QStringLiteral("id"), id}});
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/auth/native/call-handoffs/{id}"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
        const QJsonValue payload = service.state().value({QStringLiteral("call_handoffs"), request.param(QStringLiteral("id"))});
        if (!payload.isObject()) return Reply::error(404, QStringLiteral("Handoff not found or expired"));
        return Reply::json(QJsonObject{{QStringLiteral("payload"), payload}});
    });
}

} // namespace pemmo::dev
