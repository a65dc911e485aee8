// The liveness check: scripts and tests poll it to know the service is up.
//
// A module is one file here with a registerXxx(DevService&) function named after the file; the
// build finds it and registerAllModules() calls it. Routes and channels read and write the shared
// state through service.state().
#include "devservice/DevService.h"

namespace pemmo::dev {

void registerHealth(DevService& service) {
    service.route(QStringLiteral("GET"), QStringLiteral("/health"), [](const Request&) {
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
}

} // namespace pemmo::dev
