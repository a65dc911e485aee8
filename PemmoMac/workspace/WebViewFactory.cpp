#include "workspace/CockpitWindowController.h"

#include <QWidget>

#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"

namespace pemmo {

QWidget* CockpitWindowController::makeWebView(WebBridgeHandler* handler, const QString& name, WebSessionHost& host) {
    QObject* profile = host.profile();
    WebEngineBackend* engine = host.engine();
    if (!profile || !engine) return nullptr;
    const QList<PageScript> scripts{
        // The relay holds the channel in an isolated world; the shim hands it the page's posts.
        {QStringLiteral("pemmo-bridge-relay"), bridgeRelayScript(name), true},
        {QStringLiteral("pemmo-bridge-shim"), bridgeShimScript(name), false},
        // The global must exist before any page script; its attribute waits for the root element.
        {QStringLiteral("pemmo-bridge"),
         documentStartSource(webBridgeScript(name), QStringLiteral("document.documentElement.setAttribute('data-pemmo-host', 'mac');")),
         false},
        WebSessionHost::documentScript(QLatin1String(WebSessionHost::kAppearanceMarker), host.appearanceScript()),
        WebSessionHost::documentScript(QLatin1String(WebSessionHost::kReadingMarker), host.readingScript()),
    };
    QWidget* view = engine->createView(profile, name, scripts, [handler](const QString& body, QWidget* from, const QUrl& viewURL) {
        // Anything but JSON text is no post of the bridge; an oversized one is dropped unread.
        if (body.size() > kMaxBridgePostLength) return;
        const auto json = parseJSON(body.toUtf8());
        if (json && handler) handler->didReceiveScriptMessage(*json, from, viewURL);
    });
    if (view) host.addView(view);
    return view;
}

void CockpitWindowController::deliver(QWidget* view, const QVariantMap& state, WebSessionHost& host) {
    if (view && host.engine()) host.engine()->runScript(view, deliveryScript(deliveryJSON(state)));
}

void CockpitWindowController::removeHandler(QWidget* view, const QString& name, WebSessionHost& host) {
    if (view && host.engine()) host.engine()->removeHandler(view, name);
}

} // namespace pemmo
