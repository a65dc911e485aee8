#include "workspace/WebBridgeEndpoint.h"

#include <QWebEngineView>

#include "workspace/WebBridgeHandler.h"

namespace pemmo {

WebBridgeEndpoint::WebBridgeEndpoint(WebBridgeHandler* handler, QWebEngineView* view, QObject* parent)
    : QObject(parent), handler_(handler), view_(view) {}

void WebBridgeEndpoint::postMessage(const QString& body) {
    if (!handler_ || !view_) return;
    const auto json = parseJSON(body.toUtf8());
    if (!json) return;
    handler_->didReceiveScriptMessage(*json, view_.data(), view_->url());
}

} // namespace pemmo
