#pragma once
// The object a view's web channel publishes under the handler name. The isolated-world relay
// calls postMessage with the JSON text of each post; the endpoint reads it and hands it on to the
// handler with the view and its address. A body that is not JSON is dropped.
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineView;

namespace pemmo {

class WebBridgeHandler;

class WebBridgeEndpoint final : public QObject {
    Q_OBJECT

public:
    // `handler` must stay alive until the endpoint is removed (CockpitWindowController::removeHandler)
    // or its view is destroyed.
    WebBridgeEndpoint(WebBridgeHandler* handler, QWebEngineView* view, QObject* parent);

    Q_INVOKABLE void postMessage(const QString& body);

private:
    WebBridgeHandler* handler_;
    QPointer<QWebEngineView> view_;
};

} // namespace pemmo
