#include "workspace/CockpitWindowController.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "workspace/WebBridge.h"
#include "workspace/WebBridgeEndpoint.h"
#include "workspace/WebSessionHost.h"

namespace pemmo {

namespace {

QWebEngineScript documentScript(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

QWebEngineView* CockpitWindowController::makeWebView(WebBridgeHandler* handler, const QString& name, WebSessionHost& host) {
    auto* view = new QWebEngineView();
    auto* page = new QWebEnginePage(host.profile(), view);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    // The channel lives in an isolated world that no page script can reach.
    auto* channel = new QWebChannel(page);
    channel->registerObject(name, new WebBridgeEndpoint(handler, view, channel));
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScriptCollection& scripts = page->scripts();
    scripts.insert(documentScript(QStringLiteral("pemmo-bridge-relay"), bridgeRelayScript(name), QWebEngineScript::ApplicationWorld));
    scripts.insert(documentScript(QStringLiteral("pemmo-bridge-shim"), bridgeShimScript(name), QWebEngineScript::MainWorld));
    // The global must exist before any page script; its attribute waits for the root element.
    scripts.insert(documentScript(QStringLiteral("pemmo-bridge"),
                                  documentStartSource(webBridgeScript(name),
                                                      QStringLiteral("document.documentElement.setAttribute('data-pemmo-host', 'mac');")),
                                  QWebEngineScript::MainWorld));
    scripts.insert(WebSessionHost::documentScript(QLatin1String(WebSessionHost::kAppearanceMarker), host.appearanceScript()));
    scripts.insert(WebSessionHost::documentScript(QLatin1String(WebSessionHost::kReadingMarker), host.readingScript()));

    // The window's glass shows through a transparent page.
    page->setBackgroundColor(Qt::transparent);
    view->setPage(page);
    host.addView(view);
    return view;
}

void CockpitWindowController::deliver(QWebEngineView* view, const QVariantMap& state) {
    if (!view || !view->page()) return;
    view->page()->runJavaScript(deliveryScript(deliveryJSON(state)));
}

void CockpitWindowController::removeHandler(QWebEngineView* view, const QString& name) {
    if (!view || !view->page() || !view->page()->webChannel()) return;
    QWebChannel* channel = view->page()->webChannel();
    const auto objects = channel->registeredObjects();
    if (QObject* endpoint = objects.value(name)) {
        channel->deregisterObject(endpoint);
        endpoint->deleteLater();
    }
}

} // namespace pemmo
