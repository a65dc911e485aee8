#pragma once
// The page bridge between the web application's pages and the application, without the engine:
// the script texts every hosted page gets, the origin rule that decides whether a page may speak
// to the application, and the text of a delivery to a page's `onState`.
//
// How a post travels: the page calls `window.__PEMMO_MAC__.post(msg)` (the global's fixed text),
// which calls `window.webkit.messageHandlers.<name>.postMessage(msg)`. That shim, in the page's own
// script world of the main frame only, turns the body into JSON text and hands it by a DOM event
// to a script in an isolated world, which alone holds the web channel; it queues what arrives
// before the channel has connected. Frames inside the page get none of these scripts, and the
// channel's transport is reachable from no page script, so the channel only ever carries posts
// made in the main frame. The receiving handler still checks the view and its origin
// (acceptBridgeMessage). Posts longer than kMaxBridgePostLength never leave the page, and the
// relay holds at most kMaxQueuedPosts while the channel connects.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include "foundation/JSONValue.h"
#include "workspace/WebBridgeMessage.h"

class QWidget;

namespace pemmo {

// The longest post a page may make, as JSON text in characters (256 Ki). A longer one is dropped
// in the page, before it crosses to the application (whose main thread would parse it), and again
// on arrival should one get through.
inline constexpr int kMaxBridgePostLength = 256 * 1024;
inline constexpr int kMaxQueuedPosts = 1000;

// The three surfaces' handler names.
inline constexpr auto kWorkspaceHandlerName = "pemmoMac";
inline constexpr auto kDialerHandlerName = "pemmoDialer";
inline constexpr auto kMeetHandlerName = "pemmoMeet";

// Whether `url` belongs to the web application at `appBase`: the same scheme, the same host
// (exact text; a base without a host matches nothing) and the same effective port, and no user
// information in the address. The one rule
// shared by the bridge, WebSessionHost::isAppURL and the window's policies: another server on the
// same host (the REST port, in development) is another origin.
bool isSameAppOrigin(const QUrl& url, const QUrl& appBase);

// The global `window.__PEMMO_MAC__` for a handler name: five lines, version, surface and name
// spliced in as they are.
QString webBridgeScript(const QString& handlerName);
// "dialer" for "pemmoDialer", "workspace" for every other name.
QString bridgeSurface(const QString& handlerName);

// The scripts that carry posts to the channel (see above), in the order they are installed before
// the global: the isolated-world relay (with the channel's client library) and the main-world shim.
QString bridgeRelayScript(const QString& handlerName);
QString bridgeShimScript(const QString& handlerName);

// The source installed for a document-start script `text`. The engine runs such scripts before the
// document has its root element, so `text` runs at once (what needs no element, like the global,
// takes effect before any page script) and, when there was no root element yet, `again` runs as
// soon as the parser has made one (before the page's own scripts run).
QString documentStartSource(const QString& text, const QString& again);

// A delivery's JSON text: compact UTF-8; "{}" when the dictionary holds a value without a JSON
// form (an object, a date, a non-finite number).
QByteArray deliveryJSON(const QVariantMap& state);
// The script that hands `json` to the page's `onState`, harmless when the page has none.
QString deliveryScript(const QByteArray& json);

// The checks every surface applies to a received post before it acts: the post came through
// `ownView` (the receiver's own view), the view's page is on the web application's origin, and the
// body parses. Anything else is dropped without a word.
std::optional<WebBridgeMessage> acceptBridgeMessage(const JSONValue& body, const QWidget* from,
                                                    const QWidget* ownView, const QUrl& viewURL,
                                                    const QUrl& appBase);

} // namespace pemmo
