#pragma once
// A workspace window. For now only the factory through which every hosted page of the web
// application gets its view: the workspace windows ("pemmoMac"), the phone engine page
// ("pemmoDialer") and the Meet engine page ("pemmoMeet"). Views are the engine's widgets
// (a QWebEngineView), made by the engine module the session host loads.
#include <QString>
#include <QVariantMap>

class QWidget;

namespace pemmo {

class WebBridgeHandler;
class WebSessionHost;

class CockpitWindowController {
public:
    // A new view on the host's current session generation, configured for the web application
    // and registered with the host: the page bridge for `name` with `handler` as its receiver,
    // then the appearance and reading scripts; the application's name in the user agent; no
    // windows opened by script; media may play without a gesture; a transparent background. It
    // loads nothing. The caller owns the view (its page goes with it). Null when the engine
    // cannot be loaded. `handler` must outlive the view or be removed first.
    static QWidget* makeWebView(WebBridgeHandler* handler, const QString& name, WebSessionHost& host);
    // Stops handing `view`'s posts under `name` to their handler.
    static void removeHandler(QWidget* view, const QString& name, WebSessionHost& host);
    // Hands `state` to the page's `onState` ("{}" when it has no JSON form). Nothing queues: a page
    // without `onState`, or one still loading, misses it, and the page catches up through its
    // "ready".
    static void deliver(QWidget* view, const QVariantMap& state, WebSessionHost& host);
};

} // namespace pemmo
