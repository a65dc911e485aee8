// Marking an inbox notification read: PATCH "/notifications/{id}/read" with an empty object. The
// ids marked are kept under "notifications_read" so that a person trying the application (or a
// test) sees what arrived.
#include <QJsonArray>

#include "devservice/DevService.h"

namespace pemmo::dev {

void registerInboxRead(DevService& service) {
    service.route(QStringLiteral("PATCH"), QStringLiteral("/notifications/{id}/read"), [&service](const Request& request) {
        const QString id = request.params.value(QStringLiteral("id"));
        service.state().append({QStringLiteral("notifications_read")}, id);
        return Reply::json(QJsonObject{{QStringLiteral("notification_id"), id}, {QStringLiteral("read"), true}});
    });
}

} // namespace pemmo::dev
