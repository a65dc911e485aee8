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
    // An update feed for the desktop application's own checks: one release, whose version is the
    // state's "updates"."version" (default "99.0.0", newer than any build) and whose page is the
    // state's "updates"."page" (default this service's "/mac" page).
    service.webRoute(QStringLiteral("GET"), QStringLiteral("/mac/updates.xml"), [&service](const Request&) {
        QString version = service.state().value({QStringLiteral("updates"), QStringLiteral("version")}).toString();
        if (version.isEmpty()) version = QStringLiteral("99.0.0");
        QString pageText = service.state().value({QStringLiteral("updates"), QStringLiteral("page")}).toString();
        if (pageText.isEmpty()) pageText = service.webUrl(QStringLiteral("/mac")).toString();
        const QByteArray page = pageText.toHtmlEscaped().toUtf8();
        const QByteArray escaped = version.toHtmlEscaped().toUtf8();
        return Reply::text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<rss version=\"2.0\" xmlns:pm=\"https://pemmo.app/feed\"><channel><title>Pemmo</title>\n"
                           "<item><title>" + escaped + "</title><pm:version>" + escaped + "</pm:version><link>" + page +
                               "</link></item>\n</channel></rss>\n",
                           200, "application/rss+xml");
    });
}

} // namespace pemmo::dev
