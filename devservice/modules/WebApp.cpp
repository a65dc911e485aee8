// The web application's pages on the web port. For now a placeholder index; the sign-in page and
// the hosted pages come with the features that load them.
#include "devservice/DevService.h"

namespace pemmo::dev {

void registerWebApp(DevService& service) {
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/"), [&service](const Request&) {
        const QByteArray api = service.restUrl(QString()).toString().toUtf8();
        return Reply::html("<!doctype html>\n"
                           "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Pemmo development service</title></head>\n"
                           "<body><h1>Pemmo development service</h1>\n"
                           "<p>The web application's pages are served here while developing.</p>\n"
                           "<p>REST: <a href=\"" + api + "/health\">" + api + "</a></p>\n"
                           "</body></html>\n");
    });
    // Where an application without an update checker sends people who look for a new version.
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/mac"), [](const Request&) {
        return Reply::html("<!doctype html>\n"
                           "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Pemmo for the desktop</title></head>\n"
                           "<body><h1>Pemmo for the desktop</h1>\n"
                           "<p>The latest version of the desktop application is offered here.</p>\n"
                           "</body></html>\n");
    });
}

} // namespace pemmo::dev
